#pragma once

#include "app/app_log_kit/core/log_filter.h"
#include "toolkit/prefs/preferences.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <utility>

namespace frambo {

// The viewer's filter (without its search text) and sort order, kept as one
// JSON object under "app_log_kit.filter".
class LogFilterPrefs {
 public:
  static inline const QString kKey = QStringLiteral("app_log_kit.filter");

  explicit LogFilterPrefs(std::shared_ptr<Preferences> preferences, QString key = kKey)
      : preferences_(std::move(preferences)), key_(std::move(key)) {}

  const QString &key() const { return key_; }

  // The stored filter and whether newest come first, or none when nothing
  // usable is stored. Stored preset ids pick from the offered presets.
  // Failures of the preferences store are not caught.
  QCoro::Task<std::optional<std::pair<LogFilter, bool>>> load(LogFilterPresets offered = {}) const;
  QCoro::Task<> save(const LogFilter &filter, bool newestFirst) const;

  // The stored text of a filter and sort order, and its reading.
  static QString encode(const LogFilter &filter, bool newestFirst);
  static std::optional<std::pair<LogFilter, bool>> decode(const QString &text,
                                                          const LogFilterPresets &offered);

 private:
  std::shared_ptr<Preferences> preferences_;
  QString key_;
};

}  // namespace frambo
