#pragma once

#include "host/channel_reply.h"

#include <QString>
#include <optional>

namespace frambo {

// The program's own entry among the programs the desktop starts at login.
class LoginItem {
 public:
  virtual ~LoginItem() = default;
  virtual bool isEnabled() = 0;
  // None on success, else the system's description of the failure.
  virtual std::optional<QString> setEnabled(bool enabled) = 0;
};

// An XDG autostart entry named by the app id in $XDG_CONFIG_HOME/autostart,
// that starts `executable` with --autostart. An entry under the old name
// "frambo.desktop" is taken over at the first call: an enabled one becomes
// the new entry, a disabled one stays off, and the old file goes.
class XdgAutostartItem : public LoginItem {
 public:
  explicit XdgAutostartItem(QString executable) : executable_(std::move(executable)) {}
  // The entry's file; its folder follows XDG_CONFIG_HOME at every call.
  static QString entryPath();
  static QString legacyEntryPath();
  bool isEnabled() override;
  std::optional<QString> setEnabled(bool enabled) override;

 private:
  std::optional<QString> write();
  void takeOverLegacyEntry();

  QString executable_;
};

// One argument of a desktop entry's Exec key, quoted by the desktop-entry
// rules and escaped as a key-file string value: `/opt/my app/frambo`
// becomes `"/opt/my app/frambo"`, a literal % becomes %%.
QString desktopExecArgument(const QString &argument);

// The host side of "frambo/autostart": "isEnabled" and "setEnabled"
// ({"enabled": bool}); answers before it returns.
void handleAutostart(LoginItem &item, const QString &method, const ChannelValue &arguments,
                     const ReplyCallback &reply);

namespace FramboPlugin {
// Serves "frambo/autostart" with the XDG entry of this executable, where the
// session starts such entries (sessionLoginItemSupport). Called once at
// start-up.
void registerAutostart();
}  // namespace FramboPlugin

}  // namespace frambo
