#pragma once

#include "host/screen_grabber.h"
#include "plugins/portal/portal_request.h"

#include <QRect>
#include <QString>
#include <memory>

namespace frambo {

// Captures through the desktop portal's Screenshot (GNOME and the other
// desktops without a compositor interface of their own): the portal hands
// over a PNG file of the whole desktop, of which the display's part is the
// frozen frame.
//
// grab() is synchronous on the UI thread, just before the overlay maps, as
// every grabber's is: the portal's round trip runs on a thread and a
// connection of its own (BlockingPortalRequest), so it needs nothing of the
// UI thread's event loop, and grab() waits for it. The frame is only ever
// taken there, before any window of ours is on screen, so nothing of the
// program can be in it; an asynchronous capture path would buy nothing the
// user could see, since the overlay has nothing to show until the answer.
class PortalScreenshotGrabber : public ScreenGrabber {
 public:
  // None when the session's portal offers no screenshots (`why` says why).
  static std::unique_ptr<PortalScreenshotGrabber> open(QString *why);

  GrabResult grab(const HostDisplay &display) override;
  // Like the compositors' own interfaces, the portal copies what the
  // compositor last drew, which a client cannot hide its window from.
  bool composited() const override { return false; }

 private:
  PortalScreenshotGrabber() = default;

  BlockingPortalRequest portal_;
};

// The bounding box of every display, in global points.
QRect desktopBounds();

}  // namespace frambo
