/*
 * Starts an optional update framework and answers the channel's method calls, one reply for each.
 * The controller and its delegate are stored together, and only after startUpdater returned an
 * empty error. After a failed start available() therefore stays false, and checkForUpdates is
 * answered with the "unavailable" error.
 */
#include "host/updater_plugin.h"

#include "host/channel_answer.h"
#include "toolkit/core/debug_print.h"

namespace frambo {

UpdaterPlugin::UpdaterPlugin(UpdaterFramework framework, std::function<void()> activate)
    : framework_(std::move(framework)), activate_(std::move(activate)) {}

void UpdaterPlugin::start() {
  if (!framework_) {
    debugPrint(QStringLiteral("[Installer] framework not bundled (App Store build) - in-app update off"));
    return;
  }
  // Declared before the controller, which is handed this raw pointer: on an early return locals
  // are destroyed in reverse, so the controller goes first.
  auto delegate = std::make_unique<UpdaterChannelDelegate>();
  std::unique_ptr<UpdaterController> controller = framework_(delegate.get());
  if (!controller) {
    debugPrint(QStringLiteral("[Installer] framework not bundled (App Store build) - in-app update off"));
    return;
  }
  if (const QString error = controller->startUpdater(); !error.isEmpty()) {
    debugPrint(QStringLiteral("[Installer] updater.start failed: %1 - in-app update off").arg(error));
    return;
  }
  controller_ = std::move(controller);
  channelDelegate_ = std::move(delegate);
  debugPrint(QStringLiteral("[Installer] updater started, feed=%1")
                 .arg(controller_->feedUrl().value_or(QStringLiteral("nil"))));
}

void UpdaterPlugin::handle(const QString &method, const ChannelValue &arguments, const ReplyCallback &reply) {
  if (method == QLatin1String("isAvailable")) {
    reply(HostReply::of(available()));
  } else if (method == QLatin1String("checkForUpdates")) {
    if (!available()) {
      reply(HostReply::error(QStringLiteral("unavailable"), QStringLiteral("Installer updater is not available")));
      return;
    }
    if (activate_) activate_();
    controller_->checkForUpdates();
    reply(HostReply::of(nullptr));
  } else if (method == QLatin1String("setBetaChannel")) {
    // Without a started updater there is no delegate; the choice is dropped and the reply is still
    // a success. An argument that is not a bool counts as false.
    if (channelDelegate_) channelDelegate_->betaEnabled = arguments.asBool().value_or(false);
    reply(HostReply::of(nullptr));
  } else {
    reply(HostReply::notImplemented());
  }
}

void registerUpdaterChannel() {
  // Held for the whole run, as the main window holds it.
  static UpdaterPlugin *plugin = nullptr;
  if (plugin) return;
  // Made without a framework, so start() returns at its first check and the channel reports itself
  // unavailable.
  plugin = new UpdaterPlugin;
  plugin->start();
  MethodChannel(QStringLiteral("app_ui_kit/updater"), ChannelSide::Host)
      .setMethodCallHandler([](const MethodCall &call, const MethodResult &result) {
        plugin->handle(call.method, call.arguments, [result](const HostReply &reply) { answerWith(result, reply); });
      });
  debugPrint(QStringLiteral("[Installer] channel registered, available=%1").arg(plugin->available() ? 1 : 0));
}

}  // namespace frambo
