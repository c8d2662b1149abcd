#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

namespace frambo {

// A key by its place on the keyboard: the USB HID usage, with the usage page
// in the upper 16 bits (0x00070004 is the A key).
struct PhysicalKey {
  quint32 usage = 0;
  bool operator==(const PhysicalKey &) const = default;
};

// A key by its meaning: the toolkit's logical key id (the lower-case code
// point for printable keys, such as 0x7a for Z).
struct LogicalKey {
  quint64 keyId = 0;
  bool operator==(const LogicalKey &) const = default;
};

using HotkeyKey = std::variant<PhysicalKey, LogicalKey>;

// Declared in the order of their stored names.
enum class HotkeyModifier { alt, capsLock, control, fn, meta, shift };

enum class HotkeyScope { system, inapp };

QString hotkeyModifierName(HotkeyModifier modifier);
std::optional<HotkeyModifier> hotkeyModifierFromName(QStringView name);
QString hotkeyScopeName(HotkeyScope scope);
std::optional<HotkeyScope> hotkeyScopeFromName(QStringView name);

// Whether a usage names a physical key. Wider than the toolkit's key table:
// the whole keyboard page counts, so that any key a recorder can see reads
// back.
bool isKnownPhysicalKey(quint32 usage);

// A stored shortcut that cannot be read. `code` is a stable identifier
// ("invalid_keyboard_key", "bad_field"), `message` the readable part.
class HotkeyFormatError : public std::exception {
 public:
  HotkeyFormatError(QString code, QString message);
  const char *what() const noexcept override { return text_.constData(); }
  const QString &code() const { return code_; }
  const QString &message() const { return message_; }

 private:
  QString code_;
  QString message_;
  QByteArray text_;
};

// The global-shortcut plug-in's record of one shortcut.
struct Hotkey {
  QString identifier;
  HotkeyKey key = PhysicalKey{};
  // None (no modifier list) is kept apart from an empty list: both
  // round-trip through the stored form as they were.
  std::optional<QList<HotkeyModifier>> modifiers;
  HotkeyScope scope = HotkeyScope::system;

  bool operator==(const Hotkey &) const = default;

  bool hasModifier(HotkeyModifier modifier) const;

  // {"identifier", "key": {"usageCode"|"keyId"}, "modifiers", "scope"}, in
  // that order.
  nlohmann::ordered_json toJson() const;

  // Reads the current form, or the older form when "keyCode" is a string.
  // Throws HotkeyFormatError for anything it cannot read.
  static Hotkey fromJson(const nlohmann::ordered_json &object);
};

}  // namespace frambo
