#pragma once

#include "plugins/hotkey/hotkey.h"

#include <QList>
#include <optional>

namespace frambo {

// The core modifier mask of a record (Shift, Lock, Control, Mod1 = Alt,
// Mod4 = Super); none when it holds a modifier X cannot grab (Fn).
std::optional<quint16> x11ModifierMask(const Hotkey &hotkey);

// The masks one shortcut is grabbed with: as pressed, and with Caps Lock
// and Num Lock (Mod2) on, which X counts as modifiers.
QList<quint16> x11GrabMasks(quint16 mask);

}  // namespace frambo
