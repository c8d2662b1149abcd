#pragma once

// The tables that the language files fill in, and the checks that every table
// passes at compile time: a message missing, given twice, with a misplaced
// argument slot, with a control character, or breaking a text that must be the
// same in every language stops the build at that language's file.

#include "app/l10n/app_message_keys.h"

#include <array>
#include <string_view>
#include <utility>

namespace frambo::l10n {

// One message of one language, UTF-8. A message with an argument writes
// "{}" where the argument is inserted.
struct MessageEntry {
  AppMessage key;
  std::string_view text;
};

using MessageTable = std::array<MessageEntry, kAppMessageCount>;

inline constexpr std::string_view kSlot = "{}";

// Texts that are the same in all eleven languages.
struct SharedText {
  AppMessage key;
  std::string_view text;
};
inline constexpr std::array<SharedText, 13> kSharedTexts = {{
    {AppMessage::appTitle, "Frambo"},
    {AppMessage::betaLabel, "Beta"},
    {AppMessage::languageAr, "العربية"},
    {AppMessage::languageEl, "Ελληνικά"},
    {AppMessage::languageEnglish, "English"},
    {AppMessage::languageFa, "فارسی"},
    {AppMessage::languageHe, "עברית"},
    {AppMessage::languageHy, "Հայերեն"},
    {AppMessage::languageKa, "ქართული"},
    {AppMessage::languageKk, "Қазақша"},
    {AppMessage::languageKo, "한국어"},
    {AppMessage::languageRussian, "Русский"},
    {AppMessage::languageTh, "ไทย"},
}};

// Keys that give the same text as another key within every language.
inline constexpr std::array<std::pair<AppMessage, AppMessage>, 5> kEqualKeys = {{
    {AppMessage::tabAbout, AppMessage::sectionAbout},
    {AppMessage::trayCaptureArea, AppMessage::hotkeyCaptureLabel},
    {AppMessage::trayCaptureWindow, AppMessage::hotkeyWindowLabel},
    {AppMessage::trayCaptureScreen, AppMessage::hotkeyScreenLabel},
    {AppMessage::actionClose, AppMessage::cancel},
}};

inline constexpr int kNoFault = -1;

constexpr int keyIndex(AppMessage key) { return static_cast<int>(key); }

constexpr std::string_view textOf(const MessageTable &table, AppMessage key) {
  for (const MessageEntry &entry : table) {
    if (entry.key == key) return entry.text;
  }
  return {};
}

// The first key that is absent, else the first given more than once. A
// deleted line leaves the last element value-initialised, which repeats the
// first key, so absence is looked for first to name the deleted one.
constexpr int occurrences(const MessageTable &table, int k) {
  int seen = 0;
  for (const MessageEntry &entry : table) {
    if (keyIndex(entry.key) == k) ++seen;
  }
  return seen;
}

constexpr int missingOrRepeatedKey(const MessageTable &table) {
  for (int k = 0; k < kAppMessageCount; ++k) {
    if (occurrences(table, k) == 0) return k;
  }
  for (int k = 0; k < kAppMessageCount; ++k) {
    if (occurrences(table, k) > 1) return k;
  }
  return kNoFault;
}

constexpr int emptyText(const MessageTable &table) {
  for (const MessageEntry &entry : table) {
    if (entry.text.empty()) return keyIndex(entry.key);
  }
  return kNoFault;
}

constexpr int slotCount(std::string_view text) {
  int count = 0;
  for (auto at = text.find(kSlot); at != std::string_view::npos; at = text.find(kSlot, at + kSlot.size())) {
    ++count;
  }
  return count;
}

// A fixed text has no slot, a message with an argument exactly one.
constexpr int misplacedSlot(const MessageTable &table) {
  for (const MessageEntry &entry : table) {
    if (slotCount(entry.text) != (takesArgument(entry.key) ? 1 : 0)) return keyIndex(entry.key);
  }
  return kNoFault;
}

// C0 controls, DEL and C1 controls (U+0080..U+009F, UTF-8 C2 80..C2 9F). The
// NUL of aboutAppSubtitle is its argument, never part of a table.
constexpr bool hasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

constexpr int controlCharacter(const MessageTable &table) {
  for (const MessageEntry &entry : table) {
    if (hasControlCharacter(entry.text)) return keyIndex(entry.key);
  }
  return kNoFault;
}

// The first key whose text breaks a required equality.
constexpr int brokenEquality(const MessageTable &table) {
  for (const SharedText &shared : kSharedTexts) {
    if (textOf(table, shared.key) != shared.text) return keyIndex(shared.key);
  }
  for (const auto &[key, same] : kEqualKeys) {
    if (textOf(table, key) != textOf(table, same)) return keyIndex(key);
  }
  return kNoFault;
}

// The compiler's note "the comparison reduces to (N == -1)" names the key
// index N; appMessageName(N) gives its name.
#define FRAMBO_CHECK_MESSAGE_TABLE(table)                                                         \
  static_assert(::frambo::l10n::missingOrRepeatedKey(table) == ::frambo::l10n::kNoFault,         \
                "a message is missing or given twice");                                          \
  static_assert(::frambo::l10n::emptyText(table) == ::frambo::l10n::kNoFault, "a text is empty"); \
  static_assert(::frambo::l10n::misplacedSlot(table) == ::frambo::l10n::kNoFault,                \
                "a fixed text has a {} slot, or a message with an argument has not exactly one"); \
  static_assert(::frambo::l10n::controlCharacter(table) == ::frambo::l10n::kNoFault,             \
                "a text holds a control character");                                             \
  static_assert(::frambo::l10n::brokenEquality(table) == ::frambo::l10n::kNoFault,               \
                "a text that must equal another (or be the same in every language) differs")

// One table per language, in the order of the supported list.
const MessageTable &messagesAr();
const MessageTable &messagesEl();
const MessageTable &messagesEn();
const MessageTable &messagesFa();
const MessageTable &messagesHe();
const MessageTable &messagesHy();
const MessageTable &messagesKa();
const MessageTable &messagesKk();
const MessageTable &messagesKo();
const MessageTable &messagesRu();
const MessageTable &messagesTh();

}  // namespace frambo::l10n
