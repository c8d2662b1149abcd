#pragma once

#include "plugins/hotkey/hotkey.h"

#include <QString>
#include <QStringList>
#include <optional>

class QKeyEvent;

namespace frambo {

// U+200E, then ⌃ ⌥ ⇧ ⌘ as present, then the key's label ("Space", "PrtSc",
// "?" for a key without one). The mark keeps the order in right-to-left text.
QString describeHotkey(const Hotkey &hotkey);

// What tells two shortcuts apart: the display text, except that keys
// without a label ("?") are told apart by their physical key.
QString hotkeyIdentity(const Hotkey &hotkey);

// A tray menu's key equivalent: the key character and the modifier names.
struct MenuShortcut {
  QString key;
  QStringList modifiers;
  bool operator==(const MenuShortcut &) const = default;
};
std::optional<MenuShortcut> menuShortcut(const Hotkey &hotkey);

// Keys that may form a shortcut without a modifier: Print Screen, F13-F24.
const QList<quint32> &bareHotkeyKeys();
bool isBareHotkeyKey(quint32 physicalUsage);

}  // namespace frambo
