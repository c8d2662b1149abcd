/*
 * Runs the portal's pure conversions on fixed tables, with no bus and no desktop session: a hotkey
 * to a trigger string, a desktop's name to the way Shift is written, a slot identifier to a
 * shortcut id, and a portal's answer to a session handle. Small tables pin exact strings, while
 * two tests walk the whole key table to check that its keyboard keys get a usable keysym name. In
 * each conversion an empty optional means that the input has no valid form. The tests share no
 * state, so their order does not matter.
 */
#include "host/platform/portal/portal_shortcuts.h"
#include "toolkit/keys/key_table.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using M = HotkeyModifier;

// The usage is the bare number within the keyboard page, such as 0x21. Modifiers may be absent or
// an empty list, which are different records but give the same trigger: 0x46 is "Print" both ways.
Hotkey physical(quint16 usage, std::optional<QList<HotkeyModifier>> modifiers) {
  return Hotkey{QStringLiteral("capture"), PhysicalKey{hidKeyboardUsage(usage)}, std::move(modifiers),
                HotkeyScope::system};
}

// The order is CTRL, ALT, SHIFT, LOGO whatever order the record lists them in. One modifier
// without a name voids the whole trigger: fn with control on 0x21 gives nothing, not "CTRL+4",
// which would be a different shortcut.
TEST(PortalShortcuts, TriggerStringsNameModifiersInOrderThenTheKeysym) {
  const struct {
    Hotkey hotkey;
    const char *trigger;  // nullptr: none
  } cases[] = {
      {physical(0x21, QList{M::control, M::shift}), "CTRL+SHIFT+4"},
      // The form's order, not the record's.
      {physical(0x21, QList{M::shift, M::control}), "CTRL+SHIFT+4"},
      {physical(0x0E, QList{M::meta, M::alt}), "ALT+LOGO+k"},
      {physical(0x27, QList{M::control, M::alt, M::shift, M::meta}), "CTRL+ALT+SHIFT+LOGO+0"},
      {physical(0x46, std::nullopt), "Print"},
      {physical(0x46, QList<M>{}), "Print"},
      {physical(0x3A, QList{M::control}), "CTRL+F1"},
      {physical(0x68, std::nullopt), "F13"},
      {physical(0x73, std::nullopt), "F24"},
      {physical(0x4B, QList{M::alt}), "ALT+Page_Up"},
      {physical(0x2C, QList{M::meta}), "LOGO+space"},
      {physical(0x2D, QList{M::control}), "CTRL+minus"},
      {physical(0x34, QList{M::control}), "CTRL+apostrophe"},
      {physical(0x5D, QList{M::control}), "CTRL+KP_5"},
      {physical(0x28, QList{M::control}), "CTRL+Return"},
      {physical(0x52, QList{M::shift, M::meta}), "SHIFT+LOGO+Up"},
      // A logical key through its physical key.
      {Hotkey{QStringLiteral("share"), LogicalKey{0x7a}, QList{M::control}, HotkeyScope::system}, "CTRL+z"},
      // Modifiers the form cannot name, and a key the keymap gives no name.
      {physical(0x21, QList{M::fn, M::control}), nullptr},
      {physical(0x21, QList{M::capsLock, M::control}), nullptr},
      {physical(0x80, QList{M::control}), nullptr},
  };
  for (const auto &c : cases) {
    const auto trigger = portalTriggerOf(c.hotkey);
    if (c.trigger == nullptr) {
      // The message is evaluated only when the expectation fails, so the optional holds a value
      // whenever it is dereferenced here.
      EXPECT_FALSE(trigger.has_value()) << c.hotkey.toJson().dump() << " gave " << trigger->toStdString();
    } else {
      // A missing trigger compares as "(none)", which fails with a readable text instead of
      // dereferencing an empty optional.
      EXPECT_EQ(trigger.value_or(QStringLiteral("(none)")).toStdString(), c.trigger) << c.hotkey.toJson().dump();
    }
  }
}

