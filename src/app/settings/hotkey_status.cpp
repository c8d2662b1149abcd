#include "app/settings/hotkey_status.h"

namespace frambo {

HotkeyStatus &HotkeyStatus::instance() {
  static auto *status = new HotkeyStatus;
  return *status;
}

}  // namespace frambo
