#pragma once

#include "host/host_services.h"
#include "host/platform/portal/portal_request.h"

#include <QDBusConnection>
#include <QObject>
#include <optional>

namespace frambo {

// The screen-recording permission where captures go through the desktop
// portal. The portal (1.16) asks the user once whether the program may take
// screenshots, and keeps the answer in its permission store (table
// "screenshot", id "screenshot", under the app id it gives the program: the
// empty one outside a sandbox); the preflight reads that entry, so the
// settings row shows what the portal will do. A request is a screenshot
// taken for the answer alone: the portal asks where it has no answer yet,
// and remembers it.
class PortalScreenAccess : public ScreenAccess {
 public:
  // The app id under which the portal files the answer of a program that
  // is not sandboxed.
  static const QString kHostAppId;

  explicit PortalScreenAccess(QDBusConnection bus = QDBusConnection::sessionBus());

  // True for a "yes" in the store; false for a "no" and for no entry (the
  // portal will ask first), unless a screenshot was let through this run
  // without the portal writing an entry (a backend that does not consult
  // the store). A store that cannot be reached cannot tell: true, and the
  // capture itself finds out.
  bool preflight() override;
  // The same from an asynchronous read of the store: the UI thread never
  // waits for it.
  void preflightLater(std::function<void(bool)> answered) override;
  // Window titles are no evidence of the portal's permission.
  std::optional<bool> windowNamesVisible() override { return std::nullopt; }
  void request(std::function<void(bool)> answered) override;
  // A refusal is a "no" in the store after the answer. Where the portal's
  // own dialog timed out it stores nothing and answers nothing (or 2):
  // no answer, and the next request asks again.
  void ask(std::function<void(PermissionAnswer)> answered) override;
  // With nothing in the store the capture's own screenshot is the
  // question (its answer is recorded there, and its picture used); with a
  // remembered "no" refused without a word to the portal, which would
  // refuse at once.
  void askForCapture(std::function<void(PermissionAnswer)> answered) override;
  // The desktop's question is the portal's own dialog, which the request
  // waits for.
  bool isPromptVisible() override { return false; }
  // No desktop has a page for a program outside a sandbox. A remembered
  // "no" is forgotten and the portal asked again (the user came to change
  // it); otherwise logs, once, where the answer is kept. Never waits.
  void openSettings() override;

  enum class Stored { yes, no, none, unknown };
  // The store's entry for this program.
  Stored stored();
  // The same, answered on this thread once the store replied.
  void storedLater(std::function<void(Stored)> answered);
  // What a screenshot's answer says of the permission: granted where it
  // succeeded or the store says yes, refused where the store says no (or
  // cannot tell after a refusal, or the user cancelled), unanswered where
  // the store has nothing after a refusal or no answer came.
  void answerOf(const PortalResponse &response, std::function<void(PermissionAnswer)> answered);
  // The last entry the store showed (none before the first read).
  Stored lastStored() const { return lastStored_; }

 private:
  static QDBusMessage _storeCall(const QString &method);
  Stored _storedOf(const QDBusMessage &reply);
  void _tellNoSettings();

  QDBusConnection bus_;
  PortalRequest requests_;
  QObject context_;  // the store's asynchronous replies
  Stored lastStored_ = Stored::none;
  bool letThroughWithoutStore_ = false;
  bool toldUnreachable_ = false;
  bool toldSettings_ = false;
};

}  // namespace frambo
