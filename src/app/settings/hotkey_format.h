#pragma once

#include "plugins/hotkey/hotkey.h"

#include <QList>
#include <QString>

namespace frambo {

// What the user reads for a key combination, in the words GNOME and KDE
// write: Ctrl, Alt, Shift, Super as present and in that order, then the
// key, joined by '+' ("Ctrl+Shift+4", "Super+Print", "Space"; "?" for a key
// without a name). Caps Lock and Fn show nothing. Every text that names a
// key is made here: the tray, the shortcut pages, the overlay's tooltips.
QString describeHotkey(const Hotkey &hotkey);
// The same for the program's own keys: modifiers and a physical key.
QString describeKeys(const QList<HotkeyModifier> &modifiers, quint32 physicalUsage);
// A modifier's word alone ("Ctrl" in "Ctrl+click").
QString modifierKeyName(HotkeyModifier modifier);

// The form log lines keep, whatever the display words: U+200E, then ⌃ ⌥ ⇧ ⌘
// as present, then the key's label ("PrtSc", "Space", "?"). The mark keeps
// the order in right-to-left text.
QString hotkeyLogText(const Hotkey &hotkey);

// What tells two shortcuts apart: the set of Control, Option, Shift and
// Command and the key's label, except that keys without a label are told
// apart by their physical key.
QString hotkeyIdentity(const Hotkey &hotkey);

// Keys that may form a shortcut without a modifier: Print Screen, F13-F24.
const QList<quint32> &bareHotkeyKeys();
bool isBareHotkeyKey(quint32 physicalUsage);

}  // namespace frambo
