/*
 * Translates between the program's hotkeys and the strings and D-Bus values of the desktop
 * portal's shortcuts. Towards the portal, portalShortcutId names a shortcut and portalTriggerOf
 * spells its keys, resolving the key to a keyboard usage and then to a keysym name;
 * portalShiftFormFor picks how Shift is written. From the portal, portalSessionHandleOf and
 * portalShortcutsOf unpack values that may arrive in several wrappings. The D-Bus types must be
 * registered before lists of shortcuts are sent or read. Input that does not fit gives no value or
 * an empty list.
 */
#include "host/platform/portal/portal_shortcuts.h"

#include "toolkit/keys/key_table.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <mutex>

namespace frambo {
namespace {

// Pairs a shortcut's identifier in the program with the id the portal is given for it.
struct SlotId {
  const char *identifier;
  const char *id;
};
constexpr SlotId kSlotIds[] = {
    {"capture", "capture-area"},
    {"window", "capture-window"},
    {"screen", "capture-screen"},
    {"share", "capture-share"},
};

struct Keysym {
  quint16 usage;  // on the keyboard page
  const char *name;
};
// xkbcommon's names (xkbcommon-keysyms.h without XKB_KEY_) of the keys the
// key table knows that are not a letter or a digit: what a US layout gives
// each key without Shift, since the string names the key, not the symbol.
constexpr Keysym kKeysyms[] = {
    {0x28, "Return"},      {0x29, "Escape"},       {0x2A, "BackSpace"},    {0x2B, "Tab"},
    {0x2C, "space"},       {0x2D, "minus"},        {0x2E, "equal"},        {0x2F, "bracketleft"},
    {0x30, "bracketright"}, {0x31, "backslash"},   {0x33, "semicolon"},    {0x34, "apostrophe"},
    {0x35, "grave"},       {0x36, "comma"},        {0x37, "period"},       {0x38, "slash"},
    {0x39, "Caps_Lock"},   {0x46, "Print"},        {0x47, "Scroll_Lock"},  {0x48, "Pause"},
    {0x49, "Insert"},      {0x4A, "Home"},         {0x4B, "Page_Up"},      {0x4C, "Delete"},
    {0x4D, "End"},         {0x4E, "Page_Down"},    {0x4F, "Right"},        {0x50, "Left"},
    {0x51, "Down"},        {0x52, "Up"},           {0x53, "Num_Lock"},     {0x54, "KP_Divide"},
    {0x55, "KP_Multiply"}, {0x56, "KP_Subtract"},  {0x57, "KP_Add"},       {0x58, "KP_Enter"},
    {0x59, "KP_1"},        {0x5A, "KP_2"},         {0x5B, "KP_3"},         {0x5C, "KP_4"},
    {0x5D, "KP_5"},        {0x5E, "KP_6"},         {0x5F, "KP_7"},         {0x60, "KP_8"},
    {0x61, "KP_9"},        {0x62, "KP_0"},         {0x63, "KP_Decimal"},   {0x64, "less"},
    {0x65, "Menu"},        {0x67, "KP_Equal"},     {0xE0, "Control_L"},    {0xE1, "Shift_L"},
    {0xE2, "Alt_L"},       {0xE3, "Super_L"},      {0xE4, "Control_R"},    {0xE5, "Shift_R"},
    {0xE6, "Alt_R"},       {0xE7, "Super_R"},
};

// What Shift gives the digits (1 to 9, then 0) and the punctuation keys on
// a US layout.
constexpr const char *kShiftedDigits[] = {"exclam",    "at",        "numbersign", "dollar",    "percent",
                                          "asciicircum", "ampersand", "asterisk",  "parenleft", "parenright"};
constexpr Keysym kShiftedKeysyms[] = {
    {0x2D, "underscore"}, {0x2E, "plus"},  {0x2F, "braceleft"},  {0x30, "braceright"},
    {0x31, "bar"},        {0x33, "colon"}, {0x34, "quotedbl"},   {0x35, "asciitilde"},
    {0x36, "less"},       {0x37, "greater"}, {0x38, "question"}, {0x64, "greater"},
};

// The key's usage on the keyboard page; none for a key elsewhere.
std::optional<quint32> usageOf(const Hotkey &hotkey) {
  // A hotkey names its key by position or by logical id; both are looked up in the key table, so
  // the rest of the code deals with one kind of number. The upper 16 bits of a table entry are the
  // usage page, the lower 16 the key.
  const auto *physical = std::get_if<PhysicalKey>(&hotkey.key);
  const auto entry = physical ? keyByUsbHid(physical->usage) : keyByLogicalId(std::get<LogicalKey>(hotkey.key).keyId);
  if (!entry || (entry->usbHid & 0xffff0000) != kHidKeyboardPage) return std::nullopt;
  return entry->usbHid & 0xffff;
}

// The symbol that Shift makes of a key: 0x1E is index 0, "exclam", and 0x27 is index 9,
// "parenright". None for letters, function keys and others without an entry, whose Shift has to
// stay a modifier.
std::optional<QString> shiftedKeysymOf(quint32 usage) {
  if (usage >= 0x1E && usage <= 0x27) return QString::fromLatin1(kShiftedDigits[usage - 0x1E]);
  for (const Keysym &k : kShiftedKeysyms) {
    if (k.usage == usage) return QString::fromLatin1(k.name);
  }
  return std::nullopt;
}

// Runs of consecutive usages are computed and the rest looked up: 0x04 is "a", 0x1D is "z", 0x3A
// is F1, 0x45 is F12, 0x68 is F13 and 0x73 is F24.
std::optional<QString> keysymOf(quint32 usage) {
  if (usage >= 0x04 && usage <= 0x1D) return QString(QChar(u'a' + (usage - 0x04)));
  if (usage >= 0x1E && usage <= 0x26) return QString(QChar(u'1' + (usage - 0x1E)));
  // The 0 key follows 9 in the usages, so counting on from '1' would give ':' here.
  if (usage == 0x27) return QStringLiteral("0");
  if (usage >= 0x3A && usage <= 0x45) return QStringLiteral("F%1").arg(usage - 0x3A + 1);
  if (usage >= 0x68 && usage <= 0x73) return QStringLiteral("F%1").arg(usage - 0x68 + 13);
  for (const Keysym &k : kKeysyms) {
    if (k.usage == usage) return QString::fromLatin1(k.name);
  }
  return std::nullopt;
}

// D-Bus's rule: "/" or "/"-separated non-empty elements of [A-Za-z0-9_].
bool isObjectPath(const QString &path) {
  if (path == QLatin1String("/")) return true;
  if (!path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('/'))) return false;
  // Starts as a null character, so the leading slash passes, while a slash right after another one
  // is refused as an empty element.
  QChar previous;
  for (const QChar c : path) {
    const bool element = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    if (!element && (c != u'/' || previous == u'/')) return false;
    previous = c;
  }
  return true;
}

}  // namespace

