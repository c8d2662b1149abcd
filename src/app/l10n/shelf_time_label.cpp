#include "app/l10n/shelf_time_label.h"

#include <QLocale>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace frambo {

namespace {

QString fromIcu(const icu::UnicodeString &text) {
  return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// The two formatters of one language, made from its own patterns for the
// skeletons; they read the wall-clock time given to them as GMT.
struct ShelfFormatters {
  QString localeName;
  std::unique_ptr<icu::SimpleDateFormat> day;
  std::unique_ptr<icu::SimpleDateFormat> time;

  explicit ShelfFormatters(const QString &name) : localeName(name) {
    const icu::Locale locale(name.toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return;
    day = make(*generator, locale, "MMMd");
    time = make(*generator, locale, "Hm");
  }

  static std::unique_ptr<icu::SimpleDateFormat> make(icu::DateTimePatternGenerator &generator,
                                                      const icu::Locale &locale, const char *skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern = generator.getBestPattern(icu::UnicodeString(skeleton, -1, US_INV), status);
    if (U_FAILURE(status)) return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return nullptr;
    // Gregorian in every language, as every other date of the program: the
    // Persian default calendar would name another month and day.
    format->adoptCalendar(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(),
                                                        icu::Locale(locale.getLanguage(), nullptr, nullptr,
                                                                    "calendar=gregorian"),
                                                        status));
    if (U_FAILURE(status)) return nullptr;
    return format;
  }
};

}  // namespace

QString shelfTimeLabel(const QDateTime &time, const QString &localeName) {
  // Made once per language: building the pattern generator loads locale data.
  static std::unique_ptr<ShelfFormatters> cached;
  if (!cached || cached->localeName != localeName) cached = std::make_unique<ShelfFormatters>(localeName);
  const QDateTime local = time.toLocalTime();
  if (!cached->day || !cached->time) {
    const QLocale locale(localeName);
    return locale.toString(local, QStringLiteral("MMM d")) + QLatin1Char(' ') +
           locale.toString(local, QStringLiteral("HH:mm"));
  }
  // Qt's idea of local time decides the wall clock; ICU only writes it out.
  const UDate wall = UDate(QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch());
  icu::UnicodeString day;
  icu::UnicodeString clock;
  cached->day->format(wall, day);
  cached->time->format(wall, clock);
  return fromIcu(day) + QLatin1Char(' ') + fromIcu(clock);
}

}  // namespace frambo
