/*
 * Turns a shortcut record into its stored JSON and back, and maps modifiers and scopes to their
 * stored names. Reading starts in Hotkey::fromJson, which picks one of two readers by the type of
 * "keyCode"; both share readModifiers and report bad fields and unknown keys by throwing
 * HotkeyFormatError. Writing knows only the current form, so a record read from the older one is
 * written back in the current one.
 */
#include "plugins/hotkey/hotkey.h"

#include "toolkit/keys/key_table.h"

#include <array>

namespace frambo {

namespace {

using Json = nlohmann::ordered_json;

constexpr quint32 kKeyboardPage = kHidKeyboardPage;

// Indexed by the value of HotkeyModifier, so the order must match the enum: control has value 2
// and finds "control" here.
constexpr std::array<const char *, 6> kModifierNames = {"alt",  "capsLock", "control",
                                                        "fn",   "meta",     "shift"};

// A value from outside may nest without bound, and dump recurses once per
// level; a list or an object is named rather than written out.
QString fieldText(const Json &value) {
  if (value.is_structured()) return QString::fromLatin1(value.type_name());
  // With the replace handler, invalid UTF-8 becomes a replacement character; the default handler
  // would throw the JSON library's own error while this message is being built.
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

[[noreturn]] void badField(const QString &message) {
  throw HotkeyFormatError(QStringLiteral("bad_field"), message);
}

[[noreturn]] void invalidKey() {
  throw HotkeyFormatError(QStringLiteral("invalid_keyboard_key"),
                          QStringLiteral("Invalid keyboard key"));
}

// A missing or null list gives none, while [] gives an empty list. Order and repeats are kept as
// stored.
std::optional<QList<HotkeyModifier>> readModifiers(const Json &object) {
  const auto it = object.find("modifiers");
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) badField(QStringLiteral("\"modifiers\" must be null or a list"));
  QList<HotkeyModifier> modifiers;
  for (const Json &name : *it) {
    // The type test comes first because get would throw the library's type error on a non-string,
    // not a HotkeyFormatError.
    const auto modifier =
        name.is_string() ? hotkeyModifierFromName(QString::fromStdString(name.get<std::string>()))
                         : std::nullopt;
    if (!modifier) badField(QStringLiteral("unknown modifier ") + fieldText(name));
    modifiers.append(*modifier);
  }
  return modifiers;
}

// Relies on fromJson having found "keyCode" to be a string. Unlike the current form, this one
// requires both an identifier and a scope.
Hotkey readLegacy(const Json &object) {
  Hotkey record;
  const auto info = keyByLegacyName(QString::fromStdString(object.at("keyCode").get<std::string>()));
  if (!info) invalidKey();
  record.key = PhysicalKey{info->usbHid};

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
  record.scope = hotkeyScopeFromName(QString::fromStdString(scope->get<std::string>()))
                     .value_or(HotkeyScope::system);
  return record;
}

Hotkey readCurrent(const Json &object) {
  Hotkey record;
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
    // Parsing stores 4 as unsigned, -4 as signed and 4.0 as a float, so the last two are refused.
    if (it == key->end() || !it->is_number_unsigned()) return false;
    out = it->get<quint64>();
    return true;
  };
  quint64 id = 0;
  quint64 usage = 0;
  // The logical id wins when both are present, and an unknown one falls back to the usage. The
  // range test must precede the cast: 0x100070004 would otherwise be cut to 0x00070004 and read as
  // the A key.
  if (number("keyId", id) && keyByLogicalId(id)) {
    record.key = LogicalKey{id};
  } else if (number("usageCode", usage) && usage <= 0xffffffffULL &&
             isKnownPhysicalKey(quint32(usage))) {
    record.key = PhysicalKey{quint32(usage)};
  } else {
    invalidKey();
  }

  record.modifiers = readModifiers(object);

  const auto scope = object.find("scope");
  // A missing scope keeps the record's default, system, but an explicit null is an error here,
  // unlike for the identifier and modifiers.
  if (scope != object.end()) {
    const auto named = scope->is_string()
                           ? hotkeyScopeFromName(QString::fromStdString(scope->get<std::string>()))
                           : std::nullopt;
    if (!named) badField(QStringLiteral("unknown scope ") + fieldText(*scope));
    record.scope = *named;
  }
  return record;
}

}  // namespace

QString hotkeyModifierName(HotkeyModifier modifier) {
  return QString::fromLatin1(kModifierNames[static_cast<size_t>(modifier)]);
}

// Matching is exact and case-sensitive; the index found becomes the enum value.
std::optional<HotkeyModifier> hotkeyModifierFromName(QStringView name) {
  for (size_t i = 0; i < kModifierNames.size(); ++i) {
    if (name == QLatin1String(kModifierNames[i])) return static_cast<HotkeyModifier>(i);
  }
  return std::nullopt;
}

QString hotkeyScopeName(HotkeyScope scope) {
  return scope == HotkeyScope::system ? QStringLiteral("system") : QStringLiteral("inapp");
}

std::optional<HotkeyScope> hotkeyScopeFromName(QStringView name) {
  if (name == u"system") return HotkeyScope::system;
  if (name == u"inapp") return HotkeyScope::inapp;
  return std::nullopt;
}

// Usages outside the keyboard page count only if the key table has them. For 0x00070004 the page
// part matches and the id 0x04 opens the first range.
bool isKnownPhysicalKey(quint32 usage) {
  if (keyByUsbHid(usage)) return true;
  if ((usage & 0xffff0000) != kKeyboardPage) return false;
  const quint32 id = usage & 0xffff;
  // 0x01-0x03 are error codes, 0xa5-0xaf and 0xde-0xdf are reserved.
  return (id >= 0x04 && id <= 0xa4) || (id >= 0xb0 && id <= 0xdd) || (id >= 0xe0 && id <= 0xe7);
}

// The text is built from the members, since the parameters have been moved from; this needs text_
// declared last. Storing it keeps the pointer from what() valid while the exception lives.
HotkeyFormatError::HotkeyFormatError(QString code, QString message)
    : code_(std::move(code)),
      message_(std::move(message)),
      text_((code_ + QStringLiteral(": ") + message_).toUtf8()) {}

bool Hotkey::hasModifier(HotkeyModifier modifier) const {
  return modifiers && modifiers->contains(modifier);
}

// The ordered JSON type keeps insertion order, so the order of these assignments is the stored
// order.
nlohmann::ordered_json Hotkey::toJson() const {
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
    for (HotkeyModifier modifier : *modifiers) names.push_back(kModifierNames[size_t(modifier)]);
    object["modifiers"] = std::move(names);
  } else {
    // Written as null, which readModifiers turns back into none.
    object["modifiers"] = nullptr;
  }
  object["scope"] = hotkeyScopeName(scope).toStdString();
  return object;
}

Hotkey Hotkey::fromJson(const nlohmann::ordered_json &object) {
  if (!object.is_object()) badField(QStringLiteral("a shortcut must be an object"));
  const auto keyCode = object.find("keyCode");
  // A "keyCode" of another type does not select the older form; readCurrent ignores it.
  if (keyCode != object.end() && keyCode->is_string()) return readLegacy(object);
  return readCurrent(object);
}

}  // namespace frambo
