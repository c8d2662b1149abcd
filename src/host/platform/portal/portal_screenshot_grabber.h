#pragma once

#include "host/screen_grabber.h"
#include "host/platform/portal/portal_request.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <memory>
#include <mutex>

namespace frambo {

class PortalScreenAccess;

// Captures through the desktop portal's Screenshot (GNOME and the other
// desktops without a compositor interface of their own): the portal hands
// over a PNG file of the whole desktop, of which the display's part is the
// frozen frame.
//
// The portal may ask the user first (its "allow screenshots?"), which
// takes as long as the user thinks, so grabLater is the grab: the request
// runs on a thread and a connection of its own (BlockingPortalRequest),
// which also reads and decodes the answer's file, and the frame reaches
// the UI thread once it is ready. The frame is taken before any window of
// ours is on screen, so nothing of the program can be in it. grab() waits
// for the same on the UI thread, for a caller that cannot wait otherwise
// (KWin's fallback).
class PortalScreenshotGrabber : public ScreenGrabber {
 public:
  // None when the session's portal offers no screenshots (`why` says why).
  static std::unique_ptr<PortalScreenshotGrabber> open(QString *why);

  GrabResult grab(const HostDisplay &display) override;
  bool answersLater() const override { return true; }
  // A failure says whether the desktop refused the program or its question
  // got no answer, from `access` where one is set.
  void grabLater(const HostDisplay &display, std::function<void(GrabResult)> done) override;
  // Like the compositors' own interfaces, the portal copies what the
  // compositor last drew, which a client cannot hide its window from.
  bool composited() const override { return false; }
  void release() override;
  void warm(const QRect &pixels) override;
  bool isWarm(const QRect &pixels) const override;
  // Whose record of the permission a screenshot's answer goes to; must
  // outlive the grabber. Set once, on the UI thread.
  void setAccess(PortalScreenAccess *access) { access_ = access; }

 private:
  PortalScreenshotGrabber() = default;
  // The answer's picture, read on the portal's thread.
  GrabResult read(const PortalResponse &response, const HostDisplay &display, const QRect &desktop, qint64 answeredMs);

  // Before the request thread, which hands its frames over through it.
  QObject ui_;
  BlockingPortalRequest portal_;
  PortalScreenAccess *access_ = nullptr;
  // The frame's memory, kept for the next grab while nobody else holds
  // it; written only on the portal's thread.
  mutable std::mutex lock_;
  ByteBuffer kept_;
};

// The bounding box of every display, in global points.
QRect desktopBounds();

}  // namespace frambo
