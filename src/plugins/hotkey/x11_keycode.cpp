/*
 * Finds the key table's entry for a shortcut's physical or logical key and returns its X11 key
 * code, with 0 meaning none.
 */
#include "plugins/hotkey/x11_keycode.h"

#include "toolkit/keys/key_table.h"

namespace frambo {

std::optional<quint32> x11KeycodeOf(const Hotkey &hotkey) {
  const auto *physical = std::get_if<PhysicalKey>(&hotkey.key);
  const auto entry = physical ? keyByUsbHid(physical->usage) : keyByLogicalId(std::get<LogicalKey>(hotkey.key).keyId);
  if (!entry || entry->x11Keycode == 0) return std::nullopt;
  return entry->x11Keycode;
}

}  // namespace frambo
