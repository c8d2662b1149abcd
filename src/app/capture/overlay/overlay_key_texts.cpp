/*
 * Builds the key names shown for the overlay's shortcuts from modifiers and HID keyboard usage
 * ids, so no key name is spelled out here.
 */
#include "app/capture/overlay/overlay_key_texts.h"

#include "app/settings/hotkey_format.h"
#include "toolkit/keys/key_table.h"

namespace frambo::overlay_keys {
namespace {

using M = HotkeyModifier;

// Control is part of every result; shift only adds to it, so 0x07 serves both duplicate and
// shelve.
QString command(quint16 usageId, bool shift = false) {
  return describeKeys(shift ? QList<M>{M::control, M::shift} : QList<M>{M::control}, hidKeyboardUsage(usageId));
}

}  // namespace

QString copy() { return command(0x06); }
QString save() { return command(0x16); }
QString share() { return command(0x16, true); }
QString shelve() { return command(0x07, true); }
QString duplicate() { return command(0x07); }
QString remove() { return describeKeys({}, hidKeyboardUsage(0x4c)); }
QString finish() { return describeKeys({}, hidKeyboardUsage(0x28)); }
QString cancel() { return describeKeys({}, hidKeyboardUsage(0x29)); }
QString pickModifier() { return modifierKeyName(M::control); }

}  // namespace frambo::overlay_keys
