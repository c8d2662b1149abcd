#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace frambo {

struct NotificationOptions {
  QString id = QStringLiteral("update");
  std::optional<QString> payload;
  bool sound = true;
};

// System notifications through the host's "frambo/notifications" channel.
// Never fails for a missing or failing host: the answer is false.
class AppNotifications {
 public:
  static QCoro::Task<bool> show(QString body, QString title, NotificationOptions options = {});

  // What a click does; a set action installs the channel's handler.
  static void setOnClicked(std::function<void()> action);
  static void setOnSavedClicked(std::function<void(const QString &path)> action);

  static const QString channelName;

  static void resetForTests();

 private:
  static void _ensureHandler();
};

}  // namespace frambo
