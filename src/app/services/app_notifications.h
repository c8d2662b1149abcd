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
  // A button beside the click on the notification that does what the click
  // does, for a desktop that offers only labelled buttons.
  std::optional<QString> action;
};

// System notifications through the host's "frambo/notifications" channel.
// Never fails for a missing or failing host: the answer is false.
class AppNotifications {
 public:
  static QCoro::Task<bool> show(QString body, QString title, NotificationOptions options = {});

  // What a click does; a set action installs the channel's handler. The
  // answer names this action, so its owner can clear it later without
  // clearing one that someone else has set since.
  using ActionToken = quint64;
  static ActionToken setOnClicked(std::function<void()> action);
  // Clears the click action only while it is still the one `token` names.
  static void clearOnClicked(ActionToken token);
  static void setOnSavedClicked(std::function<void(const QString &path)> action);

  static const QString channelName;

  static void resetForTests();

 private:
  static void _ensureHandler();
};

}  // namespace frambo