// Writes the structure (sa{sv}). The order of the fields is the wire format and must match the
// reading operator below.
QDBusArgument &operator<<(QDBusArgument &out, const PortalShortcut &shortcut) {
  out.beginStructure();
  out << shortcut.id << shortcut.options;
  out.endStructure();
  return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, PortalShortcut &shortcut) {
  in.beginStructure();
  in >> shortcut.id >> shortcut.options;
  in.endStructure();
  return in;
}

// Qt can carry these types over D-Bus only once they are registered. May be called repeatedly and
// from several threads; the work is done once.
void registerPortalShortcutTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
  });
}

// Maps "window" to "capture-window" and "window#3" to "capture-window-3". An unknown name or a
// malformed number gives none.
std::optional<QString> portalShortcutId(const QString &identifier) {
  const qsizetype hash = identifier.indexOf(QLatin1Char('#'));
  const QStringView base = hash < 0 ? QStringView(identifier) : QStringView(identifier).left(hash);
  QString number;
  if (hash >= 0) {
    bool ok = false;
    // The number is written out again below and compared with the text, so that only one spelling
    // of each is accepted: "#02" and "#+2" are refused though they parse as 2, and "#1" is too
    // low.
    const int n = QStringView(identifier).mid(hash + 1).toInt(&ok);
    // The stored lists number their further shortcuts from 2.
    if (!ok || n < 2 || QString::number(n) != QStringView(identifier).mid(hash + 1)) return std::nullopt;
    number = QLatin1Char('-') + QString::number(n);
  }
  for (const SlotId &slot : kSlotIds) {
    if (base == QLatin1String(slot.identifier)) return QString::fromLatin1(slot.id) + number;
  }
  return std::nullopt;
}

