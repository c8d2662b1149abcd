/*
 * Sends notifications to the host over a method channel and routes the host's click calls back to
 * two callbacks, one for saved files and one for other clicks. Callbacks, tokens and the handler
 * flag sit in one static state that the methods share. The channel handler is installed by the
 * first show or the first non-empty action, whichever comes first. Token numbers grow with each
 * change of the general action, so an older owner cannot clear a newer action.
 */
#include "app/services/app_notifications.h"

#include "toolkit/channel/method_channel.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/errors.h"

namespace frambo {

const QString AppNotifications::channelName = QStringLiteral("frambo/notifications");

namespace {

// lastToken is the latest number used and onClickedToken the one in force. Numbers start at 1, so
// the initial 0 belongs to no action that was set.
struct State {
  std::function<void()> onClicked;
  AppNotifications::ActionToken onClickedToken = 0;
  AppNotifications::ActionToken lastToken = 0;
  std::function<void(const QString &)> onSavedClicked;
  bool handlerInstalled = false;
};

State &_state() {
  static State state;
  return state;
}

const MethodChannel &_channel() {
  static const MethodChannel channel(AppNotifications::channelName, ChannelSide::App);
  return channel;
}

// Other methods are answered with success and otherwise ignored. A click whose arguments are no
// map counts as an "update" click without a payload. An id or payload that is not text throws
// before a callback runs.
void _onCall(const MethodCall &call, const MethodResult &result) {
  if (call.method != QStringLiteral("clicked")) {
    result.success();
    return;
  }
  QString id = QStringLiteral("update");
  std::optional<QString> payload;
  if (call.arguments.asMap()) {
    const ChannelValue idValue = call.arguments.value(QStringLiteral("id"));
    if (!idValue.isNull()) {
      if (!idValue.asString()) throw FormatError(QStringLiteral("\"id\" is not text"));
      id = *idValue.asString();
    }
    const ChannelValue payloadValue = call.arguments.value(QStringLiteral("payload"));
    if (!payloadValue.isNull()) {
      if (!payloadValue.asString()) throw FormatError(QStringLiteral("\"payload\" is not text"));
      payload = payloadValue.asString();
    }
  }
  debugPrint(QStringLiteral("[Notifications] clicked ") + id);
  const State &state = _state();
  // A "saved" click without a payload has no path to pass on and does nothing; it does not fall
  // through to the general action.
  if (id == QStringLiteral("saved")) {
    if (payload && state.onSavedClicked) state.onSavedClicked(*payload);
  } else if (state.onClicked) {
    state.onClicked();
  }
  result.success();
}

ChannelValue::Map _showArguments(const QString &body, const QString &title, const NotificationOptions &options) {
  ChannelValue::Map map;
  map.insert(QStringLiteral("title"), title);
  map.insert(QStringLiteral("body"), body);
  map.insert(QStringLiteral("id"), options.id);
  // Unset optional entries are left out of the map and not sent as null.
  if (options.payload) map.insert(QStringLiteral("payload"), *options.payload);
  map.insert(QStringLiteral("sound"), options.sound);
  if (options.action) map.insert(QStringLiteral("action"), *options.action);
  return map;
}

}  // namespace

void AppNotifications::_ensureHandler() {
  State &state = _state();
  if (state.handlerInstalled) return;
  state.handlerInstalled = true;
  _channel().setMethodCallHandler(_onCall);
}

// The arguments are taken by value, so the coroutine's frame owns them across the wait.
QCoro::Task<bool> AppNotifications::show(QString body, QString title, NotificationOptions options) {
  _ensureHandler();
  const ChannelValue arguments(_showArguments(body, title, options));
  const QString method = QStringLiteral("show");
  bool answer = false;
  try {
    const ChannelValue reply = co_await _channel().invokeMethod(method, arguments);
    // A null reply counts as false, but a reply of another kind, such as text, is an error.
    if (!reply.isNull() && !reply.asBool()) throw FormatError(QStringLiteral("show answered ") + reply.debugString());
    answer = reply.asBool().value_or(false);
  } catch (const MissingPluginException &) {
    co_return false;
  } catch (const PlatformException &error) {
    debugPrint(QStringLiteral("[Notifications] show failed: ") + error.code + QLatin1Char(' ') +
               (error.message.isEmpty() ? QStringLiteral("null") : error.message));
    co_return false;
  }
  debugPrint(QStringLiteral("[Notifications] show -> ") + (answer ? QStringLiteral("true") : QStringLiteral("false")));
  co_return answer;
}

AppNotifications::ActionToken AppNotifications::setOnClicked(std::function<void()> action) {
  State &state = _state();
  // Read before the move, after which `action` no longer tells whether it was set.
  const bool install = bool(action);
  state.onClicked = std::move(action);
  // An empty action takes a new number too, so the token of the action it replaces stops matching.
  state.onClickedToken = ++state.lastToken;
  if (install) _ensureHandler();
  return state.onClickedToken;
}

void AppNotifications::clearOnClicked(ActionToken token) {
  State &state = _state();
  // If one owner got 1 and a second then got 2, a clear with 1 ends here and the second action
  // stays.
  if (state.onClickedToken != token) return;
  state.onClicked = nullptr;
  state.onClickedToken = ++state.lastToken;
}

void AppNotifications::setOnSavedClicked(std::function<void(const QString &)> action) {
  const bool install = bool(action);
  _state().onSavedClicked = std::move(action);
  if (install) _ensureHandler();
}

void AppNotifications::resetForTests() {
  State &state = _state();
  state.onClicked = nullptr;
  state.onClickedToken = ++state.lastToken;
  state.onSavedClicked = nullptr;
  // The handler is removed and the flag cleared, so the next use installs it again. lastToken is
  // not reset, which keeps tokens from before the reset stale.
  if (state.handlerInstalled) _channel().setMethodCallHandler({});
  state.handlerInstalled = false;
}

}  // namespace frambo
