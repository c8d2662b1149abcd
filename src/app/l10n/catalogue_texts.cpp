/*
 * Splits one language's UTF-8 entries at their argument slot into QString halves and fills the
 * gaps from a fallback catalogue.
 */
#include "app/l10n/catalogue_texts.h"

namespace frambo::l10n {

CatalogueTexts buildCatalogueTexts(std::span<const MessageEntry> entries,
                                   const CatalogueTexts *fallback) {
  CatalogueTexts texts;
  std::array<bool, kAppMessageCount> filled{};
  for (const MessageEntry &entry : entries) {
    const int k = keyIndex(entry.key);
    // The first non-empty entry for a key wins. An empty one leaves the key unfilled, so the
    // fallback can still supply it.
    if (k < 0 || k >= kAppMessageCount || filled[k] || entry.text.empty()) continue;
    const std::string_view text = entry.text;
    // A fixed text keeps a literal "{}". A message lacking its slot goes whole into before, so its
    // argument lands at the end.
    const auto slot = takesArgument(entry.key) ? text.find(kSlot) : std::string_view::npos;
    if (slot == std::string_view::npos) {
      texts.before[k] = QString::fromUtf8(text.data(), qsizetype(text.size()));
    } else {
      texts.before[k] = QString::fromUtf8(text.data(), qsizetype(slot));
      const auto rest = text.substr(slot + kSlot.size());
      texts.after[k] = QString::fromUtf8(rest.data(), qsizetype(rest.size()));
    }
    filled[k] = true;
  }
  if (fallback) {
    for (int k = 0; k < kAppMessageCount; ++k) {
      if (filled[k]) continue;
      texts.before[k] = fallback->before[k];
      texts.after[k] = fallback->after[k];
    }
  }
  return texts;
}

}  // namespace frambo::l10n