// KWin looks a key up by the symbol it gives with Shift spent on it (a
// letter keeps Shift): the form KDE's portal gets is what KWin will match.
TEST(PortalShortcuts, TheSymbolFormAsksForWhatShiftGivesAKeyThatIsNoLetter) {
  // Shift is left out where it has already chosen the symbol: control and shift on 0x21 give
  // "CTRL+dollar", since "CTRL+SHIFT+dollar" would count Shift twice. With shift alone on 0x38 no
  // modifier remains, just "question".
  const struct {
    Hotkey hotkey;
    const char *trigger;
  } cases[] = {
      {physical(0x21, QList{M::control, M::shift}), "CTRL+dollar"},
      {physical(0x1E, QList{M::shift, M::control}), "CTRL+exclam"},
      {physical(0x27, QList{M::control, M::alt, M::shift, M::meta}), "CTRL+ALT+LOGO+parenright"},
      {physical(0x22, QList{M::alt, M::shift}), "ALT+percent"},
      {physical(0x38, QList{M::shift}), "question"},
      {physical(0x2D, QList{M::control, M::shift}), "CTRL+underscore"},
      {physical(0x64, QList{M::control, M::shift}), "CTRL+greater"},
      // Without Shift, and where Shift leaves the symbol: as in the other form.
      {physical(0x21, QList{M::control}), "CTRL+4"},
      {physical(0x04, QList{M::control, M::shift}), "CTRL+SHIFT+a"},
      {physical(0x3A, QList{M::control, M::shift}), "CTRL+SHIFT+F1"},
      {physical(0x2C, QList{M::shift, M::meta}), "SHIFT+LOGO+space"},
      {physical(0x2B, QList{M::alt, M::shift}), "ALT+SHIFT+Tab"},
      {physical(0x46, QList{M::shift}), "SHIFT+Print"},
      {Hotkey{QStringLiteral("share"), LogicalKey{0x36}, QList{M::control, M::shift}, HotkeyScope::system},
       "CTRL+asciicircum"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(portalTriggerOf(c.hotkey, PortalShiftForm::symbol).value_or(QStringLiteral("(none)")).toStdString(),
              c.trigger)
        << c.hotkey.toJson().dump();
  }
  // A modifier without a name voids the trigger in this form too.
  EXPECT_FALSE(portalTriggerOf(physical(0x21, QList{M::fn, M::shift}), PortalShiftForm::symbol).has_value());
  // Every key Shift changes still gives a keysym name.
  for (const KeyTableEntry &entry : keyTable()) {
    // The upper 16 bits of a usage are its page; entries of other pages have no keysym to check.
    if ((entry.usbHid & 0xffff0000) != kHidKeyboardPage) continue;
    const Hotkey record{QStringLiteral("capture"), PhysicalKey{entry.usbHid}, QList{M::control, M::shift},
                        HotkeyScope::system};
    const auto trigger = portalTriggerOf(record, PortalShiftForm::symbol);
    ASSERT_TRUE(trigger.has_value()) << entry.name;
    // The prefix varies here, "CTRL+" for dollar but "CTRL+SHIFT+" for a, so the keysym is taken
    // from behind the last plus. A plus sign written as itself instead of by name would leave an
    // empty part and fail below.
    const QString keysym = trigger->split(u'+').last();
    EXPECT_FALSE(keysym.isEmpty()) << entry.name;
    for (const QChar c : keysym) {
      EXPECT_TRUE(c.isLetterOrNumber() || c == u'_') << entry.name << ": " << keysym.toStdString();
    }
  }
}

// The name is a colon-separated list whose entries are compared whole and without regard to case:
// "ubuntu:KDE" matches, "KDEish:GNOME" does not. An empty name gets the modifier form.
TEST(PortalShortcuts, OnlyAKdeSessionGetsTheSymbolForm) {
  const struct {
    const char *desktop;
    PortalShiftForm form;
  } cases[] = {
      {"KDE", PortalShiftForm::symbol},      {"kde", PortalShiftForm::symbol},
      {"ubuntu:KDE", PortalShiftForm::symbol}, {"GNOME", PortalShiftForm::modifier},
      {"sway", PortalShiftForm::modifier},   {"Hyprland", PortalShiftForm::modifier},
      {"", PortalShiftForm::modifier},       {"KDEish:GNOME", PortalShiftForm::modifier},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(portalShiftFormFor(QString::fromLatin1(c.desktop)), c.form) << c.desktop;
  }
}

TEST(PortalShortcuts, EveryKeyOfTheTableButFnAndTheReservedPageHasAKeysym) {
  for (const KeyTableEntry &entry : keyTable()) {
    // Control is the one modifier, so each trigger starts with the same five characters, which are
    // cut off below.
    const Hotkey record{QStringLiteral("capture"), PhysicalKey{entry.usbHid}, QList{M::control}, HotkeyScope::system};
    const auto trigger = portalTriggerOf(record);
    if ((entry.usbHid & 0xffff0000) != kHidKeyboardPage) {
      EXPECT_FALSE(trigger.has_value()) << entry.name;
      continue;
    }
    // Has to be an assertion that ends the test, because the optional is dereferenced next.
    ASSERT_TRUE(trigger.has_value()) << entry.name;
    // xkb's keysym names are letters, digits and underscores.
    const QString keysym = trigger->mid(QStringLiteral("CTRL+").size());
    EXPECT_FALSE(keysym.isEmpty()) << entry.name;
    for (const QChar c : keysym) {
      EXPECT_TRUE(c.isLetterOrNumber() || c == u'_') << entry.name << ": " << keysym.toStdString();
    }
  }
}

// Followers count from 2, the plain identifier being the first: "capture#2" becomes
// "capture-area-2", while "#1" gives nothing. A leading zero is refused as well, so "capture#02"
// is no second spelling of that id. Case matters, and "area" is a part of the id, not an
// identifier.
TEST(PortalShortcuts, SlotIdentifiersMapToTheFourIdsAndTheirNumberedFollowers) {
  const struct {
    const char *identifier;
    const char *id;  // nullptr: none
  } cases[] = {
      {"capture", "capture-area"},       {"window", "capture-window"}, {"screen", "capture-screen"},
      {"share", "capture-share"},        {"capture#2", "capture-area-2"}, {"share#12", "capture-share-12"},
      {"capture#1", nullptr},            {"capture#02", nullptr},      {"capture#", nullptr},
      {"capture#x", nullptr},            {"area", nullptr},            {"", nullptr},
      {"Capture", nullptr},
  };
  for (const auto &c : cases) {
    const auto id = portalShortcutId(QString::fromLatin1(c.identifier));
    if (c.id == nullptr) {
      EXPECT_FALSE(id.has_value()) << c.identifier << " gave " << id->toStdString();
    } else {
      EXPECT_EQ(id.value_or(QStringLiteral("(none)")).toStdString(), c.id) << c.identifier;
    }
  }
}

TEST(PortalShortcuts, SessionHandleIsReadAsAStringOrAnObjectPath) {
  const QString path = QStringLiteral("/org/freedesktop/portal/desktop/session/1_42/frambo_shortcuts_7");
  // Wraps one value as the portal's results would carry it, so the cases below differ only in the
  // value's type and text.
  const auto handle = [](QVariant value) {
    return portalSessionHandleOf({{QStringLiteral("session_handle"), std::move(value)}});
  };
  // Debian 12's portal (1.16) sends a string; the interface says an object path.
  EXPECT_EQ(handle(path), path);
  EXPECT_EQ(handle(QVariant::fromValue(QDBusObjectPath(path))), path);
  // A variant within the map's own variant has to be unwrapped before its text can be read.
  EXPECT_EQ(handle(QVariant::fromValue(QDBusVariant(path))), path);
  // The root is the one object path that may end in a slash.
  EXPECT_EQ(handle(QStringLiteral("/")), QStringLiteral("/"));
  // Text alone is not enough, it must follow D-Bus's path syntax: a leading slash, no empty
  // element, no trailing slash, and only letters, digits and underscores in an element, so a
  // hyphen fails.
  EXPECT_FALSE(handle(QString()).has_value());
  EXPECT_FALSE(handle(QStringLiteral("session_1")).has_value());
  EXPECT_FALSE(handle(QStringLiteral("/org//portal")).has_value());
  EXPECT_FALSE(handle(QStringLiteral("/org/portal/")).has_value());
  EXPECT_FALSE(handle(QStringLiteral("/org/free-desktop")).has_value());
  // QVariant would convert a number to the text "42", which is no path either.
  EXPECT_FALSE(handle(42).has_value());
  EXPECT_FALSE(portalSessionHandleOf({}).has_value());
}

}  // namespace
}  // namespace frambo
