/*
 * Asks the host over a method channel whether the program starts at login, and asks it to change
 * that. Both calls turn a missing host side or a platform error into a plain bool, yet a missing
 * host side reads differently in each: the query answers false, while the change counts as
 * accepted.
 */
#include "app/services/auto_start.h"

#include "toolkit/channel/method_channel.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/errors.h"

namespace frambo {

const QString AutoStart::channelName = QStringLiteral("frambo/autostart");

namespace {

const MethodChannel &_channel() {
  static const MethodChannel channel(AutoStart::channelName, ChannelSide::App);
  return channel;
}

QString _describe(const PlatformException &error) {
  return error.code + QLatin1Char(' ') + (error.message.isEmpty() ? QStringLiteral("null") : error.message);
}

}  // namespace

QCoro::Task<bool> AutoStart::isEnabled() {
  const QString method = QStringLiteral("isEnabled");
  try {
    const ChannelValue reply = co_await _channel().invokeMethod(method);
    if (!reply.isNull() && !reply.asBool()) throw FormatError(QStringLiteral("isEnabled answered ") + reply.debugString());
    co_return reply.asBool().value_or(false);
  } catch (const MissingPluginException &) {
    co_return false;
  } catch (const PlatformException &error) {
    debugPrint(QStringLiteral("[autostart] isEnabled failed: ") + _describe(error));
    co_return false;
  }
}

QCoro::Task<bool> AutoStart::setEnabled(bool enabled) {
  const QString method = QStringLiteral("setEnabled");
  ChannelValue::Map map;
  map.insert(QStringLiteral("enabled"), enabled);
  const ChannelValue arguments(map);
  try {
    // The reply's value is not read; coming back without an error is the acceptance.
    co_await _channel().invokeMethod(method, arguments);
  } catch (const MissingPluginException &) {
  } catch (const PlatformException &error) {
    debugPrint(QStringLiteral("[autostart] setEnabled(") + (enabled ? QStringLiteral("true") : QStringLiteral("false")) +
               QStringLiteral(") failed: ") + _describe(error));
    co_return false;
  }
  // Also reached when the plug-in is missing, so forwardAutoStart then leaves the user's choice as
  // it is.
  co_return true;
}

}  // namespace frambo
