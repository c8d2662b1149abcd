#include "host/platform/portal/portal_screen_access.h"

#include "host/platform/portal/portal_screenshot.h"
#include "toolkit/core/debug_print.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace frambo {

namespace {

using namespace std::chrono_literals;

const QString kStore = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");
const QString kTable = QStringLiteral("screenshot");
// The user may think a while before answering the desktop's question, but
// the portal (1.16) waits for its dialog only as long as D-Bus waits for a
// reply by default, 25 s, and then answers nothing at all (it logs "Failed
// to show access dialog: Timeout was reached"), while the desktop's dialog
// may stay up and store nothing when clicked. A moment after that the
// question has no answer: closing the request takes the dialog away.
constexpr auto kRequestTimeout = 27s;
// Asked on every permission poll: a store that hangs must not keep a poll
// pending for long.
constexpr int kStoreTimeoutMs = 2000;

}  // namespace

const QString PortalScreenAccess::kHostAppId = QString();

PortalScreenAccess::PortalScreenAccess(QDBusConnection bus) : bus_(bus), requests_(bus) {}

QDBusMessage PortalScreenAccess::_storeCall(const QString &method) {
  return QDBusMessage::createMethodCall(kStore, QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"), kStore,
                                        method);
}

PortalScreenAccess::Stored PortalScreenAccess::_storedOf(const QDBusMessage &reply) {
  Stored answer = Stored::unknown;
  if (reply.type() == QDBusMessage::ErrorMessage) {
    // The table or the entry does not exist until the portal first asked.
    if (reply.errorName() == QLatin1String("org.freedesktop.portal.Error.NotFound")) {
      answer = Stored::none;
    } else if (!toldUnreachable_) {
      toldUnreachable_ = true;
      debugPrint(QStringLiteral("[permission] the portal's permission store cannot tell (%1): %2")
                     .arg(reply.errorName(), reply.errorMessage()));
    }
  } else if (!reply.arguments().isEmpty() && reply.arguments().at(0).canConvert<QDBusArgument>()) {
    const auto apps = qdbus_cast<QMap<QString, QStringList>>(reply.arguments().at(0).value<QDBusArgument>());
    const auto it = apps.constFind(kHostAppId);
    answer = Stored::none;  // no entry, or "ask": the portal asks every time
    if (it != apps.constEnd() && !it->isEmpty() && it->first() == QLatin1String("yes")) answer = Stored::yes;
    if (it != apps.constEnd() && !it->isEmpty() && it->first() == QLatin1String("no")) answer = Stored::no;
  }
  if (answer != Stored::unknown) lastStored_ = answer;
  return answer;
}

PortalScreenAccess::Stored PortalScreenAccess::stored() {
  QDBusMessage lookup = _storeCall(QStringLiteral("Lookup"));
  lookup << kTable << kTable;
  return _storedOf(bus_.call(lookup, QDBus::Block, kStoreTimeoutMs));
}

void PortalScreenAccess::storedLater(std::function<void(Stored)> answered) {
  QDBusMessage lookup = _storeCall(QStringLiteral("Lookup"));
  lookup << kTable << kTable;
  auto *call = new QDBusPendingCallWatcher(bus_.asyncCall(lookup, kStoreTimeoutMs), &context_);
  QObject::connect(call, &QDBusPendingCallWatcher::finished, &context_,
                   [this, answered = std::move(answered)](QDBusPendingCallWatcher *call) {
                     call->deleteLater();
                     answered(_storedOf(call->reply()));
                   });
}

namespace {

bool granting(PortalScreenAccess::Stored stored, bool letThrough) {
  switch (stored) {
    case PortalScreenAccess::Stored::yes:
    case PortalScreenAccess::Stored::unknown:
      return true;
    case PortalScreenAccess::Stored::no:
      return false;
    case PortalScreenAccess::Stored::none:
      return letThrough;
  }
  return false;
}

}  // namespace

bool PortalScreenAccess::preflight() { return granting(stored(), letThroughWithoutStore_); }

void PortalScreenAccess::preflightLater(std::function<void(bool)> answered) {
  storedLater([this, answered = std::move(answered)](Stored s) { answered(granting(s, letThroughWithoutStore_)); });
}

