#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <compare>
#include <optional>

namespace frambo {

// A point in time with microsecond resolution, shown in local time. QDateTime
// holds milliseconds only, so the count is kept here and the last three
// digits are added when formatting.
class LogTime {
 public:
  constexpr LogTime() = default;
  static constexpr LogTime fromMicrosecondsSinceEpoch(qint64 us) { return LogTime(us); }
  static LogTime fromDateTime(const QDateTime &time, int extraMicroseconds = 0);
  static LogTime now();

  constexpr qint64 microsecondsSinceEpoch() const { return us_; }
  // The local date and time, to the millisecond.
  QDateTime toLocalDateTime() const;
  // The microseconds past the millisecond, 0..999.
  int microsecond() const;

  // "2024-05-01T09:03:07.250" in local time, with three more digits only
  // when the microseconds past the millisecond are not zero.
  QString toIsoString() const;

  // Reads an ISO 8601 date-time: "YYYY-MM-DD", then optionally "T" (or a
  // blank) and "hh:mm[:ss[.fraction]]", then optionally "Z" or "+hh[:mm]".
  // Without a zone the time is local.
  static std::optional<LogTime> parseIso(QStringView text);

  constexpr auto operator<=>(const LogTime &) const = default;

 private:
  constexpr explicit LogTime(qint64 us) : us_(us) {}
  qint64 us_ = 0;
};

}  // namespace frambo
