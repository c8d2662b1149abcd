#pragma once

#include "host/host_services.h"
#include "plugins/portal/portal_request.h"

#include <QDBusConnection>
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
  // Window titles are no evidence of the portal's permission.
  std::optional<bool> windowNamesVisible() override { return std::nullopt; }
  void request(std::function<void(bool)> answered) override;
  // The desktop's question is the portal's own dialog, which the request
  // waits for.
  bool isPromptVisible() override { return false; }
  // No desktop has a page for a program outside a sandbox. A remembered
  // "no" is forgotten and the portal asked again (the user came to change
  // it); otherwise logs, once, where the answer is kept.
  void openSettings() override;

  enum class Stored { yes, no, none, unknown };
  // The store's entry for this program.
  Stored stored();

 private:
  static QDBusMessage _storeCall(const QString &method);

  QDBusConnection bus_;
  PortalRequest requests_;
  bool letThroughWithoutStore_ = false;
  bool toldUnreachable_ = false;
  bool toldSettings_ = false;
};

}  // namespace frambo
