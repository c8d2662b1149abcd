/*
 * Computes what the log viewer shows from the entries, the filter and the texts, without keeping
 * state. recompute() comes first: its snapshot holds the visible entries and the label counts,
 * from which the subtitle and the offered labels are derived. The labels then give the pill text,
 * and pill widths give the height of the filters row.
 */
#include "app/app_log_kit/ui/log_view_state.h"

#include <QDateTime>
#include <algorithm>

namespace frambo::log_view {

LogViewSnapshot recompute(const LogEntries &entries, const LogFilter &filter, bool newestFirst) {
  LogViewSnapshot snapshot;
  // Carries over only levels and query, so a label's count does not drop to zero because another
  // label is chosen.
  const LogFilter counting(std::nullopt, {}, filter.levels(), filter.query());
  for (const LogEntry &entry : entries) {
    auto it = snapshot.labelCounts.find(entry.label());
    if (it == snapshot.labelCounts.end()) {
      // A label is recorded even when its entry does not match. With levels {error}, a debug entry
      // "net" followed by an error "ui" gives the order net, ui and the counts 0 and 1.
      snapshot.labelOrder.append(entry.label());
      it = snapshot.labelCounts.insert(entry.label(), 0);
    }
    if (counting.matches(entry)) ++*it;
  }
  snapshot.visible = filter.apply(entries);
  if (newestFirst) std::reverse(snapshot.visible.begin(), snapshot.visible.end());
  return snapshot;
}

QString subtitle(const LogEntries &visible, bool recording, const AppLogTexts &texts) {
  const QString count = QString::number(visible.size());
  QString out = recording ? texts.entriesTitle + QStringLiteral(": ") + count
                          : texts.loggingOff + QStringLiteral(" · ") + count;
  if (visible.isEmpty()) return out;
  LogTime a = visible.first().time();
  LogTime b = visible.last().time();
  // The list may run in either direction, so the ends are put in time order. Only the first and
  // last entries are looked at.
  if (b < a) std::swap(a, b);
  const QDateTime from = a.toLocalDateTime();
  const QDateTime to = b.toLocalDateTime();
  out += QStringLiteral(" · ");
  // Dates are compared in local time. One day gives "14:05–14:20"; a range past midnight gives
  // "05.03 23:50 – 06.03 00:10".
  if (from.date() == to.date()) {
    out += from.toString(QStringLiteral("HH:mm")) + QChar(0x2013) + to.toString(QStringLiteral("HH:mm"));
  } else {
    const QString format = QStringLiteral("dd.MM HH:mm");
    out += from.toString(format) + QStringLiteral(" \u2013 ") + to.toString(format);
  }
  return out;
}

QColor levelColor(AppLogLevel level, const QColor &secondary) {
  switch (level) {
    case AppLogLevel::debug: return secondary;
    case AppLogLevel::info: return kInfoColor;
    case AppLogLevel::warning: return kWarningColor;
    case AppLogLevel::error: return kErrorColor;
  }
  return kInfoColor;
}

namespace {
// Fixes the order of titles in the pill, whatever order the set iterates in.
constexpr AppLogLevel kLevels[] = {AppLogLevel::debug, AppLogLevel::info, AppLogLevel::warning,
                                   AppLogLevel::error};
}

QString levelPillText(const LogFilter &filter, const AppLogTexts &texts) {
  if (!filter.levels()) return texts.allLevels;
  QStringList parts;
  for (AppLogLevel level : kLevels) {
    if (filter.levels()->contains(level)) parts.append(texts.levelTitle(level));
  }
  return parts.join(QStringLiteral(", "));
}

QColor levelPillColor(const LogFilter &filter, const QColor &secondary, const QColor &itemText) {
  // The empty set must be caught here, because max_element below would return an end iterator that
  // cannot be dereferenced.
  if (!filter.levels() || filter.levels()->isEmpty()) {
    QColor faded = itemText;
    faded.setAlphaF(itemText.alphaF() * 0.7f);
    return faded;
  }
  // Depends on AppLogLevel's values comparing in order of severity.
  const AppLogLevel worst = *std::max_element(filter.levels()->begin(), filter.levels()->end());
  return levelColor(worst, secondary);
}

QStringList shownLabels(const QStringList &knownLabels, const LogViewSnapshot &snapshot,
                        const LogFilter &filter) {
  // Known labels keep their given order and lead; labels found in the store follow by first
  // appearance.
  QStringList candidates = knownLabels;
  for (const QString &label : snapshot.labelOrder) {
    if (!candidates.contains(label)) candidates.append(label);
  }
  // A chosen label may be absent from the store altogether (cleared log).
  if (filter.labels()) {
    for (const QString &label : *filter.labels()) {
      if (!candidates.contains(label)) candidates.append(label);
    }
  }
  QStringList shown;
  for (const QString &label : candidates) {
    const bool chosen = filter.labels() && filter.labels()->contains(label);
    // value() gives 0 for a label with no entries, so such a label shows only while chosen, and
    // can still be unchosen.
    if (snapshot.labelCounts.value(label) > 0 || chosen) shown.append(label);
  }
  return shown;
}

QString labelPillText(const LogFilter &filter, const QStringList &shown, const AppLogTexts &texts) {
  if (!filter.labels()) return texts.allLabels;
  QStringList parts;
  // Walks the shown labels so that the names follow their order; a chosen label missing from that
  // list is left out.
  for (const QString &label : shown) {
    if (filter.labels()->contains(label)) parts.append(label);
  }
  return parts.join(QStringLiteral(", "));
}

int filterRows(const QList<int> &pillWidths, int available) {
  available = std::max(0, available);
  int rows = 0;
  int rowWidth = 0;
  for (int width : pillWidths) {
    // A pill wider than the row is clamped and so fills a row by itself. With 300 available,
    // widths 120, 100 and 90 reach 228, then 326, so the third starts row two.
    width = std::min(width, available);
    if (rows == 0 || rowWidth + 8 + width > available) {
      ++rows;
      rowWidth = width;
    } else {
      rowWidth += 8 + width;
    }
  }
  // No pills still count as one row, which keeps the height's gap term from going negative.
  return std::max(rows, 1);
}

int filtersRowHeight(const QList<int> &pillWidths, int available, int pillHeight) {
  const int rows = filterRows(pillWidths, available);
  // Gaps of 6 lie between rows, plus 12 around them: two rows of 32 give 64 + 6 + 12 = 82.
  return rows * pillHeight + (rows - 1) * 6 + 12;
}

bool isFiltered(const LogFilter &filter) {
  return filter.labels().has_value() || filter.levels().has_value() || !filter.query().isEmpty();
}

}  // namespace frambo::log_view
