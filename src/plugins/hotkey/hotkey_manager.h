#pragma once

#include "plugins/hotkey/hot_key.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <stdexcept>

namespace frambo {

// A shortcut the platform would not take: another program holds its keys,
// the key has no code on this keyboard, or the platform has no global keys.
class HotKeyRegistrationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The global-shortcut plug-in: system-wide shortcuts whose key-down runs a
// handler on the UI thread.
class HotKeyManager {
 public:
  using Handler = std::function<void(const HotKey &)>;
  virtual ~HotKeyManager() = default;
  // Replaces a registration of the same identifier. Throws
  // HotKeyRegistrationError; nothing stays grabbed after a failure.
  virtual QCoro::Task<> registerHotKey(HotKey hotKey, Handler keyDown) = 0;
  virtual QCoro::Task<> unregister(HotKey hotKey) = 0;
  virtual QCoro::Task<> unregisterAll() = 0;
  // Whether this session lets the program register global shortcuts at
  // all. False on a session without a global-shortcut service (a Wayland
  // compositor): every registration would fail, so callers register none,
  // and the user binds the `frambo capture ...` commands in the compositor.
  virtual bool registersShortcuts() const { return true; }
};

// The X11 key code of a record's key, through the key table (logical keys
// through their physical key); none when the keyboard has no such key.
std::optional<quint32> x11KeycodeOf(const HotKey &hotKey);

// The core modifier mask of a record (Shift, Lock, Control, Mod1 = Alt,
// Mod4 = Super); none when it holds a modifier X cannot grab (Fn).
std::optional<quint16> x11ModifierMask(const HotKey &hotKey);

// The masks one shortcut is grabbed with: as pressed, and with Caps Lock
// and Num Lock (Mod2) on, which X counts as modifiers.
QList<quint16> x11GrabMasks(quint16 mask);

}  // namespace frambo
