#pragma once

#include <QStringView>
#include <Qt>
#include <optional>
#include <span>

class QKeyEvent;

namespace frambo {

// The keyboard usage page of the USB HID usage tables, as it sits in the
// upper 16 bits of a stored physical key.
inline constexpr quint32 kHidKeyboardPage = 0x0007'0000;

constexpr quint32 hidKeyboardUsage(quint16 usageId) { return kHidKeyboardPage | usageId; }

// One key in every vocabulary the program speaks. `usbHid` carries the usage
// page (0x00070004 is A); `x11Keycode` is the Linux evdev code plus 8,
// which is also what Qt reports as the native scan code on X11 (0: none).
// The shortcut records name a key by its usage or by its logical id, and
// their older stored form by its legacy name.
struct KeyTableEntry {
  quint32 usbHid;
  quint32 x11Keycode;
  Qt::Key qtKey;        // Qt::Key_unknown: none
  const char *name;     // the key's English name, unique in the table
  bool keypad = false;  // Qt reports it with Qt::KeypadModifier
  quint64 logicalId = 0;             // the toolkit's logical key id; 0: none
  const char *legacyName = nullptr;  // "keyA", "digit4", "printScreen", ...
  const char *label = nullptr;       // the label shortcuts show ("A", "Arrow Up", " ")
};

// Every key of a standard 105-key (ISO) PC keyboard, and Fn: letters, digits,
// punctuation, F1-F24, Escape, Tab, Caps Lock, Space, Enter, Backspace,
// the editing block (Insert, Delete, Home, End, Page Up/Down), arrows,
// Print Screen, Scroll Lock, Pause, the whole keypad, the ISO key beside the
// left Shift, the context-menu key and the left and right Control, Shift,
// Alt and Super keys.
std::span<const KeyTableEntry> keyTable();

std::optional<KeyTableEntry> keyByUsbHid(quint32 usage);
std::optional<KeyTableEntry> keyByX11Keycode(quint32 keycode);
// Left and right modifiers share a Qt key; it answers the left one. A Qt
// key of both the main block and the keypad (Key_5) answers the main one.
// Qt::Key_Meta answers the left Super key and Qt::Key_AltGr the right Alt.
std::optional<KeyTableEntry> keyByQtKey(Qt::Key key);
std::optional<KeyTableEntry> keyByName(QStringView name);
std::optional<KeyTableEntry> keyByLogicalId(quint64 keyId);
std::optional<KeyTableEntry> keyByLegacyName(QStringView name);

// The physical key of a key event: from its native scan code when the
// platform gives one (X11), else from its Qt key (offscreen platform,
// synthesised events). A scan code outside the table answers none.
std::optional<KeyTableEntry> keyForEvent(const QKeyEvent &event);

}  // namespace frambo
