/*
 * Checks the hotkey key table and the JSON form of a hotkey record. The table tests look keys up
 * by legacy name, USB HID usage and logical id and expect the three to agree; the JSON tests use
 * the same codes to write records out, read them back, and read both the nested key form and the
 * older flat keyCode form. Input that cannot be read has to end in a HotkeyFormatError whose code
 * tells a bad key from a bad field. The tests share no state and need no order.
 */
#include "plugins/hotkey/hotkey.h"
#include "toolkit/keys/key_table.h"

#include <gtest/gtest.h>

namespace frambo {
namespace {

using Json = nlohmann::ordered_json;

// A usage holds the HID page in its upper 16 bits, here 7, and the key in the lower ones: keyA is
// 0x70004 and keyZ 25 further on, 0x7001d. Zero follows nine, so digit0 is 0x70027, nine past
// digit1, and numpad0 likewise comes just after numpad9.
TEST(HotkeyTable, LegacyNamesGiveTheirKeyboardUsages) {
  const struct {
    const char *name;
    quint32 usage;
    quint64 keyId;
  } cases[] = {
      {"keyA", 0x70004, 'a'},          {"keyZ", 0x7001d, 'z'},
      {"digit1", 0x7001e, '1'},        {"digit0", 0x70027, '0'},
      {"space", 0x7002c, ' '},         {"printScreen", 0x70046, 0x100000608},
      {"f12", 0x70045, 0x10000080c},   {"f13", 0x70068, 0x10000080d},
      {"f24", 0x70073, 0x100000818},   {"numpad0", 0x70062, 0x200000230},
      {"numpad9", 0x70061, 0x200000239}, {"metaRight", 0x700e7, 0x200000107},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = keyByLegacyName(QString::fromLatin1(c.name));
    // Ends the test on an unknown name, since the next lines dereference info.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->usbHid, c.usage);
    EXPECT_EQ(info->logicalId, c.keyId);
    // The way back has to reach the same name, so another entry answering for this usage or id
    // would show up here.
    EXPECT_STREQ(keyByUsbHid(c.usage)->legacyName, c.name);
    EXPECT_STREQ(keyByLogicalId(c.keyId)->legacyName, c.name);
  }
  // Names are matched by case: "keyA" is in the table, "KeyA" is not.
  EXPECT_FALSE(keyByLegacyName(u"KeyA"));
  // 0x7a is a small z, but the label shown for it is a capital.
  EXPECT_STREQ(keyByLogicalId(0x7a)->label, "Z");
}

TEST(HotkeyTable, PhysicalKeysCoverTheKeyboardPageButNotItsReservedCodes) {
  EXPECT_TRUE(isKnownPhysicalKey(0x70021));
  EXPECT_TRUE(isKnownPhysicalKey(0x70087));  // not in the table, still a keyboard key
  EXPECT_TRUE(isKnownPhysicalKey(0x00000012));  // Fn
  // The refused codes lie on the keyboard page itself: one at its low end, one in a gap, and 0xe8,
  // just past metaRight at 0xe7.
  EXPECT_FALSE(isKnownPhysicalKey(0x70001));
  EXPECT_FALSE(isKnownPhysicalKey(0x700a5));
  EXPECT_FALSE(isKnownPhysicalKey(0x700e8));
  // The low half is that of keyA, 0x04, but on page 8, so the page has to count too.
  EXPECT_FALSE(isKnownPhysicalKey(0x80004));
  EXPECT_FALSE(isKnownPhysicalKey(0));
}

TEST(HotkeyJson, RecordsRoundTripWithKeyKindAndModifierListKept) {
  // Between them the records hold both kinds of key, and modifiers that are filled, empty and
  // absent. The last one lists them out of the usual order, so sorting them on the way through
  // would break equality.
  const Hotkey records[] = {
      {QStringLiteral("capture"), PhysicalKey{0x70021},
       QList{HotkeyModifier::control, HotkeyModifier::shift}, HotkeyScope::system},
      {QStringLiteral("x"), LogicalKey{0x7a}, QList<HotkeyModifier>{}, HotkeyScope::inapp},
      {QStringLiteral(""), PhysicalKey{0x70046}, std::nullopt, HotkeyScope::system},
      {QStringLiteral("all"), PhysicalKey{0x70004},
       QList{HotkeyModifier::shift, HotkeyModifier::meta, HotkeyModifier::fn,
             HotkeyModifier::control, HotkeyModifier::capsLock, HotkeyModifier::alt},
       HotkeyScope::system},
  };
  for (const Hotkey &record : records) {
    SCOPED_TRACE(record.toJson().dump());
    EXPECT_EQ(Hotkey::fromJson(record.toJson()), record);
  }
  // The field name tells the kinds of key apart: keyId for a logical key, usageCode for a physical
  // one. An empty modifier list is written as [], while an absent one, as in the next record, is
  // written as null.
  EXPECT_EQ(records[1].toJson().dump(),
            R"({"identifier":"x","key":{"keyId":122},"modifiers":[],"scope":"inapp"})");
  EXPECT_EQ(records[2].toJson().dump(),
            R"({"identifier":"","key":{"usageCode":458822},"modifiers":null,"scope":"system"})");
}

TEST(HotkeyJson, ReadsTheCurrentFormLeniently) {
  // Optional fields may be left out; a keyId that names nothing falls back to
  // the usage code.
  const Hotkey minimal = Hotkey::fromJson(Json::parse(R"({"key":{"usageCode":458756}})"));
  // 458756 is 0x70004. A missing scope reads as system, and missing modifiers stay absent rather
  // than becoming an empty list.
  EXPECT_EQ(minimal, (Hotkey{QString(), PhysicalKey{0x70004}, std::nullopt, HotkeyScope::system}));

  const Hotkey fallback =
      Hotkey::fromJson(Json::parse(R"({"key":{"keyId":999999999999,"usageCode":458756}})"));
  EXPECT_EQ(fallback.key, HotkeyKey(PhysicalKey{0x70004}));

  // When both are given and the keyId is known, it wins: 122 is z, although the usage code is that
  // of the A key.
  const Hotkey logical =
      Hotkey::fromJson(Json::parse(R"({"key":{"keyId":122,"usageCode":458756}})"));
  EXPECT_EQ(logical.key, HotkeyKey(LogicalKey{0x7a}));
}

TEST(HotkeyJson, ReadsTheLegacyForm) {
  // The legacy name goes through the key table to a physical key: digit4 is 0x7001e + 3 = 0x70021.
  // The legacy scope "app" reads as system.
  const Hotkey record = Hotkey::fromJson(Json::parse(
      R"({"identifier":"old","keyCode":"digit4","modifiers":["meta","alt"],"scope":"app"})"));
  EXPECT_EQ(record, (Hotkey{QStringLiteral("old"), PhysicalKey{0x70021},
                            QList{HotkeyModifier::meta, HotkeyModifier::alt},
                            HotkeyScope::system}));
  const Hotkey inapp = Hotkey::fromJson(
      Json::parse(R"({"identifier":"i","keyCode":"keyQ","modifiers":null,"scope":"inapp"})"));
  EXPECT_EQ(inapp.scope, HotkeyScope::inapp);
  EXPECT_EQ(inapp.modifiers, std::nullopt);
}

TEST(HotkeyJson, RejectsWhatItCannotRead) {
  // Kept in a named string because the case table stores a bare pointer into it.
  const std::string deep = R"({"key":{"usageCode":458756},"modifiers":[)" + std::string(100'000, '[') +
                           std::string(100'000, ']') + "]}";
  // A key object without a usable code is a key error, while a key that is no object is a field
  // error. A scope may be left out of the current form but not be null; the legacy form needs both
  // identifier and scope.
  const struct {
    const char *json;
    const char *code;
  } cases[] = {
      {R"({"key":{"usageCode":1}})", "invalid_keyboard_key"},
      {R"({"key":{"usageCode":-4}})", "invalid_keyboard_key"},
      {R"({"key":{"usageCode":"458756"}})", "invalid_keyboard_key"},
      {R"({"key":{"usageCode":458756.0}})", "invalid_keyboard_key"},
      {R"({"key":{}})", "invalid_keyboard_key"},
      {R"({"key":458756})", "bad_field"},
      {R"({"identifier":"x"})", "bad_field"},
      {R"({"identifier":7,"key":{"usageCode":458756}})", "bad_field"},
      {R"({"key":{"usageCode":458756},"modifiers":["super"]})", "bad_field"},
      {R"({"key":{"usageCode":458756},"modifiers":[1]})", "bad_field"},
      {R"({"key":{"usageCode":458756},"modifiers":"shift"})", "bad_field"},
      {R"({"key":{"usageCode":458756},"scope":"global"})", "bad_field"},
      {R"({"key":{"usageCode":458756},"scope":null})", "bad_field"},
      {R"({"identifier":"a","keyCode":"hyper","scope":"system"})", "invalid_keyboard_key"},
      {R"({"keyCode":"keyA","scope":"system"})", "bad_field"},
      {R"({"identifier":"a","keyCode":"keyA"})", "bad_field"},
      {R"({"identifier":"a","keyCode":"keyA","scope":"system","modifiers":["cmd"]})",
       "bad_field"},
      {R"([1])", "bad_field"},
      // A value from outside may nest past any stack; the message names it
      // rather than writing it out.
      {deep.c_str(), "bad_field"},
  };
  for (const auto &c : cases) {
    // Cut to 80 characters, or the deeply nested case would put some 200,000 brackets into the
    // trace.
    SCOPED_TRACE(std::string(c.json).substr(0, 80));
    try {
      Hotkey::fromJson(Json::parse(c.json));
      ADD_FAILURE() << "read without error";
    } catch (const HotkeyFormatError &error) {
      EXPECT_EQ(error.code(), QString::fromLatin1(c.code));
    }
  }
}

}  // namespace
}  // namespace frambo