// The desktop's name may be a colon-separated list, so each element is compared whole and without
// regard to case: "ubuntu:GNOME" gives the modifier form, "KDE" the symbol form.
PortalShiftForm portalShiftFormFor(const QString &currentDesktop) {
  for (const QString &name : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    if (name.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0) return PortalShiftForm::symbol;
  }
  return PortalShiftForm::modifier;
}

// Ctrl+Shift+1 becomes "CTRL+SHIFT+1" in the modifier form and "CTRL+exclam" in the symbol form.
// The modifiers come in a fixed order with the key last.
std::optional<QString> portalTriggerOf(const Hotkey &hotkey, PortalShiftForm form) {
  const auto usage = usageOf(hotkey);
  auto key = usage ? keysymOf(*usage) : std::nullopt;
  if (!key) return std::nullopt;
  // The trigger has no name for these two. Leaving them out would describe a different
  // combination, so there is no trigger at all.
  if (hotkey.hasModifier(HotkeyModifier::fn) || hotkey.hasModifier(HotkeyModifier::capsLock)) return std::nullopt;
  bool shift = hotkey.hasModifier(HotkeyModifier::shift);
  if (shift && form == PortalShiftForm::symbol) {
    // Shift is dropped only when the symbol already expresses it. Shift+A has no entry and stays
    // "SHIFT+a" in both forms.
    if (auto shifted = shiftedKeysymOf(*usage)) {
      key = std::move(shifted);
      shift = false;
    }
  }
  QStringList parts;
  const std::pair<HotkeyModifier, const char *> names[] = {
      {HotkeyModifier::control, "CTRL"}, {HotkeyModifier::alt, "ALT"},
      {HotkeyModifier::shift, "SHIFT"},  {HotkeyModifier::meta, "LOGO"}};
  for (const auto &[modifier, name] : names) {
    // Shift is taken from the local flag, which may have been cleared above; the others come
    // straight from the hotkey.
    if (modifier == HotkeyModifier::shift ? shift : hotkey.hasModifier(modifier)) parts << QString::fromLatin1(name);
  }
  parts << *key;
  return parts.join(QLatin1Char('+'));
}

std::optional<QString> portalSessionHandleOf(const QVariantMap &results) {
  QVariant value = results.value(QStringLiteral("session_handle"));
  // Takes off one layer of D-Bus variant, so that the type tests below see the value itself.
  if (value.metaType() == QMetaType::fromType<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  QString path;
  // The handle is accepted as an object path or as a plain string. Any other type leaves the path
  // empty, which the check below refuses.
  if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
    path = value.value<QDBusObjectPath>().path();
  } else if (value.metaType() == QMetaType::fromType<QString>()) {
    path = value.toString();
  }
  // A string that is no object path would fail every later call.
  if (!isObjectPath(path)) return std::nullopt;
  return path;
}

// The list may come already converted or still as a raw D-Bus argument. An empty result can
// therefore mean no shortcuts as well as a value of another type.
PortalShortcuts portalShortcutsOf(const QVariant &value) {
  PortalShortcuts shortcuts;
  if (value.metaType() == QMetaType::fromType<PortalShortcuts>()) return value.value<PortalShortcuts>();
  if (value.metaType() != QMetaType::fromType<QDBusArgument>()) return shortcuts;
  const QDBusArgument argument = value.value<QDBusArgument>();
  // The signature is compared before reading, because the extraction takes the fields as given and
  // is only meaningful on an array of exactly this structure.
  if (argument.currentSignature() != QLatin1String("a(sa{sv})")) return shortcuts;
  argument >> shortcuts;
  return shortcuts;
}

}  // namespace frambo
