#include "app/l10n/app_localizations.h"
#include "app/l10n/shelf_time_label.h"

#include <gtest/gtest.h>
#include <memory>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace frambo {
namespace {

// 7 March 2024, 14:05 on the local clock.
const QDateTime kAt(QDate(2024, 3, 7), QTime(14, 5), Qt::LocalTime);

// What ICU itself writes for a skeleton in a language, Gregorian, at the
// same wall-clock time.
QString icuWrites(const QString &language, const char *skeleton) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(language.toUtf8().constData());
  const std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
  icu::SimpleDateFormat format(pattern, icu::Locale((language + QStringLiteral("@calendar=gregorian")).toUtf8().constData()),
                               status);
  format.setTimeZone(*icu::TimeZone::getGMT());
  EXPECT_TRUE(U_SUCCESS(status)) << language.toStdString() << ' ' << skeleton;
  icu::UnicodeString out;
  format.format(UDate(QDateTime(kAt.date(), kAt.time(), Qt::UTC).toMSecsSinceEpoch()), out);
  std::string utf8;
  out.toUTF8String(utf8);
  return QString::fromStdString(utf8);
}

TEST(ShelfLabel, EveryLanguageWritesItsOwnDayAndTimeForms) {
  const QStringList languages = AppLocalizations::supportedLanguages();
  ASSERT_EQ(languages.size(), 11);
  for (const QString &language : languages) {
    EXPECT_EQ(shelfTimeLabel(kAt, language), icuWrites(language, "MMMd") + QLatin1Char(' ') + icuWrites(language, "Hm"))
        << language.toStdString();
  }
}

// Fixed forms of a few languages, in case ICU and the label agree on a fault.
TEST(ShelfLabel, KnownFormsOfTheDay) {
  const struct {
    const char *language;
    const char *label;
  } cases[] = {
      {"en", "Mar 7 14:05"},
      {"ru", "7 мар. 14:05"},
      {"ko", "3월 7일 14:05"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(shelfTimeLabel(kAt, QString::fromLatin1(c.language)), QString::fromUtf8(c.label)) << c.language;
  }
  // Persian counts in its own digits and in Gregorian months (Esfand would be the solar month).
  const QString persian = shelfTimeLabel(kAt, QStringLiteral("fa"));
  EXPECT_TRUE(persian.contains(QString::fromUtf8("مارس"))) << persian.toStdString();
  EXPECT_TRUE(persian.contains(QString::fromUtf8("۷"))) << persian.toStdString();
  EXPECT_FALSE(persian.contains(QLatin1Char('7'))) << persian.toStdString();
}

// A time given in another zone shows on the local clock.
TEST(ShelfLabel, TheLocalClockDecides) {
  EXPECT_EQ(shelfTimeLabel(kAt.toUTC(), QStringLiteral("en")), QStringLiteral("Mar 7 14:05"));
  EXPECT_EQ(shelfTimeLabel(kAt, QStringLiteral("ru")), shelfTimeLabel(kAt.toUTC(), QStringLiteral("ru")));
}

}  // namespace
}  // namespace frambo
