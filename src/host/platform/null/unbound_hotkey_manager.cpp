#include "host/platform/null/unbound_hotkey_manager.h"

#include "toolkit/core/debug_print.h"

namespace frambo {

UnboundHotKeyManager::UnboundHotKeyManager() {
  debugPrint(QStringLiteral(
      "[hotkey] this Wayland session has no global-shortcut service: no shortcuts are registered; "
      "bind `frambo capture area|window|screen|share` in the compositor"));
}

QCoro::Task<> UnboundHotKeyManager::registerHotKey(HotKey hotKey, Handler keyDown) {
  Q_UNUSED(hotKey);
  Q_UNUSED(keyDown);
  throw HotKeyRegistrationError("this Wayland session has no global-shortcut service");
  co_return;
}

// Nothing is ever held.
QCoro::Task<> UnboundHotKeyManager::unregister(HotKey hotKey) {
  Q_UNUSED(hotKey);
  co_return;
}

QCoro::Task<> UnboundHotKeyManager::unregisterAll() { co_return; }

}  // namespace frambo
