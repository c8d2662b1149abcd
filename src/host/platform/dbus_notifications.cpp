#include "host/platform/dbus_notifications.h"

#include "toolkit/core/application.h"

#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QVariantMap>

namespace frambo {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
// The labelled button that does what the click does.
const QString kButtonAction = QStringLiteral("open");
}  // namespace

DBusNotificationCenter::DBusNotificationCenter(QDBusConnection bus, QObject *parent)
    : QObject(parent), bus_(std::move(bus)) {
  // No sender in the match rule: the sender is checked against the owner
  // that answered Notify, which also covers a service restarted under a
  // new unique name.
  bus_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(onActionInvoked(QDBusMessage)));
  bus_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(onClosed(QDBusMessage)));
}

QString escapeBodyMarkup(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == u'&') {
      out += QStringLiteral("&amp;");
    } else if (c == u'<') {
      out += QStringLiteral("&lt;");
    } else if (c == u'>') {
      out += QStringLiteral("&gt;");
    } else {
      out += c;
    }
  }
  return out;
}

void DBusNotificationCenter::post(const NotificationRequest &request, PostDone done) {
  if (!bus_.isConnected()) {
    done(QStringLiteral("no session bus"));
    return;
  }
  // Asked before every notification: the service may have been replaced by
  // another one since the last.
  const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
  auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, request, done = std::move(done)](QDBusPendingCallWatcher *w) mutable {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            const bool told = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1;
            const QStringList capabilities = told ? reply.arguments().first().toStringList() : QStringList();
            // A service that does not say what it renders may render markup:
            // a body from outside must not turn into a link.
            const bool markup = !told || capabilities.contains(QStringLiteral("body-markup"));
            NotificationRequest shown = request;
            if (markup) shown.body = escapeBodyMarkup(request.body);
            // Some services show only labelled actions, as buttons, and a
            // click on the body only dismisses (xfce4-notifyd); the others
            // run "default" on a click. Neither says which it is, so a
            // service that shows actions gets the button beside "default".
            if (!capabilities.contains(QStringLiteral("actions"))) shown.action.clear();
            notify(shown, std::move(done));
          });
}

void DBusNotificationCenter::notify(const NotificationRequest &request, PostDone done) {
  QVariantMap hints;
  if (request.sound) {
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
  } else {
    hints.insert(QStringLiteral("suppress-sound"), true);
  }
  // The desktop shows the program's icon and groups its notifications under
  // its desktop entry.
  hints.insert(QStringLiteral("desktop-entry"), QLatin1String(kAppId));
  QStringList actions{kDefaultAction, QString()};
  if (!request.action.isEmpty()) actions << kButtonAction << request.action;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  call << QStringLiteral("Frambo") << idByTag_.value(request.tag, 0u) << QLatin1String(kAppId) << request.title
       << request.body << actions << hints << qint32(-1);
  auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  const QString tag = request.tag;
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, tag, done = std::move(done)](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            if (reply.type() == QDBusMessage::ErrorMessage) {
              done(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
              return;
            }
            const QList<QVariant> out = reply.arguments();
            if (out.size() != 1 || out.first().userType() != QMetaType::UInt) {
              done(QStringLiteral("malformed Notify reply"));
              return;
            }
            accepted(reply.service(), tag, out.first().toUInt());
            done(QString());
          });
}

void DBusNotificationCenter::accepted(const QString &owner, const QString &tag, uint id) {
  if (owner != owner_) {
    // Ids of another service instance mean nothing to this one.
    idByTag_.clear();
    tagById_.clear();
    owner_ = owner;
  }
  if (const auto old = idByTag_.constFind(tag); old != idByTag_.cend() && *old != id) tagById_.remove(*old);
  idByTag_.insert(tag, id);
  tagById_.insert(id, tag);
}

std::optional<QString> DBusNotificationCenter::tagOf(const QDBusMessage &signal) const {
  if (owner_.isEmpty() || signal.service() != owner_) return std::nullopt;
  const QList<QVariant> args = signal.arguments();
  if (args.size() != 2 || args.first().userType() != QMetaType::UInt) return std::nullopt;
  const auto found = tagById_.constFind(args.first().toUInt());
  if (found == tagById_.cend()) return std::nullopt;
  return *found;
}

void DBusNotificationCenter::onActionInvoked(const QDBusMessage &message) {
  const std::optional<QString> tag = tagOf(message);
  if (!tag || message.arguments().at(1).userType() != QMetaType::QString) return;
  const QString action = message.arguments().at(1).toString();
  if (handler_) handler_(*tag, action == kDefaultAction || action == kButtonAction);
}

void DBusNotificationCenter::onClosed(const QDBusMessage &message) {
  if (tagOf(message)) forget(message.arguments().first().toUInt());
}

void DBusNotificationCenter::forget(uint id) {
  const QString tag = tagById_.take(id);
  if (idByTag_.value(tag) == id) idByTag_.remove(tag);
}

}  // namespace frambo
