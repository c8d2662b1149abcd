/*
 * Stands in for a shortcut service where the session has none: making it logs the advice once,
 * registering fails, and both ways of unregistering finish at once.
 */
#include "host/platform/null/unbound_hotkey_manager.h"

#include "toolkit/core/debug_print.h"

namespace frambo {

UnboundHotkeyManager::UnboundHotkeyManager() {
  debugPrint(QStringLiteral(
      "[hotkey] this Wayland session has no global-shortcut service: no shortcuts are registered; "
      "bind `frambo capture area|window|screen|share` in the compositor"));
}

QCoro::Task<> UnboundHotkeyManager::registerHotkey(Hotkey hotkey, Handler keyDown) {
  Q_UNUSED(hotkey);
  Q_UNUSED(keyDown);
  throw HotkeyRegistrationError("this Wayland session has no global-shortcut service");
  // Unreachable, but it makes this a coroutine, so the error reaches whoever awaits the task.
  co_return;
}

// Nothing is ever held.
QCoro::Task<> UnboundHotkeyManager::unregister(Hotkey hotkey) {
  Q_UNUSED(hotkey);
  co_return;
}

QCoro::Task<> UnboundHotkeyManager::unregisterAll() { co_return; }

}  // namespace frambo
