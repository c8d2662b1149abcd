#include "host/platform/portal/portal_screen_access.h"

#include "host/platform/portal/portal_screenshot.h"
#include "toolkit/core/debug_print.h"

#include <QDBusArgument>
#include <QDBusMessage>

namespace frambo {

namespace {

using namespace std::chrono_literals;

const QString kStore = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");
const QString kTable = QStringLiteral("screenshot");
// The user may think a while before answering the desktop's question.
constexpr auto kRequestTimeout = 120s;

}  // namespace

const QString PortalScreenAccess::kHostAppId = QString();

PortalScreenAccess::PortalScreenAccess(QDBusConnection bus) : bus_(bus), requests_(bus) {}

QDBusMessage PortalScreenAccess::_storeCall(const QString &method) {
  return QDBusMessage::createMethodCall(kStore, QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"), kStore,
                                        method);
}

PortalScreenAccess::Stored PortalScreenAccess::stored() {
  QDBusMessage lookup = _storeCall(QStringLiteral("Lookup"));
  lookup << kTable << kTable;
  // Asked on every permission poll: a store that hangs must not hold the
  // UI thread for long.
  const QDBusMessage reply = bus_.call(lookup, QDBus::Block, 2000);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    // The table or the entry does not exist until the portal first asked.
    if (reply.errorName() == QLatin1String("org.freedesktop.portal.Error.NotFound")) return Stored::none;
    if (!toldUnreachable_) {
      toldUnreachable_ = true;
      debugPrint(QStringLiteral("[permission] the portal's permission store cannot tell (%1): %2")
                     .arg(reply.errorName(), reply.errorMessage()));
    }
    return Stored::unknown;
  }
  if (reply.arguments().isEmpty() || !reply.arguments().at(0).canConvert<QDBusArgument>()) return Stored::unknown;
  const auto apps = qdbus_cast<QMap<QString, QStringList>>(reply.arguments().at(0).value<QDBusArgument>());
  const auto it = apps.constFind(kHostAppId);
  if (it == apps.constEnd() || it->isEmpty()) return Stored::none;
  if (it->first() == QLatin1String("yes")) return Stored::yes;
  if (it->first() == QLatin1String("no")) return Stored::no;
  return Stored::none;  // "ask": the portal asks every time
}

bool PortalScreenAccess::preflight() {
  switch (stored()) {
    case Stored::yes:
    case Stored::unknown:
      return true;
    case Stored::no:
      return false;
    case Stored::none:
      return letThroughWithoutStore_;
  }
  return false;
}

void PortalScreenAccess::request(std::function<void(bool)> answered) {
  requests_.start(PortalScreenshot::kInterface, QStringLiteral("Screenshot"), PortalScreenshot::arguments(),
                  PortalScreenshot::options(), kRequestTimeout, [this, answered](PortalResponse response) {
                    // Only the answer counts: the picture goes.
                    PortalScreenshot::discard(response);
                    const bool granted = response.succeeded();
                    if (granted && stored() == Stored::none) letThroughWithoutStore_ = true;
                    debugPrint(QStringLiteral("[permission] the desktop's answer to a screenshot: ") + response.describe());
                    answered(granted);
                  });
}

void PortalScreenAccess::openSettings() {
  // The user turned to the row to change a "no": no desktop has a page for
  // it, and the portal never asks again while it remembers one. Only this
  // program's own answer is forgotten, so that the portal asks now.
  if (stored() == Stored::no) {
    QDBusMessage forget = _storeCall(QStringLiteral("DeletePermission"));
    forget << kTable << kTable << kHostAppId;
    const QDBusMessage reply = bus_.call(forget, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ErrorMessage) {
      debugPrint(QStringLiteral("[permission] the portal's remembered no is forgotten at the user's request: it asks again"));
      request([](bool) {});
      return;
    }
    debugPrint(QStringLiteral("[permission] the portal's remembered no could not be forgotten (%1): %2")
                   .arg(reply.errorName(), reply.errorMessage()));
  }
  if (toldSettings_) return;
  toldSettings_ = true;
  debugPrint(QStringLiteral(
      "[permission] this desktop has no settings page for screenshots of programs outside a sandbox; its portal keeps "
      "the answer in its permission store (table \"screenshot\", id \"screenshot\", app id \"\"), and asks again "
      "once that entry is removed"));
}

}  // namespace frambo
