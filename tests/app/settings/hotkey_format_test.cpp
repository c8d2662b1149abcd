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

Hotkey key(quint16 usageId, QList<HotkeyModifier> modifiers) {
  return Hotkey{QStringLiteral("capture"), PhysicalKey{hidKeyboardUsage(usageId)}, modifiers, HotkeyScope::system};
}

const QString lrm(QChar(0x200E));

TEST(DescribeHotkey, WritesTheMarkThenModifiersInFixedOrderThenTheLabel) {
  const struct {
    Hotkey hotkey;
    QString text;
  } cases[] = {
      {key(0x04, {M::meta, M::alt, M::shift, M::control}), lrm + QStringLiteral("⌃⌥⇧⌘A")},
      {key(0x21, {M::control, M::shift}), lrm + QStringLiteral("⌃⇧4")},
      {key(0x46, {}), lrm + QStringLiteral("PrtSc")},
      {key(0x2c, {M::alt}), lrm + QStringLiteral("⌥Space")},
      // Caps Lock and Fn show nothing; no modifier list counts as empty.
      {key(0x05, {M::capsLock, M::fn}), lrm + QStringLiteral("B")},
      {Hotkey{QStringLiteral("x"), PhysicalKey{hidKeyboardUsage(0x3e)}, std::nullopt, HotkeyScope::system},
       lrm + QStringLiteral("F5")},
      {Hotkey{QStringLiteral("x"), LogicalKey{0x7a}, QList<M>{M::control}, HotkeyScope::system},
       lrm + QStringLiteral("⌃Z")},
      // A key of the keyboard page without a label in the table.
      {key(0x80, {M::control}), lrm + QStringLiteral("⌃?")},
  };
  for (const auto &c : cases) EXPECT_EQ(describeHotkey(c.hotkey), c.text) << c.text.toStdString();
}

TEST(HotkeyIdentity, UnlabelledKeysAreToldApartByTheirPhysicalKey) {
  const Hotkey volumeUp = key(0x80, {M::control});
  const Hotkey volumeDown = key(0x81, {M::control});
  ASSERT_EQ(describeHotkey(volumeUp), describeHotkey(volumeDown));
  EXPECT_NE(hotkeyIdentity(volumeUp), hotkeyIdentity(volumeDown));
  EXPECT_EQ(hotkeyIdentity(volumeUp), hotkeyIdentity(key(0x80, {M::control})));
  // Labelled keys compare by their text: Caps Lock does not tell them apart.
  EXPECT_EQ(hotkeyIdentity(key(0x21, {M::control, M::shift})),
            hotkeyIdentity(key(0x21, {M::shift, M::control, M::capsLock})));
}

TEST(MenuShortcut, GivesTheKeyEquivalentOrNone) {
  const struct {
    Hotkey hotkey;
    std::optional<QString> key;
  } cases[] = {
      {key(0x21, {M::control, M::shift}), QStringLiteral("4")},
      {key(0x04, {M::control}), QStringLiteral("a")},
      {key(0x3e, {M::control}), QString(QChar(0xF708))},   // F5
      {key(0x73, {M::control}), QString(QChar(0xF71B))},   // F24
      {key(0x2c, {M::control}), QStringLiteral(" ")},
      {key(0x28, {M::control}), QString(QChar(0x0d))},
      {key(0x4c, {M::control}), QString(QChar(0xF728))},   // forward delete
      {key(0x52, {M::control}), QString(QChar(0xF700))},   // arrow up
      {key(0x4e, {M::control}), QString(QChar(0xF72D))},   // page down
      {key(0x46, {M::control}), std::nullopt},              // Print Screen
      {key(0x80, {M::control}), std::nullopt},              // no logical key
  };
  for (const auto &c : cases) {
    const auto got = menuShortcut(c.hotkey);
    ASSERT_EQ(got.has_value(), c.key.has_value()) << describeHotkey(c.hotkey).toStdString();
    if (got) EXPECT_EQ(got->key, *c.key) << describeHotkey(c.hotkey).toStdString();
  }
  EXPECT_EQ(menuShortcut(key(0x21, {M::control, M::shift}))->modifiers,
            (QStringList{QStringLiteral("control"), QStringLiteral("shift")}));
}

TEST(BareHotkeyKeys, ArePrintScreenAndF13ToF24) {
  EXPECT_EQ(bareHotkeyKeys().size(), 13);
  EXPECT_TRUE(isBareHotkeyKey(hidKeyboardUsage(0x46)));
  EXPECT_TRUE(isBareHotkeyKey(hidKeyboardUsage(0x68)));  // F13
  EXPECT_TRUE(isBareHotkeyKey(hidKeyboardUsage(0x73)));  // F24
  EXPECT_FALSE(isBareHotkeyKey(hidKeyboardUsage(0x45)));  // F12
  EXPECT_FALSE(isBareHotkeyKey(hidKeyboardUsage(0x04)));
}

TEST(ThemeToggle, SwitchesBetweenLightAndDarkAndLeavesSystem) {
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
  const bool darkBefore = isDarkShown(QStringLiteral("system"));
  testing::await(toggleThemeBrightness());
  EXPECT_EQ(settings.themeModeKey().value(), darkBefore ? QStringLiteral("light") : QStringLiteral("dark"));
  AppSettings::resetForTests();
}

}  // namespace
}  // namespace frambo
