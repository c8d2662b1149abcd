/*
 * Turns "show" calls from the application side into desktop notifications and routes the user's
 * responses back. Each shown notification leaves its id and payload under a tag, and a later
 * response carries only that tag, so the stored entry decides where a click goes. A default click
 * on a "saved" notification with a payload reveals that payload; other default clicks go out as
 * "clicked" over the same channel, once a click sender is set.
 */
#include "host/notifications_plugin.h"

#include "host/file_reveal.h"
#include "host/platform/dbus_notifications.h"
#include "host/channel_answer.h"
#include "toolkit/channel/method_channel.h"
#include "toolkit/core/debug_print.h"

#include <QCoro/QCoroTask>

namespace frambo {

namespace {

const QString kSaved = QStringLiteral("saved");
const QString kTagPrefix = QStringLiteral("frambo.");

// Gives `fallback` whenever asString() holds no value; a string that was sent is kept, even an
// empty one.
QString stringOr(const ChannelValue &args, const char *key, const QString &fallback) {
  return args.value(QLatin1String(key)).asString().value_or(fallback);
}

// Nobody waits for "clicked"; an application side without a handler is not
// an error of the click.
QCoro::Task<> sendQuietly(MethodChannel channel, ChannelValue::Map arguments) {
  // The by-value parameters and these locals live in the coroutine frame, so they last through the
  // await although the caller drops the task.
  const QString method = QStringLiteral("clicked");
  const ChannelValue value(std::move(arguments));
  try {
    co_await channel.invokeMethod(method, value);
  } catch (const std::exception &e) {
    debugPrint(QStringLiteral("[Notifications] clicked not delivered: %1").arg(QString::fromUtf8(e.what())));
  }
}

}  // namespace

NotificationsPlugin::NotificationsPlugin(NotificationCenter *center, FileReveal *reveal)
    : center_(center), reveal_(reveal), lastResponseAt_(QDate(1, 1, 1), QTime(0, 0), Qt::UTC) {
  // The handler keeps a bare `this`, so the plugin must outlive the last response from the center.
  center_->setResponseHandler([this](const QString &tag, bool defaultAction) { didReceive(tag, defaultAction); });
}

NotificationsPlugin &NotificationsPlugin::shared() {
  // Never freed: responses may still arrive while statics are torn down.
  static auto *center = new DBusNotificationCenter;
  static auto *reveal = new DBusFileReveal;
  static auto *plugin = new NotificationsPlugin(center, reveal);
  return *plugin;
}

void NotificationsPlugin::handle(const QString &method, const ChannelValue &arguments, const ReplyCallback &reply) {
  if (method != QLatin1String("show")) {
    reply(HostReply::notImplemented());
    return;
  }
  // value() of anything but a map is null, so other kinds read as an empty map.
  const ChannelValue args = arguments.asMap() ? arguments : ChannelValue(ChannelValue::Map{});
  show(stringOr(args, "title", {}), stringOr(args, "body", {}), stringOr(args, "id", QStringLiteral("update")),
       args.value(QStringLiteral("payload")).asString(), args.value(QStringLiteral("sound")).asBool().value_or(true),
       stringOr(args, "action", {}), reply);
}

void NotificationsPlugin::show(const QString &title, const QString &body, const QString &id,
                               const std::optional<QString> &payload, bool sound, const QString &action,
                               const ReplyCallback &reply) {
  const QString tag = kTagPrefix + id;
  // Stored before the post, so a response finds its entry. A repeated id overwrites it: two calls
  // without an id both use "frambo.update", and the second payload stays.
  userInfo_.insert(tag, UserInfo{id, payload});
  center_->post(NotificationRequest{tag, title, body, sound, action}, [reply](const QString &error) {
    if (!error.isEmpty()) debugPrint(QStringLiteral("[Notifications] add failed: %1").arg(error));
    reply(HostReply::of(error.isEmpty()));
  });
}

void NotificationsPlugin::didReceive(const QString &tag, bool defaultAction) {
  // Set before the early return, so responses other than the default action count too.
  lastResponseAt_ = QDateTime::currentDateTimeUtc();
  if (!defaultAction) return;
  const auto found = userInfo_.constFind(tag);
  // A tag with no entry is treated as an "update" click without a payload.
  const QString id = found != userInfo_.cend() ? found->id : QStringLiteral("update");
  const std::optional<QString> payload = found != userInfo_.cend() ? found->payload : std::nullopt;
  debugPrint(QStringLiteral("[Notifications] clicked %1").arg(id));
  // Without a payload there is nothing to reveal, so a "saved" click then goes on to the sender.
  if (id == kSaved && payload) {
    reveal_->reveal(*payload);
    return;
  }
  if (!sendClicked_) return;
  ChannelValue::Map arguments{{QStringLiteral("id"), id}};
  if (payload) arguments.insert(QStringLiteral("payload"), *payload);
  sendClicked_(arguments);
}

void registerNotificationsChannel() {
  NotificationsPlugin &plugin = NotificationsPlugin::shared();
  // The click sender doubles as the mark of an earlier registration, which makes a second call do
  // nothing.
  if (plugin.hasClickSender()) return;
  const MethodChannel channel(QStringLiteral("frambo/notifications"), ChannelSide::Host);
  plugin.setClickSender([channel](const ChannelValue::Map &arguments) { sendQuietly(channel, arguments); });
  channel.setMethodCallHandler([](const MethodCall &call, const MethodResult &result) {
    NotificationsPlugin::shared().handle(call.method, call.arguments, [result](const HostReply &reply) { answerWith(result, reply); });
  });
}

}  // namespace frambo
