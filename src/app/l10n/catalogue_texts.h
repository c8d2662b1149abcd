#pragma once

// The run-time form of one language's table: every message split at its
// argument slot, ready to be joined with an argument.

#include "app/l10n/message_table.h"

#include <QString>
#include <array>
#include <span>

namespace frambo::l10n {

struct CatalogueTexts {
  std::array<QString, kAppMessageCount> before;  // the whole text of a fixed message
  std::array<QString, kAppMessageCount> after;   // empty for a fixed message
};

// A key the entries lack takes the fallback's text, so a damaged table shows
// English rather than nothing; without a fallback it stays empty.
CatalogueTexts buildCatalogueTexts(std::span<const MessageEntry> entries,
                                   const CatalogueTexts *fallback);

}  // namespace frambo::l10n
