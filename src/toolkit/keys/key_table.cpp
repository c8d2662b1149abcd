/*
 * Answers which physical key a given value stands for, by searching one constant table that has a
 * row per key and a column per naming scheme. Each `keyBy...` function wraps its argument in a
 * small predicate and hands it to `first`, which scans the rows in order and returns a copy of the
 * first match, or none. `keyForEvent` sits on top: it takes the native scan code if there is one,
 * then tries the keypad rows, then falls back to `keyByQtKey`. Nothing here changes at run time,
 * so calls need no set-up or order, but row order matters wherever rows share a value.
 */
#include "toolkit/keys/key_table.h"

#include <QKeyEvent>
#include <linux/input-event-codes.h>

namespace frambo {
namespace {

// X11 keycodes under the evdev driver are the kernel's codes shifted by 8
// (keycodes below 8 are reserved by the X protocol).
constexpr quint32 x11(quint32 evdevCode) { return evdevCode + 8; }
// Marks a row without a keycode. It can't collide with a real one, because `x11()` adds 8 to every
// code it is given: `KEY_ESC` is 1 and becomes 9, `KEY_A` is 30 and becomes 38.
constexpr quint32 kNoKeycode = 0;

// Logical key ids: printable keys are their lower-case code point;
// the others live above the Unicode range, in planes that keep keys which
// differ only by side (left and right Control) apart.
constexpr quint64 kUnprintable = 0x0100000000ULL;
// Also holds the keypad keys, which would otherwise be mixed up with the main block: the main 1 is
// plain '1' (0x31), while Numpad 1 is 0x0200000231. Left and right Control are 0x0200000100 and
// 0x0200000101. These ids don't fit in 32 bits, so they have to be carried as quint64 throughout.
constexpr quint64 kSided = 0x0200000000ULL;

// Usages from the keyboard page of the USB HID usage tables; evdev codes
// from linux/input-event-codes.h (Print Screen is the kernel's SysRq key).
// The ISO key left of Enter (HID's non-US # and ~, 0x32) reaches Linux as
// the backslash key, so it has no row of its own.
constexpr KeyTableEntry kTable[] = {
    {hidKeyboardUsage(0x04), x11(KEY_A), Qt::Key_A, "A", false, 'a', "keyA", "A"},
    {hidKeyboardUsage(0x05), x11(KEY_B), Qt::Key_B, "B", false, 'b', "keyB", "B"},
    {hidKeyboardUsage(0x06), x11(KEY_C), Qt::Key_C, "C", false, 'c', "keyC", "C"},
    {hidKeyboardUsage(0x07), x11(KEY_D), Qt::Key_D, "D", false, 'd', "keyD", "D"},
    {hidKeyboardUsage(0x08), x11(KEY_E), Qt::Key_E, "E", false, 'e', "keyE", "E"},
    {hidKeyboardUsage(0x09), x11(KEY_F), Qt::Key_F, "F", false, 'f', "keyF", "F"},
    {hidKeyboardUsage(0x0A), x11(KEY_G), Qt::Key_G, "G", false, 'g', "keyG", "G"},
    {hidKeyboardUsage(0x0B), x11(KEY_H), Qt::Key_H, "H", false, 'h', "keyH", "H"},
    {hidKeyboardUsage(0x0C), x11(KEY_I), Qt::Key_I, "I", false, 'i', "keyI", "I"},
    {hidKeyboardUsage(0x0D), x11(KEY_J), Qt::Key_J, "J", false, 'j', "keyJ", "J"},
    {hidKeyboardUsage(0x0E), x11(KEY_K), Qt::Key_K, "K", false, 'k', "keyK", "K"},
    {hidKeyboardUsage(0x0F), x11(KEY_L), Qt::Key_L, "L", false, 'l', "keyL", "L"},
    {hidKeyboardUsage(0x10), x11(KEY_M), Qt::Key_M, "M", false, 'm', "keyM", "M"},
    {hidKeyboardUsage(0x11), x11(KEY_N), Qt::Key_N, "N", false, 'n', "keyN", "N"},
    {hidKeyboardUsage(0x12), x11(KEY_O), Qt::Key_O, "O", false, 'o', "keyO", "O"},
    {hidKeyboardUsage(0x13), x11(KEY_P), Qt::Key_P, "P", false, 'p', "keyP", "P"},
    {hidKeyboardUsage(0x14), x11(KEY_Q), Qt::Key_Q, "Q", false, 'q', "keyQ", "Q"},
    {hidKeyboardUsage(0x15), x11(KEY_R), Qt::Key_R, "R", false, 'r', "keyR", "R"},
    {hidKeyboardUsage(0x16), x11(KEY_S), Qt::Key_S, "S", false, 's', "keyS", "S"},
    {hidKeyboardUsage(0x17), x11(KEY_T), Qt::Key_T, "T", false, 't', "keyT", "T"},
    {hidKeyboardUsage(0x18), x11(KEY_U), Qt::Key_U, "U", false, 'u', "keyU", "U"},
    {hidKeyboardUsage(0x19), x11(KEY_V), Qt::Key_V, "V", false, 'v', "keyV", "V"},
    {hidKeyboardUsage(0x1A), x11(KEY_W), Qt::Key_W, "W", false, 'w', "keyW", "W"},
    {hidKeyboardUsage(0x1B), x11(KEY_X), Qt::Key_X, "X", false, 'x', "keyX", "X"},
    {hidKeyboardUsage(0x1C), x11(KEY_Y), Qt::Key_Y, "Y", false, 'y', "keyY", "Y"},
    {hidKeyboardUsage(0x1D), x11(KEY_Z), Qt::Key_Z, "Z", false, 'z', "keyZ", "Z"},
    {hidKeyboardUsage(0x1E), x11(KEY_1), Qt::Key_1, "1", false, '1', "digit1", "1"},
    {hidKeyboardUsage(0x1F), x11(KEY_2), Qt::Key_2, "2", false, '2', "digit2", "2"},
    {hidKeyboardUsage(0x20), x11(KEY_3), Qt::Key_3, "3", false, '3', "digit3", "3"},
    {hidKeyboardUsage(0x21), x11(KEY_4), Qt::Key_4, "4", false, '4', "digit4", "4"},
    {hidKeyboardUsage(0x22), x11(KEY_5), Qt::Key_5, "5", false, '5', "digit5", "5"},
    {hidKeyboardUsage(0x23), x11(KEY_6), Qt::Key_6, "6", false, '6', "digit6", "6"},
    {hidKeyboardUsage(0x24), x11(KEY_7), Qt::Key_7, "7", false, '7', "digit7", "7"},
    {hidKeyboardUsage(0x25), x11(KEY_8), Qt::Key_8, "8", false, '8', "digit8", "8"},
    {hidKeyboardUsage(0x26), x11(KEY_9), Qt::Key_9, "9", false, '9', "digit9", "9"},
    {hidKeyboardUsage(0x27), x11(KEY_0), Qt::Key_0, "0", false, '0', "digit0", "0"},
    {hidKeyboardUsage(0x28), x11(KEY_ENTER), Qt::Key_Return, "Enter", false, kUnprintable + 0x0d, "enter", "Enter"},
    {hidKeyboardUsage(0x29), x11(KEY_ESC), Qt::Key_Escape, "Escape", false, kUnprintable + 0x1b, "escape", "Escape"},
    {hidKeyboardUsage(0x2A), x11(KEY_BACKSPACE), Qt::Key_Backspace, "Backspace", false, kUnprintable + 0x08, "backspace", "Backspace"},
    {hidKeyboardUsage(0x2B), x11(KEY_TAB), Qt::Key_Tab, "Tab", false, kUnprintable + 0x09, "tab", "Tab"},
    {hidKeyboardUsage(0x2C), x11(KEY_SPACE), Qt::Key_Space, "Space", false, ' ', "space", " "},
    {hidKeyboardUsage(0x2D), x11(KEY_MINUS), Qt::Key_Minus, "-", false, '-', "minus", "-"},
    {hidKeyboardUsage(0x2E), x11(KEY_EQUAL), Qt::Key_Equal, "=", false, '=', "equal", "="},
    {hidKeyboardUsage(0x2F), x11(KEY_LEFTBRACE), Qt::Key_BracketLeft, "[", false, '[', "bracketLeft", "["},
    {hidKeyboardUsage(0x30), x11(KEY_RIGHTBRACE), Qt::Key_BracketRight, "]", false, ']', "bracketRight", "]"},
    {hidKeyboardUsage(0x31), x11(KEY_BACKSLASH), Qt::Key_Backslash, "\\", false, '\\', "backslash", "\\"},
    {hidKeyboardUsage(0x33), x11(KEY_SEMICOLON), Qt::Key_Semicolon, ";", false, ';', "semicolon", ";"},
    {hidKeyboardUsage(0x34), x11(KEY_APOSTROPHE), Qt::Key_Apostrophe, "'", false, '\'', "quote", "'"},
    {hidKeyboardUsage(0x35), x11(KEY_GRAVE), Qt::Key_QuoteLeft, "`", false, '`', "backquote", "`"},
    {hidKeyboardUsage(0x36), x11(KEY_COMMA), Qt::Key_Comma, ",", false, ',', "comma", ","},
    {hidKeyboardUsage(0x37), x11(KEY_DOT), Qt::Key_Period, ".", false, '.', "period", "."},
    {hidKeyboardUsage(0x38), x11(KEY_SLASH), Qt::Key_Slash, "/", false, '/', "slash", "/"},
    {hidKeyboardUsage(0x39), x11(KEY_CAPSLOCK), Qt::Key_CapsLock, "Caps Lock", false, kUnprintable + 0x104, "capsLock", "Caps Lock"},
    {hidKeyboardUsage(0x3A), x11(KEY_F1), Qt::Key_F1, "F1", false, kUnprintable + 0x801, "f1", "F1"},
    {hidKeyboardUsage(0x3B), x11(KEY_F2), Qt::Key_F2, "F2", false, kUnprintable + 0x802, "f2", "F2"},
    {hidKeyboardUsage(0x3C), x11(KEY_F3), Qt::Key_F3, "F3", false, kUnprintable + 0x803, "f3", "F3"},
    {hidKeyboardUsage(0x3D), x11(KEY_F4), Qt::Key_F4, "F4", false, kUnprintable + 0x804, "f4", "F4"},
    {hidKeyboardUsage(0x3E), x11(KEY_F5), Qt::Key_F5, "F5", false, kUnprintable + 0x805, "f5", "F5"},
    {hidKeyboardUsage(0x3F), x11(KEY_F6), Qt::Key_F6, "F6", false, kUnprintable + 0x806, "f6", "F6"},
    {hidKeyboardUsage(0x40), x11(KEY_F7), Qt::Key_F7, "F7", false, kUnprintable + 0x807, "f7", "F7"},
    {hidKeyboardUsage(0x41), x11(KEY_F8), Qt::Key_F8, "F8", false, kUnprintable + 0x808, "f8", "F8"},
    {hidKeyboardUsage(0x42), x11(KEY_F9), Qt::Key_F9, "F9", false, kUnprintable + 0x809, "f9", "F9"},
    {hidKeyboardUsage(0x43), x11(KEY_F10), Qt::Key_F10, "F10", false, kUnprintable + 0x80a, "f10", "F10"},
    {hidKeyboardUsage(0x44), x11(KEY_F11), Qt::Key_F11, "F11", false, kUnprintable + 0x80b, "f11", "F11"},
    {hidKeyboardUsage(0x45), x11(KEY_F12), Qt::Key_F12, "F12", false, kUnprintable + 0x80c, "f12", "F12"},
    {hidKeyboardUsage(0x46), x11(KEY_SYSRQ), Qt::Key_Print, "Print Screen", false, kUnprintable + 0x608, "printScreen", "Print Screen"},
    {hidKeyboardUsage(0x47), x11(KEY_SCROLLLOCK), Qt::Key_ScrollLock, "Scroll Lock", false, kUnprintable + 0x10c, "scrollLock", "Scroll Lock"},
    {hidKeyboardUsage(0x48), x11(KEY_PAUSE), Qt::Key_Pause, "Pause", false, kUnprintable + 0x509, "pause", "Pause"},
    {hidKeyboardUsage(0x49), x11(KEY_INSERT), Qt::Key_Insert, "Insert", false, kUnprintable + 0x407, "insert", "Insert"},
    {hidKeyboardUsage(0x4A), x11(KEY_HOME), Qt::Key_Home, "Home", false, kUnprintable + 0x306, "home", "Home"},
    {hidKeyboardUsage(0x4B), x11(KEY_PAGEUP), Qt::Key_PageUp, "Page Up", false, kUnprintable + 0x308, "pageUp", "Page Up"},
    {hidKeyboardUsage(0x4C), x11(KEY_DELETE), Qt::Key_Delete, "Delete", false, kUnprintable + 0x7f, "delete", "Delete"},
    {hidKeyboardUsage(0x4D), x11(KEY_END), Qt::Key_End, "End", false, kUnprintable + 0x305, "end", "End"},
    {hidKeyboardUsage(0x4E), x11(KEY_PAGEDOWN), Qt::Key_PageDown, "Page Down", false, kUnprintable + 0x307, "pageDown", "Page Down"},
    {hidKeyboardUsage(0x4F), x11(KEY_RIGHT), Qt::Key_Right, "Right Arrow", false, kUnprintable + 0x303, "arrowRight", "Arrow Right"},
    {hidKeyboardUsage(0x50), x11(KEY_LEFT), Qt::Key_Left, "Left Arrow", false, kUnprintable + 0x302, "arrowLeft", "Arrow Left"},
    {hidKeyboardUsage(0x51), x11(KEY_DOWN), Qt::Key_Down, "Down Arrow", false, kUnprintable + 0x301, "arrowDown", "Arrow Down"},
    {hidKeyboardUsage(0x52), x11(KEY_UP), Qt::Key_Up, "Up Arrow", false, kUnprintable + 0x304, "arrowUp", "Arrow Up"},
    {hidKeyboardUsage(0x53), x11(KEY_NUMLOCK), Qt::Key_NumLock, "Num Lock", false, kUnprintable + 0x10a, "numLock", "Num Lock"},
    {hidKeyboardUsage(0x54), x11(KEY_KPSLASH), Qt::Key_Slash, "Numpad Divide", true, kSided + 0x22f, "numpadDivide", "Numpad Divide"},
    {hidKeyboardUsage(0x55), x11(KEY_KPASTERISK), Qt::Key_Asterisk, "Numpad Multiply", true, kSided + 0x22a, "numpadMultiply", "Numpad Multiply"},
    {hidKeyboardUsage(0x56), x11(KEY_KPMINUS), Qt::Key_Minus, "Numpad Subtract", true, kSided + 0x22d, "numpadSubtract", "Numpad Subtract"},
    {hidKeyboardUsage(0x57), x11(KEY_KPPLUS), Qt::Key_Plus, "Numpad Add", true, kSided + 0x22b, "numpadAdd", "Numpad Add"},
    {hidKeyboardUsage(0x58), x11(KEY_KPENTER), Qt::Key_Enter, "Keypad Enter", true, kSided + 0x20d, "numpadEnter", "Numpad Enter"},
    {hidKeyboardUsage(0x59), x11(KEY_KP1), Qt::Key_1, "Numpad 1", true, kSided + 0x231, "numpad1", "Numpad 1"},
    {hidKeyboardUsage(0x5A), x11(KEY_KP2), Qt::Key_2, "Numpad 2", true, kSided + 0x232, "numpad2", "Numpad 2"},
    {hidKeyboardUsage(0x5B), x11(KEY_KP3), Qt::Key_3, "Numpad 3", true, kSided + 0x233, "numpad3", "Numpad 3"},
    {hidKeyboardUsage(0x5C), x11(KEY_KP4), Qt::Key_4, "Numpad 4", true, kSided + 0x234, "numpad4", "Numpad 4"},
    {hidKeyboardUsage(0x5D), x11(KEY_KP5), Qt::Key_5, "Numpad 5", true, kSided + 0x235, "numpad5", "Numpad 5"},
    {hidKeyboardUsage(0x5E), x11(KEY_KP6), Qt::Key_6, "Numpad 6", true, kSided + 0x236, "numpad6", "Numpad 6"},
    {hidKeyboardUsage(0x5F), x11(KEY_KP7), Qt::Key_7, "Numpad 7", true, kSided + 0x237, "numpad7", "Numpad 7"},
    {hidKeyboardUsage(0x60), x11(KEY_KP8), Qt::Key_8, "Numpad 8", true, kSided + 0x238, "numpad8", "Numpad 8"},
    {hidKeyboardUsage(0x61), x11(KEY_KP9), Qt::Key_9, "Numpad 9", true, kSided + 0x239, "numpad9", "Numpad 9"},
    {hidKeyboardUsage(0x62), x11(KEY_KP0), Qt::Key_0, "Numpad 0", true, kSided + 0x230, "numpad0", "Numpad 0"},
    {hidKeyboardUsage(0x63), x11(KEY_KPDOT), Qt::Key_Period, "Numpad Decimal", true, kSided + 0x22e, "numpadDecimal", "Numpad Decimal"},
    {hidKeyboardUsage(0x64), x11(KEY_102ND), Qt::Key_Less, "Intl Backslash", false, 0, nullptr, "Intl Backslash"},
    {hidKeyboardUsage(0x65), x11(KEY_COMPOSE), Qt::Key_Menu, "Context Menu", false, kUnprintable + 0x505, "contextMenu", "Context Menu"},
    {hidKeyboardUsage(0x67), x11(KEY_KPEQUAL), Qt::Key_Equal, "Numpad Equal", true, kSided + 0x23d, "numpadEqual", "Numpad Equal"},
    {hidKeyboardUsage(0x68), x11(KEY_F13), Qt::Key_F13, "F13", false, kUnprintable + 0x80d, "f13", "F13"},
    {hidKeyboardUsage(0x69), x11(KEY_F14), Qt::Key_F14, "F14", false, kUnprintable + 0x80e, "f14", "F14"},
    {hidKeyboardUsage(0x6A), x11(KEY_F15), Qt::Key_F15, "F15", false, kUnprintable + 0x80f, "f15", "F15"},
    {hidKeyboardUsage(0x6B), x11(KEY_F16), Qt::Key_F16, "F16", false, kUnprintable + 0x810, "f16", "F16"},
    {hidKeyboardUsage(0x6C), x11(KEY_F17), Qt::Key_F17, "F17", false, kUnprintable + 0x811, "f17", "F17"},
    {hidKeyboardUsage(0x6D), x11(KEY_F18), Qt::Key_F18, "F18", false, kUnprintable + 0x812, "f18", "F18"},
    {hidKeyboardUsage(0x6E), x11(KEY_F19), Qt::Key_F19, "F19", false, kUnprintable + 0x813, "f19", "F19"},
    {hidKeyboardUsage(0x6F), x11(KEY_F20), Qt::Key_F20, "F20", false, kUnprintable + 0x814, "f20", "F20"},
    {hidKeyboardUsage(0x70), x11(KEY_F21), Qt::Key_F21, "F21", false, kUnprintable + 0x815, "f21", "F21"},
    {hidKeyboardUsage(0x71), x11(KEY_F22), Qt::Key_F22, "F22", false, kUnprintable + 0x816, "f22", "F22"},
    {hidKeyboardUsage(0x72), x11(KEY_F23), Qt::Key_F23, "F23", false, kUnprintable + 0x817, "f23", "F23"},
    {hidKeyboardUsage(0x73), x11(KEY_F24), Qt::Key_F24, "F24", false, kUnprintable + 0x818, "f24", "F24"},
    {hidKeyboardUsage(0xE0), x11(KEY_LEFTCTRL), Qt::Key_Control, "Left Control", false, kSided + 0x100, "controlLeft", "Control Left"},
    {hidKeyboardUsage(0xE1), x11(KEY_LEFTSHIFT), Qt::Key_Shift, "Left Shift", false, kSided + 0x102, "shiftLeft", "Shift Left"},
    {hidKeyboardUsage(0xE2), x11(KEY_LEFTALT), Qt::Key_Alt, "Left Alt", false, kSided + 0x104, "altLeft", "Alt Left"},
    {hidKeyboardUsage(0xE3), x11(KEY_LEFTMETA), Qt::Key_Super_L, "Left Super", false, kSided + 0x106, "metaLeft", "Meta Left"},
    {hidKeyboardUsage(0xE4), x11(KEY_RIGHTCTRL), Qt::Key_Control, "Right Control", false, kSided + 0x101, "controlRight", "Control Right"},
    {hidKeyboardUsage(0xE5), x11(KEY_RIGHTSHIFT), Qt::Key_Shift, "Right Shift", false, kSided + 0x103, "shiftRight", "Shift Right"},
    {hidKeyboardUsage(0xE6), x11(KEY_RIGHTALT), Qt::Key_Alt, "Right Alt", false, kSided + 0x105, "altRight", "Alt Right"},
    {hidKeyboardUsage(0xE7), x11(KEY_RIGHTMETA), Qt::Key_Super_R, "Right Super", false, kSided + 0x107, "metaRight", "Meta Right"},
    // Fn never reaches X11 clients; it has no usage on the keyboard page and
    // sits on the reserved page 0, as stored shortcuts name it.
    {0x00000012, kNoKeycode, Qt::Key_unknown, "Fn", false, kUnprintable + 0x106, "fn", "Fn"},
};

// The one search behind all the lookups. `matches` is any callable that takes a row and returns a
// bool; each lambda gets its own instance of this template. The scan is linear over a table of
// little more than a hundred rows, so no index has to be kept in step with it. The result is a
// copy, but its `name`, `legacyName` and `label` point to string literals and stay valid for the
// whole run.
std::optional<KeyTableEntry> first(auto matches) {
  for (const KeyTableEntry &entry : kTable) {
    // The earliest row wins when several match. `Qt::Key_Control` stands in both the 0xE0 and the
    // 0xE4 row, and the left key is answered only because its row comes first, so moving modifier
    // rows changes what `keyByQtKey` returns.
    if (matches(entry)) return entry;
  }
  // An unmatched value is an ordinary outcome, such as a multimedia key with no row, so callers
  // have to test the optional before using it.
  return std::nullopt;
}

}  // namespace

// The span looks straight into the static table: nothing is copied, it stays valid for the whole
// run, and iteration follows the row order above.
std::span<const KeyTableEntry> keyTable() { return kTable; }

// Expects the full usage with its page in the upper 16 bits. 0x00070012 finds the letter O,
// whereas a bare 0x12 finds Fn, the one row on page 0, so dropping the page can give a wrong key
// and not just none.
std::optional<KeyTableEntry> keyByUsbHid(quint32 usage) {
  // No guard for a "none" value is needed here, since every row has a non-zero usage of its own; 0
  // simply matches nothing.
  return first([usage](const KeyTableEntry &e) { return e.usbHid == usage; });
}

// Takes the X11 number, with the 8 already added: 38 finds A. A raw evdev code has to be shifted
// first, or it will match a different key or none.
std::optional<KeyTableEntry> keyByX11Keycode(quint32 keycode) {
  // The Fn row stores `kNoKeycode`, so without this check a keycode of 0 would be answered with
  // Fn.
  if (keycode == kNoKeycode) return std::nullopt;
  // Keycodes name a position on the keyboard, so the active layout plays no part in this match.
  return first([keycode](const KeyTableEntry &e) { return e.x11Keycode == keycode; });
}

// The match is exact, and printable keys are stored in lower case: 'a' (0x61) finds A, but 'A'
// (0x41) finds nothing. Enter is 0x010000000d, not 0x0d, because it lives in the unprintable
// plane.
std::optional<KeyTableEntry> keyByLogicalId(quint64 keyId) {
  // The Intl Backslash row has no logical id and stores 0, so an unset id would otherwise be
  // answered with that key.
  if (keyId == 0) return std::nullopt;
  // Apart from that 0, no id occurs twice in the table, so row order has no influence on this
  // lookup.
  return first([keyId](const KeyTableEntry &e) { return e.logicalId == keyId; });
}

// Reads the older stored names, compared with case: "keyA" is found, "KeyA" and "A" are not.
std::optional<KeyTableEntry> keyByLegacyName(QStringView name) {
  // The null test has to come first. Intl Backslash has no legacy name, and a QLatin1String made
  // from a null pointer is an empty string, so an empty `name` would otherwise match that row.
  return first([name](const KeyTableEntry &e) { return e.legacyName && name == QLatin1String(e.legacyName); });
}

// Settles the special cases before searching, since a Qt key can belong to several rows or to
// none. Qt keys for shifted symbols, such as `Qt::Key_Exclam`, have no row, so they answer none
// and are not traced back to the digit that typed them.
std::optional<KeyTableEntry> keyByQtKey(Qt::Key key) {
  // Fn is stored with `Qt::Key_unknown`, so without this check every key Qt can't identify would
  // be reported as Fn.
  if (key == Qt::Key_unknown) return std::nullopt;
  // Qt on X11 reports the Super keys as Key_Super_L/R; other platforms and
  // synthesised events use Key_Meta. AltGr is the right Alt on many layouts.
  if (key == Qt::Key_Meta) key = Qt::Key_Super_L;
  // No row carries `Qt::Key_AltGr`, and rewriting it to `Qt::Key_Alt` would find the left Alt
  // first. Going by usage 0xE6 picks the right one directly.
  if (key == Qt::Key_AltGr) return keyByUsbHid(hidKeyboardUsage(0xE6));
  // Skipping keypad rows explicitly keeps the main key the answer for shared Qt keys wherever the
  // rows stand: `Qt::Key_Minus` gives "-" (0x2D), not Numpad Subtract (0x56).
  if (auto main = first([key](const KeyTableEntry &e) { return e.qtKey == key && !e.keypad; })) return main;
  // Reached for Qt keys that only the keypad rows have, such as `Qt::Key_Asterisk`, `Qt::Key_Plus`
  // and `Qt::Key_Enter`, and for keys with no row at all, which end as none.
  return first([key](const KeyTableEntry &e) { return e.qtKey == key; });
}

// Searches the `name` column, not `label`, and the two differ for some keys: "Left Arrow" and
// "Keypad Enter" are found, while their labels "Arrow Left" and "Numpad Enter" are not. Case
// counts here too.
std::optional<KeyTableEntry> keyByName(QStringView name) {
  // `name` is set in every row, so it needs no null test, unlike `legacyName`. A new row must keep
  // to that.
  return first([name](const KeyTableEntry &e) { return name == QLatin1String(e.name); });
}

// Goes from the most exact source to the least: the scan code tells left from right and keypad
// from main block, the keypad modifier only the latter, and the bare Qt key neither.
std::optional<KeyTableEntry> keyForEvent(const QKeyEvent &event) {
  // A non-zero scan code is final, even when it has no row; the Qt key is not tried afterwards.
  // This makes the answer positional: on a French layout the key that types "a" reports scan code
  // 24, which is `KEY_Q` (16) plus 8, so the Q row is returned although `event.key()` says
  // `Qt::Key_A`.
  if (event.nativeScanCode() != 0) return keyByX11Keycode(event.nativeScanCode());
  // `QKeyEvent::key()` returns an int, hence the cast before comparing it with the table's
  // `Qt::Key` values.
  const auto key = static_cast<Qt::Key>(event.key());
  // Keypad keys share their Qt key with the main block (Key_5, Key_Minus).
  if (event.modifiers() & Qt::KeypadModifier) {
    // `Qt::Key_5` with the modifier gives Numpad 5 here. With Num Lock off the same pad sends keys
    // like `Qt::Key_Home`, which no keypad row has, so the search comes back empty and the code
    // goes on to the main Home key.
    if (auto keypad = first([key](const KeyTableEntry &e) { return e.keypad && e.qtKey == key; })) return keypad;
  }
  // Without a scan code the side of a modifier is lost, so a synthesised right Shift is answered
  // as the left one.
  return keyByQtKey(key);
}

}  // namespace frambo
