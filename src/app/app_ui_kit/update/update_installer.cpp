/*
 * Talks to the host's updater over a method channel, and remembers for the rest of the process
 * whether one is available.
 */
#include "app/app_ui_kit/update/update_installer.h"

#include "toolkit/channel/method_channel.h"
#include "toolkit/core/debug_print.h"

#include <optional>

namespace frambo {

namespace {

std::optional<bool> &_available() {
  static std::optional<bool> cached;
  return cached;
}

MethodChannel _channel() { return MethodChannel(QStringLiteral("app_ui_kit/updater"), ChannelSide::App); }

QString _describe(const PlatformException &e) {
  return e.code + QLatin1Char(' ') + (e.message.isEmpty() ? QStringLiteral("null") : e.message);
}

}  // namespace

QCoro::Task<bool> UpdateInstallerMacos::isAvailable() {
  // The first completed answer is kept, a negative one included, so a host that failed once isn't
  // asked again until resetForTesting().
  if (_available()) co_return *_available();
  try {
    const ChannelValue answer = co_await _channel().invokeMethod(QStringLiteral("isAvailable"));
    // An answer that isn't a boolean counts as unavailable.
    _available() = answer.asBool().value_or(false);
  } catch (const MissingPluginException &) {
    _available() = false;
  } catch (const PlatformException &e) {
    debugPrint(QStringLiteral("[Installer] isAvailable failed: ") + _describe(e));
    _available() = false;
  }
  co_return *_available();
}

// Unlike the other two calls, this one lets channel exceptions reach the caller.
QCoro::Task<> UpdateInstallerMacos::checkForUpdates() {
  co_await _channel().invokeMethod(QStringLiteral("checkForUpdates"));
}

QCoro::Task<> UpdateInstallerMacos::setBetaChannel(bool enabled) {
  try {
    co_await _channel().invokeMethod(QStringLiteral("setBetaChannel"), ChannelValue(enabled));
  } catch (const MissingPluginException &) {
  } catch (const PlatformException &e) {
    debugPrint(QStringLiteral("[Installer] setBetaChannel failed: ") + _describe(e));
  }
}

void UpdateInstallerMacos::resetForTesting() { _available().reset(); }

}  // namespace frambo
