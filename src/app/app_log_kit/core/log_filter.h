#pragma once

#include "app/app_log_kit/core/log_entry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace frambo {

// A named filter a host application may offer beside the labels; stored by
// its id. This application offers none.
struct LogFilterPreset {
  QString id;
  std::function<bool(const LogEntry &)> accepts;
};
using LogFilterPresetPtr = std::shared_ptr<const LogFilterPreset>;
using LogFilterPresets = QList<LogFilterPresetPtr>;

// Which entries the viewer shows and exports. Immutable. The default passes
// everything. Levels and labels are sets that keep the order of their first
// appearance (the stored form writes them in that order).
class LogFilter {
 public:
  LogFilter() = default;
  LogFilter(std::optional<QStringList> labels, LogFilterPresets presets,
            std::optional<QList<AppLogLevel>> levels, QString query);

  // None means every label / every level.
  const std::optional<QStringList> &labels() const { return labels_; }
  const LogFilterPresets &presets() const { return presets_; }
  const std::optional<QList<AppLogLevel>> &levels() const { return levels_; }
  const QString &query() const { return query_; }

  // For labels and levels an engaged outer optional replaces the value, an
  // inner none included (back to every label or level): write
  // {.levels = std::optional<QList<AppLogLevel>>()} to reset. For presets
  // and query, none keeps the current value.
  struct Changes {
    std::optional<std::optional<QStringList>> labels;
    std::optional<std::optional<QList<AppLogLevel>>> levels;
    std::optional<LogFilterPresets> presets;
    std::optional<QString> query;
  };
  LogFilter copyWith(Changes changes) const;

  bool matches(const LogEntry &entry) const;
  LogEntries apply(const LogEntries &entries) const;

 private:
  std::optional<QStringList> labels_;
  LogFilterPresets presets_;
  std::optional<QList<AppLogLevel>> levels_;
  QString query_;
  QString loweredQuery_;
};

}  // namespace frambo
