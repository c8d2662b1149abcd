#include "toolkit/keys/key_table.h"

#include <QKeyEvent>
#include <QSet>
#include <gtest/gtest.h>

using namespace frambo;

namespace {

struct Known {
  const char *name;
  quint32 usbHid;
  quint32 x11Keycode;
  Qt::Key qtKey;
};

// Usages from the HID usage tables and keycodes as the X server's evdev
// keymap names them (AC01 = 38, ESC = 9, PRSC = 107, LWIN = 133, ...).
const Known kKnown[] = {
    {"A", 0x70004, 38, Qt::Key_A},
    {"Z", 0x7001D, 52, Qt::Key_Z},
    {"Q", 0x70014, 24, Qt::Key_Q},
    {"1", 0x7001E, 10, Qt::Key_1},
    {"0", 0x70027, 19, Qt::Key_0},
    {"Enter", 0x70028, 36, Qt::Key_Return},
    {"Escape", 0x70029, 9, Qt::Key_Escape},
    {"Backspace", 0x7002A, 22, Qt::Key_Backspace},
    {"Tab", 0x7002B, 23, Qt::Key_Tab},
    {"Space", 0x7002C, 65, Qt::Key_Space},
    {"F1", 0x7003A, 67, Qt::Key_F1},
    {"F12", 0x70045, 96, Qt::Key_F12},
    {"F13", 0x70068, 191, Qt::Key_F13},
    {"F24", 0x70073, 202, Qt::Key_F24},
    {"Print Screen", 0x70046, 107, Qt::Key_Print},
    {"Delete", 0x7004C, 119, Qt::Key_Delete},
    {"Right Arrow", 0x7004F, 114, Qt::Key_Right},
    {"Left Arrow", 0x70050, 113, Qt::Key_Left},
    {"Down Arrow", 0x70051, 116, Qt::Key_Down},
    {"Up Arrow", 0x70052, 111, Qt::Key_Up},
    {"Keypad Enter", 0x70058, 104, Qt::Key_Enter},
    {"Left Control", 0x700E0, 37, Qt::Key_Control},
    {"Left Shift", 0x700E1, 50, Qt::Key_Shift},
    {"Left Alt", 0x700E2, 64, Qt::Key_Alt},
    {"Left Super", 0x700E3, 133, Qt::Key_Super_L},
    {"Right Control", 0x700E4, 105, Qt::Key_Control},
    {"Right Shift", 0x700E5, 62, Qt::Key_Shift},
    {"Right Alt", 0x700E6, 108, Qt::Key_Alt},
    {"Right Super", 0x700E7, 134, Qt::Key_Super_R},
    // Punctuation of the main block (AE11, AE12, AD11, AD12, BKSL, AC10,
    // AC11, TLDE, AB08-AB10) and the ISO key beside the left Shift (LSGT).
    {"-", 0x7002D, 20, Qt::Key_Minus},
    {"=", 0x7002E, 21, Qt::Key_Equal},
    {"[", 0x7002F, 34, Qt::Key_BracketLeft},
    {"]", 0x70030, 35, Qt::Key_BracketRight},
    {"\\", 0x70031, 51, Qt::Key_Backslash},
    {";", 0x70033, 47, Qt::Key_Semicolon},
    {"'", 0x70034, 48, Qt::Key_Apostrophe},
    {"`", 0x70035, 49, Qt::Key_QuoteLeft},
    {",", 0x70036, 59, Qt::Key_Comma},
    {".", 0x70037, 60, Qt::Key_Period},
    {"/", 0x70038, 61, Qt::Key_Slash},
    {"Intl Backslash", 0x70064, 94, Qt::Key_Less},
    // Locks, the editing block and the context-menu key.
    {"Caps Lock", 0x70039, 66, Qt::Key_CapsLock},
    {"Scroll Lock", 0x70047, 78, Qt::Key_ScrollLock},
    {"Pause", 0x70048, 127, Qt::Key_Pause},
    {"Insert", 0x70049, 118, Qt::Key_Insert},
    {"Home", 0x7004A, 110, Qt::Key_Home},
    {"Page Up", 0x7004B, 112, Qt::Key_PageUp},
    {"End", 0x7004D, 115, Qt::Key_End},
    {"Page Down", 0x7004E, 117, Qt::Key_PageDown},
    {"Context Menu", 0x70065, 135, Qt::Key_Menu},
    // The keypad (NMLK, KPDV, KPMU, KPSU, KPAD, KP0-KP9, KPDL, KPEQ).
    {"Num Lock", 0x70053, 77, Qt::Key_NumLock},
    {"Numpad Divide", 0x70054, 106, Qt::Key_Slash},
    {"Numpad Multiply", 0x70055, 63, Qt::Key_Asterisk},
    {"Numpad Subtract", 0x70056, 82, Qt::Key_Minus},
    {"Numpad Add", 0x70057, 86, Qt::Key_Plus},
    {"Numpad 1", 0x70059, 87, Qt::Key_1},
    {"Numpad 2", 0x7005A, 88, Qt::Key_2},
    {"Numpad 3", 0x7005B, 89, Qt::Key_3},
    {"Numpad 4", 0x7005C, 83, Qt::Key_4},
    {"Numpad 5", 0x7005D, 84, Qt::Key_5},
    {"Numpad 6", 0x7005E, 85, Qt::Key_6},
    {"Numpad 7", 0x7005F, 79, Qt::Key_7},
    {"Numpad 8", 0x70060, 80, Qt::Key_8},
    {"Numpad 9", 0x70061, 81, Qt::Key_9},
    {"Numpad 0", 0x70062, 90, Qt::Key_0},
    {"Numpad Decimal", 0x70063, 91, Qt::Key_Period},
    {"Numpad Equal", 0x70067, 125, Qt::Key_Equal},
};

// The one key without an X11 keycode or a Qt key.
bool isFn(const KeyTableEntry &e) { return e.usbHid == 0x12; }

bool isRightHandTwin(const KeyTableEntry &e) {
  return e.qtKey == Qt::Key_Control || e.qtKey == Qt::Key_Shift || e.qtKey == Qt::Key_Alt;
}

}  // namespace

