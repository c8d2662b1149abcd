#pragma once

#include "app/app_log_kit/core/log_time.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace frambo {

// Severity, least severe first: comparisons such as "warning or above" rely
// on the order.
enum class AppLogLevel { debug, info, warning, error };

// The name written to the log file and to the stored filter.
QString appLogLevelName(AppLogLevel level);

// The level a level word names, from this and other logging vocabularies;
// unknown words are info. Never fails.
AppLogLevel parseAppLogLevel(QStringView word);

// What a LogEntry may be given besides its label, level and message.
struct LogEntryExtras {
  std::optional<QString> error = std::nullopt;  // text form of an attached error
  std::optional<QString> stack = std::nullopt;  // text form of an attached stack trace
  std::optional<LogTime> time = std::nullopt;   // now when not given
};

// One log record. Immutable; copies are cheap (the texts are shared).
class LogEntry {
 public:
  using Extras = LogEntryExtras;

  LogEntry(QString label, AppLogLevel level, QString message, Extras extras = {});

  const LogTime &time() const { return time_; }
  AppLogLevel level() const { return level_; }
  const QString &label() const { return label_; }
  const QString &message() const { return message_; }
  const std::optional<QString> &error() const { return error_; }
  const std::optional<QString> &stack() const { return stack_; }

  // The message, then the error and the stack trace on lines of their own.
  QString text() const;

  // Time, level, label and text joined by tabs, on one line without its
  // terminator.
  QString formatLine() const;

  // The entry a file line describes, or none when it has fewer than four
  // fields or its first field is no date-time.
  static std::optional<LogEntry> tryParseLine(QStringView line);

  bool operator==(const LogEntry &) const = default;

 private:
  LogTime time_;
  AppLogLevel level_;
  QString label_;
  QString message_;
  std::optional<QString> error_;
  std::optional<QString> stack_;
};

using LogEntries = QList<LogEntry>;

}  // namespace frambo
