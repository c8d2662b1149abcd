#include "app/settings/hotkey_format.h"

#include "toolkit/keys/key_table.h"

namespace frambo {
namespace {

std::optional<KeyTableEntry> _logicalOf(const Hotkey &hotkey) {
  if (const auto *logical = std::get_if<LogicalKey>(&hotkey.key)) return keyByLogicalId(logical->keyId);
  return keyByUsbHid(std::get<PhysicalKey>(hotkey.key).usage);
}

constexpr quint32 kSpace = hidKeyboardUsage(0x2c);
constexpr quint32 kPrintScreen = hidKeyboardUsage(0x46);

QString _keyLabel(const Hotkey &hotkey) {
  const auto key = _logicalOf(hotkey);
  if (!key) return QStringLiteral("?");
  if (key->usbHid == kSpace) return QStringLiteral("Space");
  if (key->usbHid == kPrintScreen) return QStringLiteral("PrtSc");
  const QString label = QString::fromUtf8(key->label).trimmed();
  return label.isEmpty() ? QStringLiteral("?") : label;
}

std::optional<QString> _keyEquivalent(const KeyTableEntry &key) {
  const quint32 usage = key.usbHid;
  switch (usage & 0xffff) {
    case 0x2c: return QStringLiteral(" ");
    case 0x28: return QString(QChar(0x0d));
    case 0x2b: return QString(QChar(0x09));
    case 0x29: return QString(QChar(0x1b));
    case 0x2a: return QString(QChar(0x08));
    case 0x4c: return QString(QChar(0xF728));
    case 0x52: return QString(QChar(0xF700));
    case 0x51: return QString(QChar(0xF701));
    case 0x50: return QString(QChar(0xF702));
    case 0x4f: return QString(QChar(0xF703));
    case 0x4a: return QString(QChar(0xF729));
    case 0x4d: return QString(QChar(0xF72B));
    case 0x4b: return QString(QChar(0xF72C));
    case 0x4e: return QString(QChar(0xF72D));
    default: break;
  }
  if ((usage & 0xffff0000) == kHidKeyboardPage) {
    const quint32 id = usage & 0xffff;
    if (id >= 0x3a && id <= 0x45) return QString(QChar(0xF704 + (id - 0x3a)));
    if (id >= 0x68 && id <= 0x73) return QString(QChar(0xF704 + 12 + (id - 0x68)));
  }
  QString label = QString::fromUtf8(key.label);
  label.remove(QLatin1Char(' '));
  if (label.size() == 1) return label.toLower();
  return std::nullopt;
}

}  // namespace

QString describeHotkey(const Hotkey &hotkey) {
  QString text(QChar(0x200E));
  if (hotkey.hasModifier(HotkeyModifier::control)) text += QChar(0x2303);
  if (hotkey.hasModifier(HotkeyModifier::alt)) text += QChar(0x2325);
  if (hotkey.hasModifier(HotkeyModifier::shift)) text += QChar(0x21E7);
  if (hotkey.hasModifier(HotkeyModifier::meta)) text += QChar(0x2318);
  return text + _keyLabel(hotkey);
}

QString hotkeyIdentity(const Hotkey &hotkey) {
  const QString text = describeHotkey(hotkey);
  if (_keyLabel(hotkey) != QStringLiteral("?")) return text;
  if (const auto *physical = std::get_if<PhysicalKey>(&hotkey.key)) {
    return text + QStringLiteral("#usage:%1").arg(physical->usage);
  }
  return text + QStringLiteral("#key:%1").arg(std::get<LogicalKey>(hotkey.key).keyId);
}

std::optional<MenuShortcut> menuShortcut(const Hotkey &hotkey) {
  const auto key = _logicalOf(hotkey);
  if (!key) return std::nullopt;
  const auto equivalent = _keyEquivalent(*key);
  if (!equivalent) return std::nullopt;
  MenuShortcut out{*equivalent, {}};
  for (HotkeyModifier m : hotkey.modifiers.value_or(QList<HotkeyModifier>{})) out.modifiers << hotkeyModifierName(m);
  return out;
}

const QList<quint32> &bareHotkeyKeys() {
  static const QList<quint32> keys = [] {
    QList<quint32> k{kPrintScreen};
    for (quint16 id = 0x68; id <= 0x73; ++id) k << hidKeyboardUsage(id);
    return k;
  }();
  return keys;
}

bool isBareHotkeyKey(quint32 physicalUsage) { return bareHotkeyKeys().contains(physicalUsage); }

}  // namespace frambo