TEST(KeyTable, KnownKeysHaveTheirStandardCodes) {
  for (const Known &k : kKnown) {
    SCOPED_TRACE(k.name);
    const auto byHid = keyByUsbHid(k.usbHid);
    ASSERT_TRUE(byHid);
    EXPECT_STREQ(byHid->name, k.name);
    EXPECT_EQ(byHid->x11Keycode, k.x11Keycode);
    EXPECT_EQ(byHid->qtKey, k.qtKey);
    const auto byX11 = keyByX11Keycode(k.x11Keycode);
    ASSERT_TRUE(byX11);
    EXPECT_EQ(byX11->usbHid, k.usbHid);
  }
}

TEST(KeyTable, CoversTheListedKeysWithoutDuplicates) {
  // 26 letters, 10 digits, 24 function keys, 4 arrows, 8 modifiers; Enter,
  // Escape, Backspace, Delete, Space, Tab, Print Screen; 11 punctuation keys
  // and the ISO key; Caps Lock, Scroll Lock, Pause, Insert, Home, End,
  // Page Up, Page Down, Context Menu; Num Lock and 17 keypad keys; Fn.
  EXPECT_EQ(keyTable().size(), 26u + 10 + 24 + 4 + 8 + 7 + 12 + 9 + 1 + 17 + 1);

  QSet<quint32> usages, keycodes;
  QSet<int> qtKeys;
  QSet<QString> names;
  for (const KeyTableEntry &e : keyTable()) {
    SCOPED_TRACE(e.name);
    if (isFn(e)) continue;
    EXPECT_EQ(e.usbHid & 0xffff0000, kHidKeyboardPage);
    EXPECT_GE(e.x11Keycode, 8u);  // below 8 X11 has no keycodes
    EXPECT_LE(e.x11Keycode, 255u);
    EXPECT_FALSE(usages.contains(e.usbHid));
    EXPECT_FALSE(keycodes.contains(e.x11Keycode));
    EXPECT_FALSE(names.contains(QString::fromLatin1(e.name)));
    usages << e.usbHid;
    keycodes << e.x11Keycode;
    names << QString::fromLatin1(e.name);
    // Only the left and right twins of Control, Shift and Alt share a Qt
    // key, and keypad keys share theirs with the main block.
    if (!(isRightHandTwin(e) && QByteArray(e.name).startsWith("Right ")) && !e.keypad) {
      EXPECT_FALSE(qtKeys.contains(e.qtKey));
    }
    qtKeys << e.qtKey;
  }
  for (int n = 1; n <= 24; ++n) EXPECT_TRUE(keyByQtKey(Qt::Key(Qt::Key_F1 + n - 1))) << n;
  for (char c = 'A'; c <= 'Z'; ++c) EXPECT_TRUE(keyByName(QString(QChar(c)))) << c;
  for (char c = '0'; c <= '9'; ++c) EXPECT_TRUE(keyByQtKey(Qt::Key(c))) << c;
}

TEST(KeyTable, EveryEntryRoundTripsThroughEachColumn) {
  for (const KeyTableEntry &e : keyTable()) {
    SCOPED_TRACE(e.name);
    if (isFn(e)) continue;
    ASSERT_TRUE(keyByX11Keycode(e.x11Keycode));
    EXPECT_EQ(keyByX11Keycode(e.x11Keycode)->usbHid, e.usbHid);
    ASSERT_TRUE(keyByUsbHid(e.usbHid));
    EXPECT_EQ(keyByUsbHid(e.usbHid)->x11Keycode, e.x11Keycode);
    ASSERT_TRUE(keyByName(QString::fromLatin1(e.name)));
    EXPECT_EQ(keyByName(QString::fromLatin1(e.name))->usbHid, e.usbHid);
    const auto byQt = keyByQtKey(e.qtKey);
    ASSERT_TRUE(byQt);
    EXPECT_EQ(byQt->qtKey, e.qtKey);
    if (!isRightHandTwin(e)) {
      // A keypad key's Qt key answers the main-block key when there is one.
      if (!e.keypad || byQt->keypad) {
        EXPECT_EQ(byQt->usbHid, e.usbHid);
      }
    }
  }
  // The shared modifier keys answer their left-hand key.
  EXPECT_STREQ(keyByQtKey(Qt::Key_Control)->name, "Left Control");
  EXPECT_STREQ(keyByQtKey(Qt::Key_Meta)->name, "Left Super");
  EXPECT_STREQ(keyByQtKey(Qt::Key_AltGr)->name, "Right Alt");
}

