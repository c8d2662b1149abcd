/*
 * Provides three process-wide notifiers, each made on its first call and never deleted, so
 * references to them stay valid even during static destruction.
 */
#include "app/settings/hotkey_status.h"

namespace frambo {

HotkeyStatus &HotkeyStatus::instance() {
  static auto *status = new HotkeyStatus;
  return *status;
}

ValueNotifier<bool> &HotkeyStatus::sessionRegisters() {
  static auto *registers = new ValueNotifier<bool>(true);
  return *registers;
}

ValueNotifier<QMap<QString, QString>> &HotkeyStatus::desktopTriggers() {
  static auto *triggers = new ValueNotifier<QMap<QString, QString>>;
  return *triggers;
}

}  // namespace frambo
