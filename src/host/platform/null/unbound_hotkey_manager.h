#pragma once

#include "plugins/hotkey/hotkey_manager.h"

namespace frambo {

// A Wayland session without a global-shortcut service: a client cannot see
// keys pressed in other clients' windows, so nothing can be registered. It
// says so once when made, registers nothing, and tells callers through
// registersShortcuts(); the user binds `frambo capture ...` in the
// compositor instead.
class UnboundHotkeyManager : public HotkeyManager {
 public:
  UnboundHotkeyManager();
  QCoro::Task<> registerHotkey(Hotkey hotkey, Handler keyDown) override;
  QCoro::Task<> unregister(Hotkey hotkey) override;
  QCoro::Task<> unregisterAll() override;
  bool registersShortcuts() const override { return false; }
};

}  // namespace frambo