TEST(KeyTable, UnknownCodesAnswerNone) {
  EXPECT_FALSE(keyByUsbHid(0x04));         // A without its usage page
  EXPECT_FALSE(keyByUsbHid(0x000C0004));   // another page
  EXPECT_FALSE(keyByUsbHid(0x70032));      // non-US # reaches Linux as backslash
  EXPECT_FALSE(keyByUsbHid(0x70066));      // Power is not a keyboard key here
  EXPECT_FALSE(keyByX11Keycode(0));
  EXPECT_FALSE(keyByX11Keycode(7));        // reserved by X11
  EXPECT_FALSE(keyByX11Keycode(255));
  EXPECT_FALSE(keyByQtKey(Qt::Key_unknown));
  EXPECT_FALSE(keyByQtKey(Qt::Key_F25));
  EXPECT_FALSE(keyByName(u""));
  EXPECT_FALSE(keyByName(u"a"));
}

TEST(KeyTable, KeyEventsMapByScanCodeElseByQtKey) {
  struct Case {
    Qt::Key key;
    quint32 scanCode;
    std::optional<quint32> usage;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  };
  const Case cases[] = {
      // On X11 the scan code decides, whatever the layout made of the key.
      {Qt::Key_Q, 38, 0x70004},
      {Qt::Key_Return, 104, 0x70058},
      {Qt::Key_A, 255, std::nullopt},
      // Without one (offscreen, synthesised) the Qt key does.
      {Qt::Key_Escape, 0, 0x70029},
      {Qt::Key_Enter, 0, 0x70058},
      {Qt::Key_Meta, 0, 0x700E3},
      {Qt::Key_Home, 0, 0x7004A},
      {Qt::Key_5, 0, 0x70022},
      {Qt::Key_F25, 0, std::nullopt},
      // The keypad by scan code, and by Qt key with the keypad modifier.
      {Qt::Key_5, 84, 0x7005D},
      {Qt::Key_5, 0, 0x7005D, Qt::KeypadModifier},
      {Qt::Key_Minus, 0, 0x70056, Qt::KeypadModifier},
      {Qt::Key_Enter, 0, 0x70058, Qt::KeypadModifier},
      // NumLock off: the layout says End, the key is still keypad 1.
      {Qt::Key_End, 87, 0x70059, Qt::KeypadModifier},
      {Qt::Key_End, 0, 0x7004D, Qt::KeypadModifier},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.scanCode);
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, 0, 0);
    const auto found = keyForEvent(event);
    ASSERT_EQ(found.has_value(), c.usage.has_value());
    if (found) {
      EXPECT_EQ(found->usbHid, *c.usage);
    }
  }
}

TEST(KeyTable, ShortcutColumnsAnswerTheirKeyBack) {
  QSet<quint64> ids;
  QSet<QByteArray> legacy;
  for (const KeyTableEntry &e : keyTable()) {
    SCOPED_TRACE(e.name);
    // Every key can be shown in a shortcut.
    ASSERT_NE(e.label, nullptr);
    if (e.logicalId != 0) {
      EXPECT_FALSE(ids.contains(e.logicalId));
      ids << e.logicalId;
      ASSERT_TRUE(keyByLogicalId(e.logicalId));
      EXPECT_EQ(keyByLogicalId(e.logicalId)->usbHid, e.usbHid);
    }
    if (e.legacyName) {
      EXPECT_FALSE(legacy.contains(e.legacyName));
      legacy << e.legacyName;
      ASSERT_TRUE(keyByLegacyName(QString::fromLatin1(e.legacyName)));
      EXPECT_EQ(keyByLegacyName(QString::fromLatin1(e.legacyName))->usbHid, e.usbHid);
    }
  }
  // Every key of the older stored form but the ISO key, which it never had.
  EXPECT_EQ(legacy.size(), qsizetype(keyTable().size()) - 1);
  EXPECT_FALSE(keyByLegacyName(u"intlBackslash"));
  EXPECT_FALSE(keyByLogicalId(0));
  EXPECT_FALSE(keyByLogicalId(0x7b));
  // Fn: a usage and a logical key, nothing X11 or Qt could report.
  ASSERT_TRUE(keyByUsbHid(0x12));
  EXPECT_STREQ(keyByUsbHid(0x12)->label, "Fn");
  EXPECT_EQ(keyByUsbHid(0x12)->x11Keycode, 0u);
  EXPECT_FALSE(keyByQtKey(Qt::Key_unknown));
  const QKeyEvent unknown(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, 0, 0, 0);
  EXPECT_FALSE(keyForEvent(unknown));
}
