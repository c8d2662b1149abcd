/*
 * Decides which log entries pass, by level, label, preset and search text. The constructor drops
 * repeats and lowers the query once, copyWith goes back through it, and apply runs matches over a
 * list. Level, label and query tests must all succeed; presets only widen the label choice.
 */
#include "app/app_log_kit/core/log_filter.h"

#include <algorithm>

namespace frambo {
namespace {

template <typename T>
QList<T> withoutRepeats(const QList<T> &items) {
  QList<T> out;
  for (const T &item : items) {
    if (!out.contains(item)) out.append(item);
  }
  return out;
}

LogFilterPresets presetsWithoutRepeats(const LogFilterPresets &presets) {
  LogFilterPresets out;
  for (const LogFilterPresetPtr &preset : presets) {
    // Null presets are dropped here, so matches and LogFilterPrefs::encode can dereference the
    // kept ones unchecked.
    if (!preset) continue;
    const bool seen = std::any_of(out.cbegin(), out.cend(),
                                  [&](const LogFilterPresetPtr &p) { return p->id == preset->id; });
    if (!seen) out.append(preset);
  }
  return out;
}

}  // namespace

LogFilter::LogFilter(std::optional<QStringList> labels, LogFilterPresets presets,
                     std::optional<QList<AppLogLevel>> levels, QString query)
    : presets_(presetsWithoutRepeats(presets)), query_(std::move(query)), loweredQuery_(query_.toLower()) {
  if (labels) labels_ = withoutRepeats(*labels);
  if (levels) levels_ = withoutRepeats(*levels);
}

LogFilter LogFilter::copyWith(Changes changes) const {
  return LogFilter(changes.labels ? *changes.labels : labels_,
                   changes.presets ? *changes.presets : presets_,
                   changes.levels ? *changes.levels : levels_,
                   changes.query ? *changes.query : query_);
}

bool LogFilter::matches(const LogEntry &entry) const {
  if (levels_ && !levels_->contains(entry.level())) return false;
  // An engaged but empty label list matches no label, leaving entries to the presets alone; with
  // no list, presets are not asked.
  if (labels_ && !labels_->contains(entry.label())) {
    const bool byPreset = std::any_of(presets_.cbegin(), presets_.cend(), [&](const LogFilterPresetPtr &p) {
      return p->accepts && p->accepts(entry);
    });
    if (!byPreset) return false;
  }
  if (query_.isEmpty()) return true;
  return entry.text().toLower().contains(loweredQuery_);
}

LogEntries LogFilter::apply(const LogEntries &entries) const {
  // Presets are left out of this test because without labels they have no effect.
  if (!labels_ && !levels_ && query_.isEmpty()) return entries;
  LogEntries out;
  for (const LogEntry &entry : entries) {
    if (matches(entry)) out.append(entry);
  }
  return out;
}

}  // namespace frambo
