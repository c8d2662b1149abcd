/*
 * Turns wall-clock text, QDateTime values and the system clock into a signed count of microseconds
 * since the 1970 epoch, and back into text. Parsing matches one anchored pattern, lets Qt check
 * the date and the clock, works out UTC milliseconds and adds the fraction last. Formatting splits
 * the count with the floor division, so both directions agree on times before 1970.
 */
#include "app/app_log_kit/core/log_time.h"

#include <QRegularExpression>
#include <chrono>

namespace frambo {
namespace {

// Floor division, so that times before 1970 keep a positive remainder.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// parseIso reads the groups by number: 1-3 date, 4-6 clock, 7 fraction digits, 8 "Z", 9 offset
// sign, 10-11 offset hours and minutes. Another capturing group would shift them.
const QRegularExpression &isoPattern() {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?)"
      R"(\s*(?:(Z)|([+-])(\d{2})(?::?(\d{2}))?)?$)"));
  return pattern;
}

}  // namespace

LogTime LogTime::fromDateTime(const QDateTime &time, int extraMicroseconds) {
  return LogTime(time.toMSecsSinceEpoch() * 1000 + extraMicroseconds);
}

LogTime LogTime::now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return LogTime(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

QDateTime LogTime::toLocalDateTime() const {
  return QDateTime::fromMSecsSinceEpoch(floorDiv(us_, 1000), Qt::LocalTime);
}

// For us_ = -1 the floor division gives -1 ms, so the result is -1 + 1000 = 999.
int LogTime::microsecond() const { return static_cast<int>(us_ - floorDiv(us_, 1000) * 1000); }

QString LogTime::toIsoString() const {
  QString text = toLocalDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
  if (const int micro = microsecond(); micro != 0) {
    text += QStringLiteral("%1").arg(micro, 3, 10, QLatin1Char('0'));
  }
  return text;
}

std::optional<LogTime> LogTime::parseIso(QStringView text) {
  const QRegularExpressionMatch m = isoPattern().match(text);
  if (!m.hasMatch()) return std::nullopt;
  // A group that took no part yields an empty view, which toInt() turns into 0, so a bare date
  // means midnight.
  const auto number = [&](int group) { return m.capturedView(group).toInt(); };
  const QDate date(number(1), number(2), number(3));
  const int hour = number(4), minute = number(5), second = number(6);
  // QTime has no 24:00; a leap second is not representable either.
  const QTime clock(hour, minute, second);
  if (!date.isValid() || !clock.isValid()) return std::nullopt;

  // The fraction to microseconds; further digits are below our resolution.
  qint64 fractionUs = 0;
  if (const QStringView digits = m.capturedView(7); !digits.isEmpty()) {
    // "25" is padded to "250000", a quarter of a second; "1234567" is cut, not rounded, to
    // "123456".
    QString six = digits.left(6).toString();
    while (six.size() < 6) six += QLatin1Char('0');
    fractionUs = six.toLongLong();
  }

  qint64 ms = 0;
  if (m.hasCaptured(8) || m.hasCaptured(9)) {
    int offsetSeconds = 0;
    if (m.hasCaptured(9)) {
      const int hours = number(10), minutes = m.hasCaptured(11) ? number(11) : 0;
      if (minutes > 59) return std::nullopt;
      offsetSeconds = (hours * 60 + minutes) * 60;
      if (m.capturedView(9) == u"-") offsetSeconds = -offsetSeconds;
    }
    // The clock is first read as if it were UTC, then the offset is taken off: 12:00 at +02:00
    // becomes 10:00 UTC.
    ms = QDateTime(date, clock, Qt::UTC).toMSecsSinceEpoch() - offsetSeconds * qint64(1000);
  } else {
    const QDateTime local(date, clock, Qt::LocalTime);
    if (local.isValid()) {
      ms = local.toMSecsSinceEpoch();
    } else {
      // A wall-clock time skipped by a daylight-saving change: use the
      // offset in force just after the gap rather than losing the line.
      const QDateTime utc(date, clock, Qt::UTC);
      ms = utc.toMSecsSinceEpoch() - utc.toLocalTime().offsetFromUtc() * qint64(1000);
    }
  }
  return LogTime(ms * 1000 + fractionUs);
}

}  // namespace frambo
