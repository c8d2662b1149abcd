/*
 * Checks how a hotkey is turned into text for people, text for the log and an identity for
 * comparison, which keys may stand alone as hotkeys, and how the theme toggle moves between modes.
 * The hotkey tests are plain calls on records built by key(). The theme test works on the
 * AppSettings singleton, so it loads an empty memory store first and resets the singleton at both
 * ends.
 */
#include "app/settings/hotkey_format.h"
#include "app/settings/theme_hotkey.h"
#include "app/settings/app_settings.h"
#include "tests/support/await.h"
#include "toolkit/keys/key_table.h"
#include "toolkit/prefs/memory_preferences.h"

#include <gtest/gtest.h>

namespace frambo {
namespace {

using M = HotkeyModifier;

// The argument is the code within the HID keyboard page, such as 0x04 for A. hidKeyboardUsage
// turns it into the full usage that PhysicalKey holds.
Hotkey key(quint16 usageId, QList<HotkeyModifier> modifiers) {
  return Hotkey{QStringLiteral("capture"), PhysicalKey{hidKeyboardUsage(usageId)}, modifiers, HotkeyScope::system};
}

// U+200E, the left-to-right mark, is invisible in text. Naming it lets the expected log lines show
// that it is there.
const QString lrm(QChar(0x200E));

TEST(DescribeHotkey, WritesTheDesktopsWordsModifiersFirstInOneOrder) {
  const struct {
    Hotkey hotkey;
    const char *text;
  } cases[] = {
      // Ctrl, Alt, Shift, Super, whatever the record's order.
      {key(0x04, {M::meta, M::alt, M::shift, M::control}), "Ctrl+Alt+Shift+Super+A"},
      {key(0x21, {M::shift, M::control}), "Ctrl+Shift+4"},
      {key(0x16, {M::control, M::shift}), "Ctrl+Shift+S"},
      // Print is a key of its own; Space, Esc, the arrows by their words.
      {key(0x46, {}), "Print"},
      {key(0x46, {M::meta}), "Super+Print"},
      {key(0x2c, {M::alt}), "Alt+Space"},
      {key(0x29, {}), "Esc"},
      {key(0x52, {M::alt}), "Alt+Up"},
      {key(0x4b, {M::control}), "Ctrl+Page Up"},
      {key(0x2a, {}), "Backspace"},
      {key(0x4c, {}), "Delete"},
      {key(0x28, {}), "Enter"},
      {key(0x38, {M::control}), "Ctrl+/"},
      // Caps Lock and Fn show nothing; no modifier list counts as empty.
      {key(0x05, {M::capsLock, M::fn}), "B"},
      {Hotkey{QStringLiteral("x"), PhysicalKey{hidKeyboardUsage(0x3e)}, std::nullopt, HotkeyScope::system}, "F5"},
      {Hotkey{QStringLiteral("x"), LogicalKey{0x7a}, QList<M>{M::control}, HotkeyScope::system}, "Ctrl+Z"},
      // A key of the keyboard page without a label in the table.
      {key(0x80, {M::control}), "Ctrl+?"},
  };
  for (const auto &c : cases) EXPECT_EQ(describeHotkey(c.hotkey), QString::fromUtf8(c.text)) << c.text;
  // The same wording is available from loose parts, without building a Hotkey record.
  EXPECT_EQ(describeKeys({M::control, M::shift}, hidKeyboardUsage(0x07)), QStringLiteral("Ctrl+Shift+D"));
  EXPECT_EQ(modifierKeyName(M::control), QStringLiteral("Ctrl"));
}

TEST(HotkeyLogText, KeepsTheMarkAndTheGlyphsOfTheLogLines) {
  // The log form differs from the displayed one in more than its glyphs: there is no plus between
  // the parts, and the key names are "PrtSc" and "Arrow Up" where people see "Print" and "Up".
  EXPECT_EQ(hotkeyLogText(key(0x04, {M::meta, M::alt, M::shift, M::control})), lrm + QStringLiteral("⌃⌥⇧⌘A"));
  EXPECT_EQ(hotkeyLogText(key(0x20, {M::control, M::shift})), lrm + QStringLiteral("⌃⇧3"));
  EXPECT_EQ(hotkeyLogText(key(0x46, {})), lrm + QStringLiteral("PrtSc"));
  EXPECT_EQ(hotkeyLogText(key(0x52, {M::alt})), lrm + QStringLiteral("⌥Arrow Up"));
}

TEST(HotkeyIdentity, UnlabelledKeysAreToldApartByTheirPhysicalKey) {
  const Hotkey volumeUp = key(0x80, {M::control});
  const Hotkey volumeDown = key(0x81, {M::control});
  // Makes sure the case is the awkward one: both keys read "Ctrl+?", so an identity built from the
  // shown text alone would treat two different keys as the same.
  ASSERT_EQ(describeHotkey(volumeUp), describeHotkey(volumeDown));
  EXPECT_NE(hotkeyIdentity(volumeUp), hotkeyIdentity(volumeDown));
  EXPECT_EQ(hotkeyIdentity(volumeUp), hotkeyIdentity(key(0x80, {M::control})));
  // Labelled keys compare by their modifiers and label: Caps Lock does not
  // tell them apart.
  EXPECT_EQ(hotkeyIdentity(key(0x21, {M::control, M::shift})),
            hotkeyIdentity(key(0x21, {M::shift, M::control, M::capsLock})));
  EXPECT_NE(hotkeyIdentity(key(0x21, {M::control, M::shift})), hotkeyIdentity(key(0x21, {M::control, M::meta})));
}

TEST(BareHotkeyKeys, ArePrintScreenAndF13ToF24) {
  // Print Screen plus the twelve codes 0x68 to 0x73 makes 13.
  EXPECT_EQ(bareHotkeyKeys().size(), 13);
  EXPECT_TRUE(isBareHotkeyKey(hidKeyboardUsage(0x46)));
  EXPECT_TRUE(isBareHotkeyKey(hidKeyboardUsage(0x68)));  // F13
  EXPECT_TRUE(isBareHotkeyKey(hidKeyboardUsage(0x73)));  // F24
  // F12 has the code right before Print Screen's 0x46, so this also checks that edge.
  EXPECT_FALSE(isBareHotkeyKey(hidKeyboardUsage(0x45)));  // F12
  EXPECT_FALSE(isBareHotkeyKey(hidKeyboardUsage(0x04)));
}

TEST(ThemeToggle, SwitchesBetweenLightAndDarkAndLeavesSystem) {
  // This test has no fixture to reset the shared settings, so it drops whatever an earlier test
  // left there.
  AppSettings::resetForTests();
  testing::await(AppSettings::instance().load(std::make_shared<MemoryPreferences>()));
  AppSettings &settings = AppSettings::instance();
  testing::await(settings.setThemeModeKey(QStringLiteral("dark")));
  testing::await(toggleThemeBrightness());
  EXPECT_EQ(settings.themeModeKey().value(), QStringLiteral("light"));
  testing::await(toggleThemeBrightness());
  EXPECT_EQ(settings.themeModeKey().value(), QStringLiteral("dark"));
  // From "system" the mode becomes explicit, opposite to what is shown.
  testing::await(settings.setThemeModeKey(QStringLiteral("system")));
  // What "system" shows depends on the machine, so the expectation is computed. It must be read
  // before the toggle: if dark is shown now, the mode has to become "light".
  const bool darkBefore = isDarkShown(QStringLiteral("system"));
  testing::await(toggleThemeBrightness());
  EXPECT_EQ(settings.themeModeKey().value(), darkBefore ? QStringLiteral("light") : QStringLiteral("dark"));
  AppSettings::resetForTests();
}

}  // namespace
}  // namespace frambo
