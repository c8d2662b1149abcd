/*
 * Keeps the table of known keyboard keys and converts shortcuts to and from JSON. The table is one
 * list indexed by usage, logical id and legacy name, and the lookup functions and both readers go
 * through it. HotKey::fromJson picks the legacy or the current reader by the shape of the object.
 * Each reader checks field by field and throws HotKeyFormatError at the first bad one, so a
 * half-read record never reaches the caller. Writing uses the current form only.
 */
#include "plugins/hotkey/hot_key.h"

#include "toolkit/keys/key_table.h"

#include <QHash>
#include <array>
#include <vector>

namespace frambo {

namespace {

using Json = nlohmann::ordered_json;

// A usage is this page plus a 16-bit id. isKnownPhysicalKey compares the upper half of a usage
// with it, so its own low 16 bits have to be zero.
constexpr quint32 kKeyboardPage = kHidKeyboardPage;
// Non-printable logical keys live above the Unicode range, in planes that
// keep keys that differ only by side (left and right Control) apart.
constexpr quint64 kUnprintable = 0x0100000000ULL;
constexpr quint64 kSided = 0x0200000000ULL;

// The three indexes point into `keys`, so the list must be complete before they are filled and
// must not grow afterwards. Moving the table keeps the pointers valid, since a moved vector hands
// over its buffer; a copy's indexes would still point into the original.
struct KeyTable {
  std::vector<KeyInfo> keys;
  QHash<quint32, const KeyInfo *> byUsage;
  QHash<quint64, const KeyInfo *> byLogicalId;
  QHash<QString, const KeyInfo *> byLegacyName;
};

std::vector<KeyInfo> buildKeys() {
  std::vector<KeyInfo> keys;
  const auto add = [&](const char *name, quint32 usage, quint64 keyId, const QString &label) {
    keys.push_back({QString::fromLatin1(name), usage, keyId, label});
  };
  // Letters follow each other both in the usages and in Unicode. With i = 2 this gives "keyC", id
  // 0x06, logical id 0x63 (lower-case c) and the label "C".
  for (int i = 0; i < 26; ++i) {
    const QChar upper(u'A' + i);
    keys.push_back({QStringLiteral("key") + upper, kKeyboardPage + 0x04 + i,
                    quint64(u'a' + i), QString(upper)});
  }
  for (int digit = 0; digit <= 9; ++digit) {
    // The keyboard page puts 0 after 9.
    const quint32 usage = kKeyboardPage + (digit == 0 ? 0x27 : 0x1d + digit);
    // digit1 gets id 0x1e, digit9 gets 0x26 and digit0 gets 0x27. The logical id is the
    // character's own code, 0x35 for 5.
    keys.push_back({QStringLiteral("digit%1").arg(digit), usage, quint64(u'0' + digit),
                    QString::number(digit)});
  }
  add("enter", kKeyboardPage + 0x28, kUnprintable + 0x0d, QStringLiteral("Enter"));
  add("escape", kKeyboardPage + 0x29, kUnprintable + 0x1b, QStringLiteral("Escape"));
  add("backspace", kKeyboardPage + 0x2a, kUnprintable + 0x08, QStringLiteral("Backspace"));
  add("tab", kKeyboardPage + 0x2b, kUnprintable + 0x09, QStringLiteral("Tab"));
  // Space is printable, so its logical id is the plain character code without the kUnprintable
  // plane.
  add("space", kKeyboardPage + 0x2c, 0x20, QStringLiteral(" "));
  add("minus", kKeyboardPage + 0x2d, '-', QStringLiteral("-"));
  add("equal", kKeyboardPage + 0x2e, '=', QStringLiteral("="));
  add("bracketLeft", kKeyboardPage + 0x2f, '[', QStringLiteral("["));
  add("bracketRight", kKeyboardPage + 0x30, ']', QStringLiteral("]"));
  add("backslash", kKeyboardPage + 0x31, '\\', QStringLiteral("\\"));
  add("semicolon", kKeyboardPage + 0x33, ';', QStringLiteral(";"));
  add("quote", kKeyboardPage + 0x34, '\'', QStringLiteral("'"));
  add("backquote", kKeyboardPage + 0x35, '`', QStringLiteral("`"));
  add("comma", kKeyboardPage + 0x36, ',', QStringLiteral(","));
  add("period", kKeyboardPage + 0x37, '.', QStringLiteral("."));
  add("slash", kKeyboardPage + 0x38, '/', QStringLiteral("/"));
  add("capsLock", kKeyboardPage + 0x39, kUnprintable + 0x104, QStringLiteral("Caps Lock"));
  // The function keys lie in two separate runs: F1 to F12 take 0x3a to 0x45, F13 to F24 take 0x68
  // to 0x73. The logical ids run on without a gap.
  for (int n = 1; n <= 24; ++n) {
    const quint32 usage = kKeyboardPage + (n <= 12 ? 0x3a + n - 1 : 0x68 + n - 13);
    keys.push_back({QStringLiteral("f%1").arg(n), usage, kUnprintable + 0x800 + n,
                    QStringLiteral("F%1").arg(n)});
  }
  add("printScreen", kKeyboardPage + 0x46, kUnprintable + 0x608, QStringLiteral("Print Screen"));
  add("scrollLock", kKeyboardPage + 0x47, kUnprintable + 0x10c, QStringLiteral("Scroll Lock"));
  add("pause", kKeyboardPage + 0x48, kUnprintable + 0x509, QStringLiteral("Pause"));
  add("insert", kKeyboardPage + 0x49, kUnprintable + 0x407, QStringLiteral("Insert"));
  add("home", kKeyboardPage + 0x4a, kUnprintable + 0x306, QStringLiteral("Home"));
  add("pageUp", kKeyboardPage + 0x4b, kUnprintable + 0x308, QStringLiteral("Page Up"));
  add("delete", kKeyboardPage + 0x4c, kUnprintable + 0x7f, QStringLiteral("Delete"));
  add("end", kKeyboardPage + 0x4d, kUnprintable + 0x305, QStringLiteral("End"));
  add("pageDown", kKeyboardPage + 0x4e, kUnprintable + 0x307, QStringLiteral("Page Down"));
  add("arrowRight", kKeyboardPage + 0x4f, kUnprintable + 0x303, QStringLiteral("Arrow Right"));
  add("arrowLeft", kKeyboardPage + 0x50, kUnprintable + 0x302, QStringLiteral("Arrow Left"));
  add("arrowDown", kKeyboardPage + 0x51, kUnprintable + 0x301, QStringLiteral("Arrow Down"));
  add("arrowUp", kKeyboardPage + 0x52, kUnprintable + 0x304, QStringLiteral("Arrow Up"));
  add("numLock", kKeyboardPage + 0x53, kUnprintable + 0x10a, QStringLiteral("Num Lock"));
  add("numpadDivide", kKeyboardPage + 0x54, kSided + 0x22f, QStringLiteral("Numpad Divide"));
  add("numpadMultiply", kKeyboardPage + 0x55, kSided + 0x22a, QStringLiteral("Numpad Multiply"));
  add("numpadSubtract", kKeyboardPage + 0x56, kSided + 0x22d, QStringLiteral("Numpad Subtract"));
  add("numpadAdd", kKeyboardPage + 0x57, kSided + 0x22b, QStringLiteral("Numpad Add"));
  add("numpadEnter", kKeyboardPage + 0x58, kSided + 0x20d, QStringLiteral("Numpad Enter"));
  // As in the digit row, 0 comes last: numpad1 is 0x59, numpad9 is 0x61 and numpad0 is 0x62. The
  // kSided plane keeps numpad5 (0x0200000235) apart from the digit 5 (0x35).
  for (int digit = 0; digit <= 9; ++digit) {
    const quint32 usage = kKeyboardPage + (digit == 0 ? 0x62 : 0x58 + digit);
    keys.push_back({QStringLiteral("numpad%1").arg(digit), usage, kSided + 0x230 + digit,
                    QStringLiteral("Numpad %1").arg(digit)});
  }
  add("numpadDecimal", kKeyboardPage + 0x63, kSided + 0x22e, QStringLiteral("Numpad Decimal"));
  add("contextMenu", kKeyboardPage + 0x65, kUnprintable + 0x505, QStringLiteral("Context Menu"));
  add("numpadEqual", kKeyboardPage + 0x67, kSided + 0x23d, QStringLiteral("Numpad Equal"));
  add("controlLeft", kKeyboardPage + 0xe0, kSided + 0x100, QStringLiteral("Control Left"));
  add("shiftLeft", kKeyboardPage + 0xe1, kSided + 0x102, QStringLiteral("Shift Left"));
  add("altLeft", kKeyboardPage + 0xe2, kSided + 0x104, QStringLiteral("Alt Left"));
  add("metaLeft", kKeyboardPage + 0xe3, kSided + 0x106, QStringLiteral("Meta Left"));
  add("controlRight", kKeyboardPage + 0xe4, kSided + 0x101, QStringLiteral("Control Right"));
  add("shiftRight", kKeyboardPage + 0xe5, kSided + 0x103, QStringLiteral("Shift Right"));
  add("altRight", kKeyboardPage + 0xe6, kSided + 0x105, QStringLiteral("Alt Right"));
  add("metaRight", kKeyboardPage + 0xe7, kSided + 0x107, QStringLiteral("Meta Right"));
  // Fn has no usage on the keyboard page; it sits on the reserved page 0.
  add("fn", 0x00000012, kUnprintable + 0x106, QStringLiteral("Fn"));
  return keys;
}

// Built on first use and kept until the process exits, so the pointers the lookups return can be
// held. Initialisation of a local static is thread-safe.
const KeyTable &table() {
  static const KeyTable instance = [] {
    KeyTable t;
    t.keys = buildKeys();
    // Taken by reference: the address of a loop copy would dangle after each round.
    for (const KeyInfo &key : t.keys) {
      t.byUsage.insert(key.usage, &key);
      t.byLogicalId.insert(key.keyId, &key);
      t.byLegacyName.insert(key.legacyName, &key);
    }
    return t;
  }();
  return instance;
}

// Indexed by the numeric value of HotKeyModifier and searched for the way back, so the order here
// must match the enum's. The names are also what the JSON holds, so changing one makes stored
// shortcuts unreadable.
constexpr std::array<const char *, 6> kModifierNames = {"alt",  "capsLock", "control",
                                                        "fn",   "meta",     "shift"};

// A value from outside may nest without bound, and dump recurses once per
// level; a list or an object is named rather than written out.
QString fieldText(const Json &value) {
  if (value.is_structured()) return QString::fromLatin1(value.type_name());
  // The replace handler puts a substitute character for invalid UTF-8; the default one would throw
  // the library's own exception while the error message is being made.
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Never returns; the readers rely on this and use the checked iterator straight after the call.
[[noreturn]] void badField(const QString &message) {
  throw HotKeyFormatError(QStringLiteral("bad_field"), message);
}

[[noreturn]] void invalidKey() {
  throw HotKeyFormatError(QStringLiteral("invalid_keyboard_key"),
                          QStringLiteral("Invalid keyboard key"));
}

// A missing or null field gives none, while an empty list gives a list with no entries; toJson
// keeps the two apart. Order and duplicates are kept as read.
std::optional<QList<HotKeyModifier>> readModifiers(const Json &object) {
  const auto it = object.find("modifiers");
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) badField(QStringLiteral("\"modifiers\" must be null or a list"));
  QList<HotKeyModifier> modifiers;
  for (const Json &name : *it) {
    const auto modifier =
        name.is_string() ? hotKeyModifierFromName(QString::fromStdString(name.get<std::string>()))
                         : std::nullopt;
    if (!modifier) badField(QStringLiteral("unknown modifier ") + fieldText(name));
    modifiers.append(*modifier);
  }
  return modifiers;
}

// Expects "keyCode" to be present and a string, which fromJson has checked. The result always
// holds a physical key: "keyA" becomes the keyboard page plus 0x04. Unlike in the current form,
// the identifier and the scope must both be there.
HotKey readLegacy(const Json &object) {
  HotKey record;
  const KeyInfo *info =
      keyByLegacyName(QString::fromStdString(object.at("keyCode").get<std::string>()));
  if (!info) invalidKey();
  record.key = PhysicalKey{info->usage};

  const auto identifier = object.find("identifier");
  if (identifier == object.end() || !identifier->is_string())
    badField(QStringLiteral("\"identifier\" must be a string"));
  record.identifier = QString::fromStdString(identifier->get<std::string>());

  record.modifiers = readModifiers(object);

  const auto scope = object.find("scope");
  if (scope == object.end() || !scope->is_string())
    badField(QStringLiteral("\"scope\" must be a string"));
  // The older form wrote scopes this version no longer has; they were all
  // system-wide.
  record.scope = hotKeyScopeFromName(QString::fromStdString(scope->get<std::string>()))
                     .value_or(HotKeyScope::system);
  return record;
}

// A missing or null identifier leaves the record's default in place. A missing scope does too, but
// a null scope is an error.
HotKey readCurrent(const Json &object) {
  HotKey record;
  const auto identifier = object.find("identifier");
  if (identifier != object.end() && !identifier->is_null()) {
    if (!identifier->is_string()) badField(QStringLiteral("\"identifier\" must be a string"));
    record.identifier = QString::fromStdString(identifier->get<std::string>());
  }

  const auto key = object.find("key");
  if (key == object.end() || !key->is_object()) badField(QStringLiteral("\"key\" must be an object"));
  // A value that is not a non-negative integer names no key.
  const auto number = [&key](const char *field, quint64 &out) {
    const auto it = key->find(field);
    if (it == key->end() || !it->is_number_unsigned()) return false;
    out = it->get<quint64>();
    return true;
  };
  quint64 id = 0;
  quint64 usage = 0;
  // The logical id wins when the table knows it. An unknown one, such as 1, is not an error yet:
  // the usage code is tried next.
  if (number("keyId", id) && keyByLogicalId(id)) {
    record.key = LogicalKey{id};
  } else if (number("usageCode", usage) && usage <= 0xffffffffULL &&
             isKnownPhysicalKey(quint32(usage))) {
    // The range test has to come before this cast: 0x100000012 would otherwise narrow to 0x12 and
    // be taken for Fn.
    record.key = PhysicalKey{quint32(usage)};
  } else {
    invalidKey();
  }

  record.modifiers = readModifiers(object);

  const auto scope = object.find("scope");
  if (scope != object.end()) {
    const auto named = scope->is_string()
                           ? hotKeyScopeFromName(QString::fromStdString(scope->get<std::string>()))
                           : std::nullopt;
    if (!named) badField(QStringLiteral("unknown scope ") + fieldText(*scope));
    record.scope = *named;
  }
  return record;
}

}  // namespace

QString hotKeyModifierName(HotKeyModifier modifier) {
  return QString::fromLatin1(kModifierNames[static_cast<size_t>(modifier)]);
}

// Matches the exact spelling, case included: "alt" is found, "Alt" gives none.
std::optional<HotKeyModifier> hotKeyModifierFromName(QStringView name) {
  for (size_t i = 0; i < kModifierNames.size(); ++i) {
    if (name == QLatin1String(kModifierNames[i])) return static_cast<HotKeyModifier>(i);
  }
  return std::nullopt;
}

// Whatever is not system is written as "inapp", so a further scope needs a branch here as well as
// in hotKeyScopeFromName.
QString hotKeyScopeName(HotKeyScope scope) {
  return scope == HotKeyScope::system ? QStringLiteral("system") : QStringLiteral("inapp");
}

std::optional<HotKeyScope> hotKeyScopeFromName(QStringView name) {
  if (name == u"system") return HotKeyScope::system;
  if (name == u"inapp") return HotKeyScope::inapp;
  return std::nullopt;
}

const KeyInfo *keyByUsage(quint32 usage) { return table().byUsage.value(usage, nullptr); }

const KeyInfo *keyByLogicalId(quint64 keyId) {
  return table().byLogicalId.value(keyId, nullptr);
}

const KeyInfo *keyByLegacyName(QStringView name) {
  return table().byLegacyName.value(name.toString(), nullptr);
}

// Accepts more than the table holds: id 0x32 on the keyboard page passes although keyByUsage gives
// null for it, so a valid PhysicalKey may have no KeyInfo. Fn is on another page and passes only
// through the table lookup.
bool isKnownPhysicalKey(quint32 usage) {
  if (keyByUsage(usage)) return true;
  if ((usage & 0xffff0000) != kKeyboardPage) return false;
  const quint32 id = usage & 0xffff;
  // 0x01-0x03 are error codes, 0xa5-0xaf and 0xde-0xdf are reserved.
  return (id >= 0x04 && id <= 0xa4) || (id >= 0xb0 && id <= 0xdd) || (id >= 0xe0 && id <= 0xe7);
}

// text_ is joined from the members, as the parameters have been moved from by then. Members are
// initialised in the order of their declaration, so code_ and message_ must be declared before
// text_.
HotKeyFormatError::HotKeyFormatError(QString code, QString message)
    : code_(std::move(code)),
      message_(std::move(message)),
      text_((code_ + QStringLiteral(": ") + message_).toUtf8()) {}

bool HotKey::hasModifier(HotKeyModifier modifier) const {
  return modifiers && modifiers->contains(modifier);
}

// Writes the form readCurrent takes, with either "usageCode" or "keyId" under "key". Both are
// stored as unsigned numbers, which is what the reader insists on. Absent modifiers become null,
// an empty list becomes [].
nlohmann::ordered_json HotKey::toJson() const {
  Json object = Json::object();
  object["identifier"] = identifier.toStdString();
  Json keyObject = Json::object();
  if (const auto *physical = std::get_if<PhysicalKey>(&key)) {
    keyObject["usageCode"] = physical->usage;
  } else {
    keyObject["keyId"] = std::get<LogicalKey>(key).keyId;
  }
  object["key"] = std::move(keyObject);
  if (modifiers) {
    Json names = Json::array();
    for (HotKeyModifier modifier : *modifiers) names.push_back(kModifierNames[size_t(modifier)]);
    object["modifiers"] = std::move(names);
  } else {
    object["modifiers"] = nullptr;
  }
  object["scope"] = hotKeyScopeName(scope).toStdString();
  return object;
}

HotKey HotKey::fromJson(const nlohmann::ordered_json &object) {
  if (!object.is_object()) badField(QStringLiteral("a shortcut must be an object"));
  const auto keyCode = object.find("keyCode");
  // Only a string marks the legacy form; a "keyCode" of another type is ignored and the object is
  // read as the current form.
  if (keyCode != object.end() && keyCode->is_string()) return readLegacy(object);
  return readCurrent(object);
}

}  // namespace frambo
