#pragma once

#include "host/login_item.h"

#include <QDBusConnection>
#include <QString>

namespace frambo {

// Whether the session's systemd user manager has started the target that
// runs the XDG autostart entries (systemd's xdg-autostart generator makes a
// unit of each and hangs them on xdg-desktop-autostart.target).
enum class AutostartTarget {
  unknown,     // no user manager on the session bus answered
  started,     // active or on its way
  notStarted,  // the manager runs, and nothing of this session started it
};

// Asks the user manager (org.freedesktop.systemd1 on `bus`, the session
// bus, which is the user bus where the manager registers), without starting
// anything, and waits at most `timeoutMs` for each answer.
AutostartTarget autostartTargetOf(const QDBusConnection &bus, int timeoutMs = 500);

// Whether the desktop session starts the XDG autostart entries at login;
// `whyNot` is the host's description where it does not.
struct LoginItemSupport {
  bool runs = true;
  QString whyNot;
};

// Decided from what the session offers: a desktop named by
// XDG_CURRENT_DESKTOP whose session starts the entries, else a user
// manager that started the autostart target. A Wayland session that names
// no such desktop is a compositor that runs only what its configuration
// starts. An X11 session that names no desktop cannot be told, and keeps
// the entry as a desktop would.
LoginItemSupport loginItemSupportOf(const QString &currentDesktop, bool waylandSession, AutostartTarget target);

// This run's answer, read once from the environment and the session bus.
const LoginItemSupport &sessionLoginItemSupport();

// The login item where the session may start none: never enabled there,
// and switching it on fails with the reason; switching off still removes an
// entry left from elsewhere.
class SessionLoginItem : public LoginItem {
 public:
  SessionLoginItem(LoginItem &entry, LoginItemSupport support) : entry_(entry), support_(std::move(support)) {}
  bool isEnabled() override { return support_.runs && entry_.isEnabled(); }
  std::optional<QString> setEnabled(bool enabled) override {
    if (enabled && !support_.runs) return support_.whyNot;
    return entry_.setEnabled(enabled);
  }

 private:
  LoginItem &entry_;
  LoginItemSupport support_;
};

}  // namespace frambo
