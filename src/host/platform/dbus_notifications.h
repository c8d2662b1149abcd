#pragma once

#include "host/notifications_plugin.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>

namespace frambo {

// The body as a service that renders markup shows it literally: "&", "<"
// and ">" as entities.
QString escapeBodyMarkup(const QString &text);

// org.freedesktop.Notifications on a session bus. Signals are taken only
// from the unique name that answered our Notify calls, and only for
// notification ids it gave us.
class DBusNotificationCenter : public QObject, public NotificationCenter {
  Q_OBJECT
 public:
  explicit DBusNotificationCenter(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

  void post(const NotificationRequest &request, PostDone done) override;
  void setResponseHandler(ResponseHandler handler) override { handler_ = std::move(handler); }

 private Q_SLOTS:
  void onActionInvoked(const QDBusMessage &message);
  void onClosed(const QDBusMessage &message);

 private:
  // Notify with the body as the service is to show it.
  void notify(const NotificationRequest &request, PostDone done);
  void accepted(const QString &owner, const QString &tag, uint id);
  std::optional<QString> tagOf(const QDBusMessage &signal) const;
  void forget(uint id);

  QDBusConnection bus_;
  ResponseHandler handler_;
  QString owner_;  // unique name of the service that shows our notifications
  QHash<QString, uint> idByTag_;
  QHash<uint, QString> tagById_;
};

}  // namespace frambo
