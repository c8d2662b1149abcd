#pragma once

#include "app/app_log_kit/core/log_filter.h"
#include "app/app_log_kit/ui/app_log_texts.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QStringList>

namespace frambo {

// What the viewer derives from the store's entries and its filter: the rows,
// the counts behind the label picker and the texts of the title and pills.
// Free of widgets, so the list model, the screen and the bench share it.
struct LogViewSnapshot {
  LogEntries visible;            // display order
  QHash<QString, int> labelCounts;
  QStringList labelOrder;        // labels as they first occur among the entries
};

namespace log_view {

// Counts under the filter's levels and query only, then the filter applied
// and, newest first, reversed.
LogViewSnapshot recompute(const LogEntries &entries, const LogFilter &filter, bool newestFirst);

// "Entries: 12 · 14:05–16:40" while recording, "Off · 12 · …" otherwise;
// across days "04.03 23:50 – 05.03 00:10".
QString subtitle(const LogEntries &visible, bool recording, const AppLogTexts &texts);

inline const QColor kInfoColor{0x32, 0x6A, 0xFB};
inline const QColor kWarningColor{0xE0, 0xA8, 0x00};
inline const QColor kErrorColor{0xDE, 0x3B, 0x3B};
inline const QColor kLabelPillColor{0xAB, 0x23, 0xD8};
inline const QColor kSortPillColor{0x2F, 0xA8, 0x4F};

// The level's colour; debug takes the list's secondary colour.
QColor levelColor(AppLogLevel level, const QColor &secondary);

QString levelPillText(const LogFilter &filter, const AppLogTexts &texts);
// The most severe chosen level's colour, or the item text at 70 % when every
// level (or none) is chosen.
QColor levelPillColor(const LogFilter &filter, const QColor &secondary, const QColor &itemText);

// Labels the picker offers: the known ones, then unknown ones in order of
// first appearance; of those, the ones with entries and the chosen ones.
QStringList shownLabels(const QStringList &knownLabels, const LogViewSnapshot &snapshot,
                        const LogFilter &filter);
QString labelPillText(const LogFilter &filter, const QStringList &shown, const AppLogTexts &texts);

// Rows needed for pills of these widths, laid greedily with 8 px gaps, and
// the row's height from them (12 px of margins, 6 px between rows).
int filterRows(const QList<int> &pillWidths, int available);
int filtersRowHeight(const QList<int> &pillWidths, int available, int pillHeight);

// Whether the view narrows the log: chosen labels or levels or a search
// text (presets alone do not count).
bool isFiltered(const LogFilter &filter);

}  // namespace log_view
}  // namespace frambo