void PortalScreenAccess::answerOf(const PortalResponse &response, std::function<void(PermissionAnswer)> answered) {
  debugPrint(QStringLiteral("[permission] the desktop's answer to a screenshot: ") + response.describe());
  if (response.code == PortalResponse::kCancelled) {
    answered(PermissionAnswer::refused);
    return;
  }
  const bool succeeded = response.succeeded();
  // The usual capture: nothing to learn, and the frame waits for this.
  if (succeeded && lastStored_ == Stored::yes) {
    answered(PermissionAnswer::granted);
    return;
  }
  storedLater([this, succeeded, noAnswer = !response.code, answered = std::move(answered)](Stored s) {
    if (succeeded) {
      if (s == Stored::none) letThroughWithoutStore_ = true;
      answered(PermissionAnswer::granted);
      return;
    }
    switch (s) {
      case Stored::yes:
        // Allowed, and the screenshot failed for another reason.
        answered(PermissionAnswer::granted);
        return;
      case Stored::no:
        answered(PermissionAnswer::refused);
        return;
      case Stored::unknown:
        answered(noAnswer ? PermissionAnswer::unanswered : PermissionAnswer::refused);
        return;
      case Stored::none:
        debugPrint(QStringLiteral("[permission] the desktop's question got no answer: nothing is remembered, "
                                  "the next request asks again"));
        answered(PermissionAnswer::unanswered);
        return;
    }
  });
}

void PortalScreenAccess::ask(std::function<void(PermissionAnswer)> answered) {
  requests_.start(PortalScreenshot::kInterface, QStringLiteral("Screenshot"), PortalScreenshot::arguments(),
                  PortalScreenshot::options(), kRequestTimeout,
                  [this, answered = std::move(answered)](PortalResponse response) {
                    // Only the answer counts: the picture goes.
                    PortalScreenshot::discard(response);
                    answerOf(response, answered);
                  });
}

void PortalScreenAccess::request(std::function<void(bool)> answered) {
  ask([answered = std::move(answered)](PermissionAnswer a) { answered(a == PermissionAnswer::granted); });
}

void PortalScreenAccess::askForCapture(std::function<void(PermissionAnswer)> answered) {
  storedLater([this, answered = std::move(answered)](Stored s) {
    switch (s) {
      case Stored::none:
        answered(PermissionAnswer::granted);
        return;
      case Stored::no:
        debugPrint(QStringLiteral("[permission] the portal remembers a no: the capture is refused"));
        answered(PermissionAnswer::refused);
        return;
      case Stored::yes:
      case Stored::unknown:
        ask(answered);
        return;
    }
  });
}

void PortalScreenAccess::openSettings() {
  // The user turned to the row to change a "no": no desktop has a page for
  // it, and the portal never asks again while it remembers one. Only this
  // program's own answer is forgotten, so that the portal asks now.
  storedLater([this](Stored s) {
    if (s != Stored::no) {
      _tellNoSettings();
      return;
    }
    QDBusMessage forget = _storeCall(QStringLiteral("DeletePermission"));
    forget << kTable << kTable << kHostAppId;
    auto *call = new QDBusPendingCallWatcher(bus_.asyncCall(forget, kStoreTimeoutMs), &context_);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, &context_, [this](QDBusPendingCallWatcher *call) {
      call->deleteLater();
      const QDBusMessage reply = call->reply();
      if (reply.type() != QDBusMessage::ErrorMessage) {
        lastStored_ = Stored::none;
        debugPrint(
            QStringLiteral("[permission] the portal's remembered no is forgotten at the user's request: it asks again"));
        request([](bool) {});
        return;
      }
      debugPrint(QStringLiteral("[permission] the portal's remembered no could not be forgotten (%1): %2")
                     .arg(reply.errorName(), reply.errorMessage()));
      _tellNoSettings();
    });
  });
}

void PortalScreenAccess::_tellNoSettings() {
  if (toldSettings_) return;
  toldSettings_ = true;
  debugPrint(QStringLiteral(
      "[permission] this desktop has no settings page for screenshots of programs outside a sandbox; its portal keeps "
      "the answer in its permission store (table \"screenshot\", id \"screenshot\", app id \"\"), and asks again "
      "once that entry is removed"));
}

}  // namespace frambo
