#include "toolkit/keys/key_table.h"

#include <QKeyEvent>
#include <linux/input-event-codes.h>

namespace frambo {
namespace {

// X11 keycodes under the evdev driver are the kernel's codes shifted by 8
// (keycodes below 8 are reserved by the X protocol).
constexpr quint32 x11(quint32 evdevCode) { return evdevCode + 8; }

// Usages from the keyboard page of the USB HID usage tables; evdev codes
// from linux/input-event-codes.h (Print Screen is the kernel's SysRq key).
// The ISO key left of Enter (HID's non-US # and ~, 0x32) reaches Linux as
// the backslash key, so it has no row of its own.
constexpr KeyTableEntry kTable[] = {
    {hidKeyboardUsage(0x04), x11(KEY_A), Qt::Key_A, "A"},
    {hidKeyboardUsage(0x05), x11(KEY_B), Qt::Key_B, "B"},
    {hidKeyboardUsage(0x06), x11(KEY_C), Qt::Key_C, "C"},
    {hidKeyboardUsage(0x07), x11(KEY_D), Qt::Key_D, "D"},
    {hidKeyboardUsage(0x08), x11(KEY_E), Qt::Key_E, "E"},
    {hidKeyboardUsage(0x09), x11(KEY_F), Qt::Key_F, "F"},
    {hidKeyboardUsage(0x0A), x11(KEY_G), Qt::Key_G, "G"},
    {hidKeyboardUsage(0x0B), x11(KEY_H), Qt::Key_H, "H"},
    {hidKeyboardUsage(0x0C), x11(KEY_I), Qt::Key_I, "I"},
    {hidKeyboardUsage(0x0D), x11(KEY_J), Qt::Key_J, "J"},
    {hidKeyboardUsage(0x0E), x11(KEY_K), Qt::Key_K, "K"},
    {hidKeyboardUsage(0x0F), x11(KEY_L), Qt::Key_L, "L"},
    {hidKeyboardUsage(0x10), x11(KEY_M), Qt::Key_M, "M"},
    {hidKeyboardUsage(0x11), x11(KEY_N), Qt::Key_N, "N"},
    {hidKeyboardUsage(0x12), x11(KEY_O), Qt::Key_O, "O"},
    {hidKeyboardUsage(0x13), x11(KEY_P), Qt::Key_P, "P"},
    {hidKeyboardUsage(0x14), x11(KEY_Q), Qt::Key_Q, "Q"},
    {hidKeyboardUsage(0x15), x11(KEY_R), Qt::Key_R, "R"},
    {hidKeyboardUsage(0x16), x11(KEY_S), Qt::Key_S, "S"},
    {hidKeyboardUsage(0x17), x11(KEY_T), Qt::Key_T, "T"},
    {hidKeyboardUsage(0x18), x11(KEY_U), Qt::Key_U, "U"},
    {hidKeyboardUsage(0x19), x11(KEY_V), Qt::Key_V, "V"},
    {hidKeyboardUsage(0x1A), x11(KEY_W), Qt::Key_W, "W"},
    {hidKeyboardUsage(0x1B), x11(KEY_X), Qt::Key_X, "X"},
    {hidKeyboardUsage(0x1C), x11(KEY_Y), Qt::Key_Y, "Y"},
    {hidKeyboardUsage(0x1D), x11(KEY_Z), Qt::Key_Z, "Z"},
    {hidKeyboardUsage(0x1E), x11(KEY_1), Qt::Key_1, "1"},
    {hidKeyboardUsage(0x1F), x11(KEY_2), Qt::Key_2, "2"},
    {hidKeyboardUsage(0x20), x11(KEY_3), Qt::Key_3, "3"},
    {hidKeyboardUsage(0x21), x11(KEY_4), Qt::Key_4, "4"},
    {hidKeyboardUsage(0x22), x11(KEY_5), Qt::Key_5, "5"},
    {hidKeyboardUsage(0x23), x11(KEY_6), Qt::Key_6, "6"},
    {hidKeyboardUsage(0x24), x11(KEY_7), Qt::Key_7, "7"},
    {hidKeyboardUsage(0x25), x11(KEY_8), Qt::Key_8, "8"},
    {hidKeyboardUsage(0x26), x11(KEY_9), Qt::Key_9, "9"},
    {hidKeyboardUsage(0x27), x11(KEY_0), Qt::Key_0, "0"},
    {hidKeyboardUsage(0x28), x11(KEY_ENTER), Qt::Key_Return, "Enter"},
    {hidKeyboardUsage(0x29), x11(KEY_ESC), Qt::Key_Escape, "Escape"},
    {hidKeyboardUsage(0x2A), x11(KEY_BACKSPACE), Qt::Key_Backspace, "Backspace"},
    {hidKeyboardUsage(0x2B), x11(KEY_TAB), Qt::Key_Tab, "Tab"},
    {hidKeyboardUsage(0x2C), x11(KEY_SPACE), Qt::Key_Space, "Space"},
    {hidKeyboardUsage(0x2D), x11(KEY_MINUS), Qt::Key_Minus, "-"},
    {hidKeyboardUsage(0x2E), x11(KEY_EQUAL), Qt::Key_Equal, "="},
    {hidKeyboardUsage(0x2F), x11(KEY_LEFTBRACE), Qt::Key_BracketLeft, "["},
    {hidKeyboardUsage(0x30), x11(KEY_RIGHTBRACE), Qt::Key_BracketRight, "]"},
    {hidKeyboardUsage(0x31), x11(KEY_BACKSLASH), Qt::Key_Backslash, "\\"},
    {hidKeyboardUsage(0x33), x11(KEY_SEMICOLON), Qt::Key_Semicolon, ";"},
    {hidKeyboardUsage(0x34), x11(KEY_APOSTROPHE), Qt::Key_Apostrophe, "'"},
    {hidKeyboardUsage(0x35), x11(KEY_GRAVE), Qt::Key_QuoteLeft, "`"},
    {hidKeyboardUsage(0x36), x11(KEY_COMMA), Qt::Key_Comma, ","},
    {hidKeyboardUsage(0x37), x11(KEY_DOT), Qt::Key_Period, "."},
    {hidKeyboardUsage(0x38), x11(KEY_SLASH), Qt::Key_Slash, "/"},
    {hidKeyboardUsage(0x39), x11(KEY_CAPSLOCK), Qt::Key_CapsLock, "Caps Lock"},
    {hidKeyboardUsage(0x3A), x11(KEY_F1), Qt::Key_F1, "F1"},
    {hidKeyboardUsage(0x3B), x11(KEY_F2), Qt::Key_F2, "F2"},
    {hidKeyboardUsage(0x3C), x11(KEY_F3), Qt::Key_F3, "F3"},
    {hidKeyboardUsage(0x3D), x11(KEY_F4), Qt::Key_F4, "F4"},
    {hidKeyboardUsage(0x3E), x11(KEY_F5), Qt::Key_F5, "F5"},
    {hidKeyboardUsage(0x3F), x11(KEY_F6), Qt::Key_F6, "F6"},
    {hidKeyboardUsage(0x40), x11(KEY_F7), Qt::Key_F7, "F7"},
    {hidKeyboardUsage(0x41), x11(KEY_F8), Qt::Key_F8, "F8"},
    {hidKeyboardUsage(0x42), x11(KEY_F9), Qt::Key_F9, "F9"},
    {hidKeyboardUsage(0x43), x11(KEY_F10), Qt::Key_F10, "F10"},
    {hidKeyboardUsage(0x44), x11(KEY_F11), Qt::Key_F11, "F11"},
    {hidKeyboardUsage(0x45), x11(KEY_F12), Qt::Key_F12, "F12"},
    {hidKeyboardUsage(0x46), x11(KEY_SYSRQ), Qt::Key_Print, "Print Screen"},
    {hidKeyboardUsage(0x47), x11(KEY_SCROLLLOCK), Qt::Key_ScrollLock, "Scroll Lock"},
    {hidKeyboardUsage(0x48), x11(KEY_PAUSE), Qt::Key_Pause, "Pause"},
    {hidKeyboardUsage(0x49), x11(KEY_INSERT), Qt::Key_Insert, "Insert"},
    {hidKeyboardUsage(0x4A), x11(KEY_HOME), Qt::Key_Home, "Home"},
    {hidKeyboardUsage(0x4B), x11(KEY_PAGEUP), Qt::Key_PageUp, "Page Up"},
    {hidKeyboardUsage(0x4C), x11(KEY_DELETE), Qt::Key_Delete, "Delete"},
    {hidKeyboardUsage(0x4D), x11(KEY_END), Qt::Key_End, "End"},
    {hidKeyboardUsage(0x4E), x11(KEY_PAGEDOWN), Qt::Key_PageDown, "Page Down"},
    {hidKeyboardUsage(0x4F), x11(KEY_RIGHT), Qt::Key_Right, "Right Arrow"},
    {hidKeyboardUsage(0x50), x11(KEY_LEFT), Qt::Key_Left, "Left Arrow"},
    {hidKeyboardUsage(0x51), x11(KEY_DOWN), Qt::Key_Down, "Down Arrow"},
    {hidKeyboardUsage(0x52), x11(KEY_UP), Qt::Key_Up, "Up Arrow"},
    {hidKeyboardUsage(0x53), x11(KEY_NUMLOCK), Qt::Key_NumLock, "Num Lock"},
    {hidKeyboardUsage(0x54), x11(KEY_KPSLASH), Qt::Key_Slash, "Numpad Divide", true},
    {hidKeyboardUsage(0x55), x11(KEY_KPASTERISK), Qt::Key_Asterisk, "Numpad Multiply", true},
    {hidKeyboardUsage(0x56), x11(KEY_KPMINUS), Qt::Key_Minus, "Numpad Subtract", true},
    {hidKeyboardUsage(0x57), x11(KEY_KPPLUS), Qt::Key_Plus, "Numpad Add", true},
    {hidKeyboardUsage(0x58), x11(KEY_KPENTER), Qt::Key_Enter, "Keypad Enter", true},
    {hidKeyboardUsage(0x59), x11(KEY_KP1), Qt::Key_1, "Numpad 1", true},
    {hidKeyboardUsage(0x5A), x11(KEY_KP2), Qt::Key_2, "Numpad 2", true},
    {hidKeyboardUsage(0x5B), x11(KEY_KP3), Qt::Key_3, "Numpad 3", true},
    {hidKeyboardUsage(0x5C), x11(KEY_KP4), Qt::Key_4, "Numpad 4", true},
    {hidKeyboardUsage(0x5D), x11(KEY_KP5), Qt::Key_5, "Numpad 5", true},
    {hidKeyboardUsage(0x5E), x11(KEY_KP6), Qt::Key_6, "Numpad 6", true},
    {hidKeyboardUsage(0x5F), x11(KEY_KP7), Qt::Key_7, "Numpad 7", true},
    {hidKeyboardUsage(0x60), x11(KEY_KP8), Qt::Key_8, "Numpad 8", true},
    {hidKeyboardUsage(0x61), x11(KEY_KP9), Qt::Key_9, "Numpad 9", true},
    {hidKeyboardUsage(0x62), x11(KEY_KP0), Qt::Key_0, "Numpad 0", true},
    {hidKeyboardUsage(0x63), x11(KEY_KPDOT), Qt::Key_Period, "Numpad Decimal", true},
    {hidKeyboardUsage(0x64), x11(KEY_102ND), Qt::Key_Less, "Intl Backslash"},
    {hidKeyboardUsage(0x65), x11(KEY_COMPOSE), Qt::Key_Menu, "Context Menu"},
    {hidKeyboardUsage(0x67), x11(KEY_KPEQUAL), Qt::Key_Equal, "Numpad Equal", true},
    {hidKeyboardUsage(0x68), x11(KEY_F13), Qt::Key_F13, "F13"},
    {hidKeyboardUsage(0x69), x11(KEY_F14), Qt::Key_F14, "F14"},
    {hidKeyboardUsage(0x6A), x11(KEY_F15), Qt::Key_F15, "F15"},
    {hidKeyboardUsage(0x6B), x11(KEY_F16), Qt::Key_F16, "F16"},
    {hidKeyboardUsage(0x6C), x11(KEY_F17), Qt::Key_F17, "F17"},
    {hidKeyboardUsage(0x6D), x11(KEY_F18), Qt::Key_F18, "F18"},
    {hidKeyboardUsage(0x6E), x11(KEY_F19), Qt::Key_F19, "F19"},
    {hidKeyboardUsage(0x6F), x11(KEY_F20), Qt::Key_F20, "F20"},
    {hidKeyboardUsage(0x70), x11(KEY_F21), Qt::Key_F21, "F21"},
    {hidKeyboardUsage(0x71), x11(KEY_F22), Qt::Key_F22, "F22"},
    {hidKeyboardUsage(0x72), x11(KEY_F23), Qt::Key_F23, "F23"},
    {hidKeyboardUsage(0x73), x11(KEY_F24), Qt::Key_F24, "F24"},
    {hidKeyboardUsage(0xE0), x11(KEY_LEFTCTRL), Qt::Key_Control, "Left Control"},
    {hidKeyboardUsage(0xE1), x11(KEY_LEFTSHIFT), Qt::Key_Shift, "Left Shift"},
    {hidKeyboardUsage(0xE2), x11(KEY_LEFTALT), Qt::Key_Alt, "Left Alt"},
    {hidKeyboardUsage(0xE3), x11(KEY_LEFTMETA), Qt::Key_Super_L, "Left Super"},
    {hidKeyboardUsage(0xE4), x11(KEY_RIGHTCTRL), Qt::Key_Control, "Right Control"},
    {hidKeyboardUsage(0xE5), x11(KEY_RIGHTSHIFT), Qt::Key_Shift, "Right Shift"},
    {hidKeyboardUsage(0xE6), x11(KEY_RIGHTALT), Qt::Key_Alt, "Right Alt"},
    {hidKeyboardUsage(0xE7), x11(KEY_RIGHTMETA), Qt::Key_Super_R, "Right Super"},
};

std::optional<KeyTableEntry> first(auto matches) {
  for (const KeyTableEntry &entry : kTable) {
    if (matches(entry)) return entry;
  }
  return std::nullopt;
}

}  // namespace

std::span<const KeyTableEntry> keyTable() { return kTable; }

std::optional<KeyTableEntry> keyByUsbHid(quint32 usage) {
  return first([usage](const KeyTableEntry &e) { return e.usbHid == usage; });
}

std::optional<KeyTableEntry> keyByX11Keycode(quint32 keycode) {
  return first([keycode](const KeyTableEntry &e) { return e.x11Keycode == keycode; });
}

std::optional<KeyTableEntry> keyByQtKey(Qt::Key key) {
  // Qt on X11 reports the Super keys as Key_Super_L/R; other platforms and
  // synthesised events use Key_Meta. AltGr is the right Alt on many layouts.
  if (key == Qt::Key_Meta) key = Qt::Key_Super_L;
  if (key == Qt::Key_AltGr) return keyByUsbHid(hidKeyboardUsage(0xE6));
  if (auto main = first([key](const KeyTableEntry &e) { return e.qtKey == key && !e.keypad; })) return main;
  return first([key](const KeyTableEntry &e) { return e.qtKey == key; });
}

std::optional<KeyTableEntry> keyByName(QStringView name) {
  return first([name](const KeyTableEntry &e) { return name == QLatin1String(e.name); });
}

std::optional<KeyTableEntry> keyForEvent(const QKeyEvent &event) {
  if (event.nativeScanCode() != 0) return keyByX11Keycode(event.nativeScanCode());
  const auto key = static_cast<Qt::Key>(event.key());
  // Keypad keys share their Qt key with the main block (Key_5, Key_Minus).
  if (event.modifiers() & Qt::KeypadModifier) {
    if (auto keypad = first([key](const KeyTableEntry &e) { return e.keypad && e.qtKey == key; })) return keypad;
  }
  return keyByQtKey(key);
}

}  // namespace frambo
