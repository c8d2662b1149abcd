#pragma once

#include "host/channel_reply.h"
#include "toolkit/channel/channel_value.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace frambo {

// A software-update framework's standard updater. Linux builds have none;
// the interface is what the channel needs of one.
class UpdaterController {
 public:
  virtual ~UpdaterController() = default;
  // An empty result means it started; otherwise the error's description.
  virtual QString startUpdater() = 0;
  virtual bool canCheckForUpdates() const = 0;
  virtual std::optional<QString> feedUrl() const = 0;
  virtual void checkForUpdates() = 0;
};

// Answers the updater's question which update channels it may use.
class UpdaterChannelDelegate {
 public:
  bool betaEnabled = false;
  QSet<QString> allowedChannels() const {
    return betaEnabled ? QSet<QString>{QStringLiteral("beta")} : QSet<QString>{};
  }
};

// Makes the framework's controller with the given delegate, or answers
// none when the framework is not there.
using UpdaterFramework = std::function<std::unique_ptr<UpdaterController>(UpdaterChannelDelegate *delegate)>;

// The host side of "app_ui_kit/updater".
class UpdaterPlugin {
 public:
  // `framework` empty: this build has no update framework. `activate`
  // brings the program to the front before the framework's windows open.
  explicit UpdaterPlugin(UpdaterFramework framework = {}, std::function<void()> activate = {});

  void start();
  void handle(const QString &method, const ChannelValue &arguments, const ReplyCallback &reply);

  bool available() const { return controller_ && controller_->canCheckForUpdates(); }
  const UpdaterChannelDelegate *channelDelegate() const { return channelDelegate_.get(); }

 private:
  UpdaterFramework framework_;
  std::function<void()> activate_;
  std::unique_ptr<UpdaterChannelDelegate> channelDelegate_;
  std::unique_ptr<UpdaterController> controller_;
};

// Starts the process's updater (none on Linux) and serves its channel;
// once per process.
void registerUpdaterChannel();

}  // namespace frambo
