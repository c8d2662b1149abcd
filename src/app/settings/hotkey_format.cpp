/*
 * Turns a shortcut into three texts: the words shown to the user, the form for log lines and an
 * identity for comparing shortcuts. All of them find the key through _logicalOf, whichever way the
 * shortcut holds it. The display words put their own names before the table's label, while the log
 * text uses the label directly. The identity is built on the log text, so a change to _keyLabel or
 * hotkeyLogText also changes which shortcuts count as equal.
 */
#include "app/settings/hotkey_format.h"

#include "toolkit/keys/key_table.h"

namespace frambo {
namespace {

// A shortcut holds its key either as a logical id or as a physical usage, and each has its own
// lookup. The result is empty when the table has no such key.
std::optional<KeyTableEntry> _logicalOf(const Hotkey &hotkey) {
  if (const auto *logical = std::get_if<LogicalKey>(&hotkey.key)) return keyByLogicalId(logical->keyId);
  return keyByUsbHid(std::get<PhysicalKey>(hotkey.key).usage);
}

constexpr quint32 kSpace = hidKeyboardUsage(0x2c);
constexpr quint32 kPrintScreen = hidKeyboardUsage(0x46);

// The key table's label, which the log form has always shown.
QString _keyLabel(const Hotkey &hotkey) {
  // A key missing from the table and one with a blank label both end as "?", which hotkeyIdentity
  // relies on to notice keys without a name.
  const auto key = _logicalOf(hotkey);
  if (!key) return QStringLiteral("?");
  if (key->usbHid == kSpace) return QStringLiteral("Space");
  if (key->usbHid == kPrintScreen) return QStringLiteral("PrtSc");
  const QString label = QString::fromUtf8(key->label).trimmed();
  return label.isEmpty() ? QStringLiteral("?") : label;
}

// Where the desktops' word for a key is not the table's label.
QString _keyName(const Hotkey &hotkey) {
  if (const auto key = _logicalOf(hotkey)) {
    switch (key->usbHid) {
      case hidKeyboardUsage(0x29): return QStringLiteral("Esc");
      case hidKeyboardUsage(0x46): return QStringLiteral("Print");
      case hidKeyboardUsage(0x4f): return QStringLiteral("Right");
      case hidKeyboardUsage(0x50): return QStringLiteral("Left");
      case hidKeyboardUsage(0x51): return QStringLiteral("Down");
      case hidKeyboardUsage(0x52): return QStringLiteral("Up");
      case hidKeyboardUsage(0x65): return QStringLiteral("Menu");
      default: break;
    }
  }
  return _keyLabel(hotkey);
}

// Walking this list instead of the shortcut's own modifiers gives one text for one set, whatever
// order they were stored in.
constexpr HotkeyModifier kDisplayOrder[] = {HotkeyModifier::control, HotkeyModifier::alt, HotkeyModifier::shift,
                                            HotkeyModifier::meta};

}  // namespace

QString modifierKeyName(HotkeyModifier modifier) {
  switch (modifier) {
    case HotkeyModifier::control: return QStringLiteral("Ctrl");
    case HotkeyModifier::alt: return QStringLiteral("Alt");
    case HotkeyModifier::shift: return QStringLiteral("Shift");
    // Command is the Super key on Linux.
    case HotkeyModifier::meta: return QStringLiteral("Super");
    case HotkeyModifier::capsLock: return QStringLiteral("Caps Lock");
    case HotkeyModifier::fn: return QStringLiteral("Fn");
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn when a new modifier is not handled.
  return {};
}

QString describeHotkey(const Hotkey &hotkey) {
  QStringList parts;
  for (HotkeyModifier m : kDisplayOrder) {
    if (hotkey.hasModifier(m)) parts << modifierKeyName(m);
  }
  parts << _keyName(hotkey);
  return parts.join(QLatin1Char('+'));
}

QString describeKeys(const QList<HotkeyModifier> &modifiers, quint32 physicalUsage) {
  // The empty identifier and the scope only fill the record; describeHotkey reads neither.
  return describeHotkey(Hotkey{QString(), PhysicalKey{physicalUsage}, modifiers, HotkeyScope::inapp});
}

QString hotkeyLogText(const Hotkey &hotkey) {
  QString text(QChar(0x200E));
  if (hotkey.hasModifier(HotkeyModifier::control)) text += QChar(0x2303);
  if (hotkey.hasModifier(HotkeyModifier::alt)) text += QChar(0x2325);
  if (hotkey.hasModifier(HotkeyModifier::shift)) text += QChar(0x21E7);
  if (hotkey.hasModifier(HotkeyModifier::meta)) text += QChar(0x2318);
  return text + _keyLabel(hotkey);
}

QString hotkeyIdentity(const Hotkey &hotkey) {
  const QString text = hotkeyLogText(hotkey);
  // With a real label the text is already distinct. Two nameless keys with the same modifiers
  // would both read "?", so the key's number is added; the different tags keep a physical usage
  // and a logical id with equal numbers apart.
  if (_keyLabel(hotkey) != QStringLiteral("?")) return text;
  if (const auto *physical = std::get_if<PhysicalKey>(&hotkey.key)) {
    return text + QStringLiteral("#usage:%1").arg(physical->usage);
  }
  return text + QStringLiteral("#key:%1").arg(std::get<LogicalKey>(hotkey.key).keyId);
}

const QList<quint32> &bareHotkeyKeys() {
  // Built once, on the first call, so the returned reference stays valid. It holds thirteen keys:
  // Print Screen and the twelve usages 0x68 to 0x73.
  static const QList<quint32> keys = [] {
    QList<quint32> k{kPrintScreen};
    for (quint16 id = 0x68; id <= 0x73; ++id) k << hidKeyboardUsage(id);
    return k;
  }();
  return keys;
}

bool isBareHotkeyKey(quint32 physicalUsage) { return bareHotkeyKeys().contains(physicalUsage); }

}  // namespace frambo
