#pragma once

#include "host/channel_reply.h"
#include "host/host_services.h"
#include "toolkit/channel/channel_value.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace frambo {

// One notification as handed to the desktop. `tag` is "frambo." + id: a
// later notification with the same tag takes the place of the earlier one.
struct NotificationRequest {
  QString tag;
  QString title;
  QString body;
  bool sound = true;
  // The label of a button that does what a click on the notification does;
  // empty for none.
  QString action;
};

// The desktop's notification service.
class NotificationCenter {
 public:
  // tag of the notification answered; true when the user clicked the
  // notification itself (the default action) or the button that does the
  // same.
  using ResponseHandler = std::function<void(const QString &tag, bool defaultAction)>;
  // Called once, on the UI thread: an empty error means it was shown.
  using PostDone = std::function<void(const QString &error)>;

  virtual ~NotificationCenter() = default;
  virtual void post(const NotificationRequest &request, PostDone done) = 0;
  // Only responses to notifications this center posted reach the handler.
  virtual void setResponseHandler(ResponseHandler handler) = 0;
};

// The host side of "frambo/notifications": posts "show" calls and handles
// clicks. A click on "saved" with a file reveals the file here; every
// other click goes back to the application logic as "clicked".
class NotificationsPlugin {
 public:
  using ClickSender = std::function<void(const ChannelValue::Map &arguments)>;

  NotificationsPlugin(NotificationCenter *center, FileReveal *reveal);

  // The process's one plug-in over the session bus, made on first use and
  // never freed.
  static NotificationsPlugin &shared();

  // Until set, clicks are still handled but nothing is sent.
  void setClickSender(ClickSender sender) { sendClicked_ = std::move(sender); }
  bool hasClickSender() const { return bool(sendClicked_); }

  void handle(const QString &method, const ChannelValue &arguments, const ReplyCallback &reply);

  // When the user last answered a notification; the distant past before.
  QDateTime lastResponseAt() const { return lastResponseAt_; }

 private:
  struct UserInfo {
    QString id;
    std::optional<QString> payload;
  };
  void show(const QString &title, const QString &body, const QString &id, const std::optional<QString> &payload,
            bool sound, const QString &action, const ReplyCallback &reply);
  void didReceive(const QString &tag, bool defaultAction);

  NotificationCenter *center_;
  FileReveal *reveal_;
  ClickSender sendClicked_;
  QDateTime lastResponseAt_;
  // What the notification of each tag carried; the desktop only ever sees
  // title, body and sound.
  QHash<QString, UserInfo> userInfo_;
};

// Serves "frambo/notifications" with the shared plug-in; once per process.
void registerNotificationsChannel();

}  // namespace frambo
