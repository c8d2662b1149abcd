#pragma once

#include "plugins/hotkey/hotkey.h"

#include "toolkit/core/notifiers.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <functional>
#include <stdexcept>

namespace frambo {

// A shortcut the platform would not take: another program holds its keys,
// the key has no code on this keyboard, or the platform has no global keys.
class HotkeyRegistrationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HotkeyBinding;

// What registering a set of shortcuts came to, by identifier, each with its
// reason; the shortcuts in neither map are registered.
struct HotkeySetOutcome {
  // The desktop took these but assigned them no keys (its answer does not
  // say why: the keys may be another program's, or the user's to choose).
  QMap<QString, QString> unassigned;
  QMap<QString, QString> failed;  // anything else (no such key, no session)
};

// The global-shortcut plug-in: system-wide shortcuts whose key-down runs a
// handler on the UI thread.
class HotkeyManager {
 public:
  using Handler = std::function<void(const Hotkey &)>;
  virtual ~HotkeyManager() = default;
  // Replaces a registration of the same identifier. Throws
  // HotkeyRegistrationError; nothing stays grabbed after a failure.
  virtual QCoro::Task<> registerHotkey(Hotkey hotkey, Handler keyDown) = 0;
  virtual QCoro::Task<> unregister(Hotkey hotkey) = 0;
  virtual QCoro::Task<> unregisterAll() = 0;
  // Whether this session lets the program register global shortcuts at
  // all. False on a session without a global-shortcut service (a Wayland
  // compositor): every registration would fail, so callers register none,
  // and the user binds the `frambo capture ...` commands in the compositor.
  virtual bool registersShortcuts() const { return true; }

  // Whether the platform binds the program's shortcuts as one set (the
  // desktop portal: each bind replaces the whole set, and the desktop
  // answers for all at once), so that callers register a run's shortcuts
  // together through registerHotkeys.
  virtual bool bindsAsSet() const { return false; }
  // Registers all of `bindings`, replacing registrations of the same
  // identifiers: one bind where the platform binds a set, one
  // registerHotkey after another elsewhere (every failure then counts as
  // failed). Never throws HotkeyRegistrationError.
  virtual QCoro::Task<HotkeySetOutcome> registerHotkeys(QList<HotkeyBinding> bindings);
  // The keys the desktop assigned to the registered shortcuts, by
  // identifier, in the desktop's own words ("Ctrl+Shift+4"); it notifies
  // when they change (the user rebound one in the desktop's settings).
  // Null where the program's own keys are what fires (X11).
  virtual const ValueNotifier<QMap<QString, QString>> *desktopTriggers() const { return nullptr; }
};

// One shortcut of a set registered together.
struct HotkeyBinding {
  Hotkey hotkey;
  // What the desktop shows the user for it: the slot's label.
  QString description;
  HotkeyManager::Handler keyDown;
};

inline QCoro::Task<HotkeySetOutcome> HotkeyManager::registerHotkeys(QList<HotkeyBinding> bindings) {
  HotkeySetOutcome outcome;
  for (HotkeyBinding &binding : bindings) {
    try {
      co_await registerHotkey(binding.hotkey, std::move(binding.keyDown));
    } catch (const HotkeyRegistrationError &error) {
      outcome.failed.insert(binding.hotkey.identifier, QString::fromUtf8(error.what()));
    }
  }
  co_return outcome;
}

}  // namespace frambo
