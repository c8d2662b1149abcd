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

// One physical key in its three vocabularies. `usbHid` carries the usage
// page (0x00070004 is A); `x11Keycode` is the Linux evdev code plus 8,
// which is also what Qt reports as the native scan code on X11.
struct KeyTableEntry {
  quint32 usbHid;
  quint32 x11Keycode;
  Qt::Key qtKey;
  const char *name;
};

// Letters, digits, F1-F24, arrows, Enter and keypad Enter, Escape,
// Backspace, Delete, Space, Tab, Print Screen and the left and right
// Control, Shift, Alt and Super keys.
std::span<const KeyTableEntry> keyTable();

std::optional<KeyTableEntry> keyByUsbHid(quint32 usage);
std::optional<KeyTableEntry> keyByX11Keycode(quint32 keycode);
// Left and right modifiers share a Qt key; it answers the left one.
// Qt::Key_Meta answers the left Super key and Qt::Key_AltGr the right Alt.
std::optional<KeyTableEntry> keyByQtKey(Qt::Key key);
std::optional<KeyTableEntry> keyByName(QStringView name);

// The physical key of a key event: from its native scan code when the
// platform gives one (X11), else from its Qt key (offscreen platform,
// synthesised events). A scan code outside the table answers none.
std::optional<KeyTableEntry> keyForEvent(const QKeyEvent &event);

}  // namespace frambo
