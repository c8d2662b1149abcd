/*
 * Rewrites a desktop's text for assigned shortcuts in the program's own wording. The description
 * is cut into sequences, and each one is taken apart from its end: first the key, then the
 * modifiers before it. Words are resolved to HID usages and modifier values, which describeKeys
 * turns back into text, so spelling and modifier order match the rest of the program. Translation
 * is all or nothing per sequence: one unknown word returns that sequence unchanged while its
 * neighbours are still translated.
 */
#include "app/settings/desktop_keys_text.h"

#include "app/settings/hotkey_format.h"
#include "toolkit/keys/key_table.h"

#include <QStringList>
#include <optional>

namespace frambo {
namespace {

struct KeyWord {
  const char *word;  // lower case, without blanks or underscores
  quint16 usage;
};
// The names Qt (KDE), GTK (GNOME) and xkb give the keys that are no single
// character.
constexpr KeyWord kKeyWords[] = {
    {"print", 0x46},     {"printscreen", 0x46}, {"sysreq", 0x46},   {"esc", 0x29},     {"escape", 0x29},
    {"return", 0x28},    {"enter", 0x28},       {"tab", 0x2b},      {"backspace", 0x2a}, {"space", 0x2c},
    {"del", 0x4c},       {"delete", 0x4c},      {"ins", 0x49},      {"insert", 0x49},  {"home", 0x4a},
    {"end", 0x4d},       {"pgup", 0x4b},        {"pageup", 0x4b},   {"prior", 0x4b},   {"pgdown", 0x4e},
    {"pagedown", 0x4e},  {"next", 0x4e},        {"up", 0x52},       {"down", 0x51},    {"left", 0x50},
    {"right", 0x4f},     {"menu", 0x65},        {"pause", 0x48},    {"scrolllock", 0x47}, {"numlock", 0x53},
    {"capslock", 0x39},
};

struct Punctuation {
  char16_t plain;
  char16_t shifted;
  quint16 usage;
};
// A US layout's punctuation and digits, with what Shift gives each.
constexpr Punctuation kPunctuation[] = {
    {u'1', u'!', 0x1e}, {u'2', u'@', 0x1f}, {u'3', u'#', 0x20}, {u'4', u'$', 0x21},  {u'5', u'%', 0x22},
    {u'6', u'^', 0x23}, {u'7', u'&', 0x24}, {u'8', u'*', 0x25}, {u'9', u'(', 0x26},  {u'0', u')', 0x27},
    {u'-', u'_', 0x2d}, {u'=', u'+', 0x2e}, {u'[', u'{', 0x2f}, {u']', u'}', 0x30},  {u'\\', u'|', 0x31},
    {u';', u':', 0x33}, {u'\'', u'"', 0x34}, {u'`', u'~', 0x35}, {u',', u'<', 0x36}, {u'.', u'>', 0x37},
    {u'/', u'?', 0x38},
};

std::optional<HotkeyModifier> modifierOf(const QString &word) {
  const QString w = word.toLower();
  if (w == u"ctrl" || w == u"control" || w == u"primary") return HotkeyModifier::control;
  if (w == u"alt") return HotkeyModifier::alt;
  if (w == u"shift") return HotkeyModifier::shift;
  if (w == u"meta" || w == u"super" || w == u"logo" || w == u"win") return HotkeyModifier::meta;
  return std::nullopt;
}

struct Key {
  quint32 usage;
  bool shifted = false;  // the word is the symbol Shift gives the key
};

// Single characters are looked up as letters and then in kPunctuation, longer words as function
// keys and then in kKeyWords. A capital letter does not count as shifted: "S" and "s" give the
// same key, and Shift must be named as a modifier of its own.
std::optional<Key> keyOf(const QString &word) {
  if (word.size() == 1) {
    const char16_t c = word.at(0).toLower().unicode();
    // Letters have consecutive usages from 0x04, so 'd' gives 0x04 + 3 = 0x07.
    if (c >= u'a' && c <= u'z') return Key{hidKeyboardUsage(quint16(0x04 + (c - u'a')))};
    for (const Punctuation &p : kPunctuation) {
      if (c == p.plain) return Key{hidKeyboardUsage(p.usage)};
      if (c == p.shifted) return Key{hidKeyboardUsage(p.usage), true};
    }
    return std::nullopt;
  }
  QString w = word.toLower();
  // Brings spellings such as "Print Screen" and "Page_Up" to the blank-free form that kKeyWords
  // holds.
  w.remove(QLatin1Char(' ')).remove(QLatin1Char('_'));
  bool ok = false;
  // At most three characters keeps this to F plus two digits; a word such as "fn" fails toInt and
  // goes on to the table. The usages come in two runs: F12 is 0x3a + 11 = 0x45, while F13 starts
  // again at 0x68.
  if (w.startsWith(u'f') && w.size() <= 3) {
    const int n = w.mid(1).toInt(&ok);
    if (ok && n >= 1 && n <= 12) return Key{hidKeyboardUsage(quint16(0x3a + n - 1))};
    if (ok && n >= 13 && n <= 24) return Key{hidKeyboardUsage(quint16(0x68 + n - 13))};
  }
  for (const KeyWord &k : kKeyWords) {
    if (w == QLatin1String(k.word)) return Key{hidKeyboardUsage(k.usage)};
  }
  return std::nullopt;
}

QString sequenceText(const QString &sequence) {
  // The '+' key itself ends the text in a second '+' ("Ctrl++").
  QString rest = sequence;
  QString keyWord;
  // Must come before the search for the last '+', which would leave an empty key word here.
  // "Ctrl++" loses two characters and leaves "Ctrl"; a lone "+" loses one and leaves no modifiers.
  if (rest == u"+" || rest.endsWith(u"++")) {
    keyWord = QStringLiteral("+");
    rest.chop(rest == u"+" ? 1 : 2);
  } else {
    // Without any '+' the index is -1, so mid(0) takes the whole text as the key and no modifiers
    // remain.
    const qsizetype plus = rest.lastIndexOf(QLatin1Char('+'));
    keyWord = rest.mid(plus + 1).trimmed();
    rest = plus < 0 ? QString() : rest.left(plus);
  }
  const std::optional<Key> key = keyOf(keyWord);
  if (!key) return sequence;
  QList<HotkeyModifier> modifiers;
  if (!rest.isEmpty()) {
    for (const QString &word : rest.split(QLatin1Char('+'))) {
      const std::optional<HotkeyModifier> m = modifierOf(word.trimmed());
      if (!m) return sequence;
      modifiers << *m;
    }
  }
  // For "Ctrl+$" the key is found as 4 with shifted set, so adding Shift here gives
  // "Ctrl+Shift+4". If the desktop named Shift as well, it still appears once, because
  // describeHotkey only asks whether a modifier is present.
  if (key->shifted) modifiers << HotkeyModifier::shift;
  return describeKeys(modifiers, key->usage);
}

}  // namespace

QString desktopKeysText(const QString &description) {
  QStringList texts;
  // The separator needs its blank: a comma alone can be the key, as in "Ctrl+,". An empty
  // description has no parts and gives an empty text.
  for (const QString &sequence : description.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
    texts << sequenceText(sequence.trimmed());
  }
  return texts.join(QStringLiteral(" \u00B7 "));
}

}  // namespace frambo
