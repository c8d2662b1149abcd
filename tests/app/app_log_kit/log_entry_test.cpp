/*
 * Pins down the text form of a log entry, because files written by one run are read by the next.
 * An entry becomes one line of time, level, label and message separated by tabs; the tests send
 * entries through formatLine() and back through tryParseLine(), or feed in handwritten lines. The
 * time has to survive to the microsecond and the message with its line breaks. Reading is lenient
 * about level words and older escapes, but strict about the time and the number of fields.
 */
#include "app/app_log_kit/core/log_entry.h"

#include <gtest/gtest.h>

namespace frambo {
namespace {

// Builds the time in the local zone, which is how text without a zone is read back. The argument
// us adds the microseconds below the millisecond, so ms 123 and us 456 give .123456.
LogTime localTime(int y, int mo, int d, int h, int mi, int s, int ms, int us = 0) {
  return LogTime::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime), us);
}

// A fixed time without microseconds, so whole lines can be compared and end their time in .123.
const LogTime kTime = localTime(2024, 3, 5, 7, 8, 9, 123);

// The microseconds are padded to three digits: 7 is written as .123007, since .1237 would read
// back as 700 microseconds. With 0 they are left out altogether.
TEST(LogTimeTest, WritesMicrosecondsOnlyWhenPresentAndReadsThemBack) {
  struct Case {
    int micro;
    const char *text;
  } cases[] = {{0, "2024-03-05T07:08:09.123"}, {456, "2024-03-05T07:08:09.123456"}, {7, "2024-03-05T07:08:09.123007"}};
  for (const Case &c : cases) {
    const LogTime time = localTime(2024, 3, 5, 7, 8, 9, 123, c.micro);
    EXPECT_EQ(time.toIsoString(), QString::fromLatin1(c.text));
    EXPECT_EQ(LogTime::parseIso(QString::fromLatin1(c.text)), time) << c.text;
  }
}

TEST(LogTimeTest, HonoursAZoneAndRejectsWhatIsNoDateTime) {
  // The fraction .1234 is 123 ms and 400 microseconds. The other two texts name the same instant:
  // 09:08 at +02:00 and 04:38 at -02:30 are both 07:08 UTC. The last one also shows that an offset
  // may come without its colon.
  const LogTime utc = LogTime::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 123), Qt::UTC), 400);
  EXPECT_EQ(LogTime::parseIso(u"2024-03-05T07:08:09.1234Z"), utc);
  EXPECT_EQ(LogTime::parseIso(u"2024-03-05T09:08:09.1234+02:00"), utc);
  EXPECT_EQ(LogTime::parseIso(u"2024-03-05T04:38:09.1234-0230"), utc);
  // Out-of-range months and hours are refused and not rolled over, and so are a zone given as a
  // word and a year of two digits.
  for (const char *bad : {"", "yesterday", "2024-13-05T07:08:09", "2024-03-05T25:00:00", "2024-03-05T07:08:09.5 UTC",
                          "24-03-05T07:08:09"}) {
    EXPECT_FALSE(LogTime::parseIso(QString::fromLatin1(bad))) << bad;
  }
}

TEST(LogTimeTest, KeepsMicrosecondOrderWithinOneMillisecond) {
  // Two readings of the clock within one millisecond still sort correctly
  // after a trip through the file form.
  LogTime first = LogTime::now(), second = first;
  // Two readings can be equal, so the clock is read until it moves on. The limit keeps a clock
  // that stands still from hanging the test; the assertion below then fails.
  for (int i = 0; i < 1000000 && second == first; ++i) second = LogTime::now();
  ASSERT_LT(first, second);
  // One microsecond apart, the two times would mostly share their text if only milliseconds were
  // written.
  const LogTime later = LogTime::fromMicrosecondsSinceEpoch(first.microsecondsSinceEpoch() + 1);
  EXPECT_NE(first.toIsoString(), later.toIsoString());
  EXPECT_LT(*LogTime::parseIso(first.toIsoString()), *LogTime::parseIso(later.toIsoString()));
  EXPECT_EQ(LogTime::parseIso(second.toIsoString()), second);
}

TEST(LogEntryTest, EntryWithoutTimeIsStampedNow) {
  const LogTime before = LogTime::now();
  const LogEntry entry(QStringLiteral("app"), AppLogLevel::info, QStringLiteral("x"));
  const LogTime after = LogTime::now();
  // Equality is allowed on both sides, because the clock need not advance between the readings.
  EXPECT_LE(before, entry.time());
  EXPECT_LE(entry.time(), after);
  EXPECT_EQ(LogEntry(QStringLiteral("app"), AppLogLevel::info, QStringLiteral("x"), {.time = kTime}).time(), kTime);
}

TEST(LogEntryTest, FormatsFourTabSeparatedFields) {
  const LogEntry entry(QStringLiteral("capture"), AppLogLevel::warning, QStringLiteral("[capture] failed"),
                       {.time = kTime});
  EXPECT_EQ(entry.formatLine(), QStringLiteral("2024-03-05T07:08:09.123\twarning\tcapture\t[capture] failed"));
}

// A break is written in escaped form and a real backslash is doubled, which is how a literal
// backslash-n is told apart from a line break. Carriage returns are the one loss: \r\n comes back
// as a plain \n, and a lone \r at the end disappears.
TEST(LogEntryTest, MessagesSurviveTheFileLine) {
  struct Case {
    QString message;
    QString readBack;
  } cases[] = {
      {QStringLiteral("two\nlines"), QStringLiteral("two\nlines")},
      {QStringLiteral("a literal \\n stays"), QStringLiteral("a literal \\n stays")},
      {QStringLiteral("C:\\new\\dir\\"), QStringLiteral("C:\\new\\dir\\")},
      {QStringLiteral("carriage\r\nreturn\r"), QStringLiteral("carriage\nreturn")},
      {QStringLiteral("tabs\tinside\tthe text"), QStringLiteral("tabs\tinside\tthe text")},
      {QStringLiteral("ends in a tab\t"), QStringLiteral("ends in a tab\t")},
      {QString(), QString()},
  };
  for (const Case &c : cases) {
    const LogEntry entry(QStringLiteral("share"), AppLogLevel::debug, c.message, {.time = kTime});
    const QString line = entry.formatLine();
    // A raw line break here would split one entry into two lines of the file.
    EXPECT_FALSE(line.contains(u'\n')) << line.toStdString();
    EXPECT_FALSE(line.contains(u'\r')) << line.toStdString();
    const std::optional<LogEntry> back = LogEntry::tryParseLine(line);
    ASSERT_TRUE(back) << line.toStdString();
    EXPECT_EQ(back->message(), c.readBack) << line.toStdString();
    EXPECT_EQ(back->label(), QStringLiteral("share"));
    EXPECT_EQ(back->level(), AppLogLevel::debug);
    EXPECT_EQ(back->time(), kTime);
  }
}

TEST(LogEntryTest, ReadsLinesWrittenBeforeBackslashesWereDoubled) {
  // Older files hold single backslashes: backslash-n was a line break and
  // any other backslash stood for itself.
  const auto message = [](const char *field) {
    return LogEntry::tryParseLine(QStringLiteral("2024-03-05T07:08:09.123\tinfo\tapp\t") + QString::fromLatin1(field))
        ->message();
  };
  EXPECT_EQ(message("one\\ntwo"), QStringLiteral("one\ntwo"));
  // Neither \p nor \f is an escape, so the backslash and its letter both stay. A backslash with
  // nothing after it stays as well.
  EXPECT_EQ(message("C:\\path\\file"), QStringLiteral("C:\\path\\file"));
  EXPECT_EQ(message("trailing\\"), QStringLiteral("trailing\\"));
}

TEST(LogEntryTest, ErrorAndStackBecomePartOfTheMessage) {
  const LogEntry entry(QStringLiteral("toolkit"), AppLogLevel::error, QStringLiteral("failed"),
                       {.error = QStringLiteral("the error"), .stack = QStringLiteral("#0 main\n#1 start"), .time = kTime});
  EXPECT_EQ(entry.text(), QStringLiteral("failed\nthe error\n#0 main\n#1 start"));
  // A missing part leaves no blank line behind: without an error, the stack follows the message
  // directly.
  EXPECT_EQ(LogEntry(QStringLiteral("a"), AppLogLevel::info, QStringLiteral("m"), {.stack = QStringLiteral("s")}).text(),
            QStringLiteral("m\ns"));
  const std::optional<LogEntry> back = LogEntry::tryParseLine(entry.formatLine());
  ASSERT_TRUE(back);
  // The line has no fields for error and stack, so after reading they are ordinary lines of the
  // message and cannot be told apart from it.
  EXPECT_EQ(back->message(), entry.text());
  EXPECT_FALSE(back->error());
  EXPECT_FALSE(back->stack());
}

// Each tab, line feed or carriage return in a label turns into one blank. Otherwise the tab after
// "bad" would end the label early and push the rest into the message. The message needs no such
// treatment for tabs, since it is the last field.
TEST(LogEntryTest, ALabelCannotShiftTheFields) {
  const LogEntry entry(QStringLiteral("bad\tla\nbel\r"), AppLogLevel::info, QStringLiteral("message"), {.time = kTime});
  const std::optional<LogEntry> back = LogEntry::tryParseLine(entry.formatLine());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->label(), QStringLiteral("bad la bel "));
  EXPECT_EQ(back->message(), QStringLiteral("message"));
  EXPECT_EQ(back->level(), AppLogLevel::info);
}

TEST(LogEntryTest, RejectsLinesThatAreNotEntries) {
  // In turn: nothing at all, only three fields, blanks in place of tabs, an unreadable time and an
  // empty time.
  for (const char *line : {"", "2024-03-05T07:08:09.123\tinfo\tapp", "2024-03-05T07:08:09.123 info app message",
                           "not a time\tinfo\tapp\tmessage", "\tinfo\tapp\tmessage"}) {
    EXPECT_FALSE(LogEntry::tryParseLine(QString::fromLatin1(line))) << line;
  }
  // The fourth field may be empty.
  EXPECT_TRUE(LogEntry::tryParseLine(u"2024-03-05T07:08:09.123\tinfo\tapp\t"));
}

// A word counts only as a whole, whatever its case and the blanks around it: " WARN " is a
// warning, but "warnings" is unknown. Unknown words mean info.
TEST(LogEntryTest, ReadsLevelWordsOfOtherVocabularies) {
  struct Case {
    const char *word;
    AppLogLevel level;
  } cases[] = {
      {"debug", AppLogLevel::debug},     {"VERBOSE", AppLogLevel::debug},  {"trace", AppLogLevel::debug},
      {"fine", AppLogLevel::debug},      {"finer", AppLogLevel::debug},    {"Finest", AppLogLevel::debug},
      {"info", AppLogLevel::info},       {" WARN ", AppLogLevel::warning}, {"warning", AppLogLevel::warning},
      {"error", AppLogLevel::error},     {"critical", AppLogLevel::error}, {"SEVERE", AppLogLevel::error},
      {"shout", AppLogLevel::error},     {"fatal", AppLogLevel::error},    {"notice", AppLogLevel::info},
      {"", AppLogLevel::info},           {"warnings", AppLogLevel::info},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(parseAppLogLevel(QString::fromLatin1(c.word)), c.level) << c.word;
    // The same word inside a full line: an unknown or empty level must not cost the entry.
    const auto entry = LogEntry::tryParseLine(QStringLiteral("2024-03-05T07:08:09.123\t") + QString::fromLatin1(c.word) +
                                              QStringLiteral("\tapp\tm"));
    ASSERT_TRUE(entry) << c.word;
    EXPECT_EQ(entry->level(), c.level) << c.word;
  }
  for (AppLogLevel level : {AppLogLevel::debug, AppLogLevel::info, AppLogLevel::warning, AppLogLevel::error}) {
    EXPECT_EQ(parseAppLogLevel(appLogLevelName(level)), level);
  }
  // Levels are compared by severity, so the enumerators cannot be reordered at will.
  EXPECT_LT(AppLogLevel::info, AppLogLevel::warning);
  EXPECT_LT(AppLogLevel::warning, AppLogLevel::error);
}

// The header is a name in brackets, a time with one or two hour digits and a duration in
// lower-case ms, each followed by a bar. It is removed on reading, only at the very start and only
// once, so in the third case the header of [b] remains. A near miss leaves the message untouched.
TEST(LogEntryTest, DropsTheForeignHeaderOnceAtTheStart) {
  struct Case {
    const char *message;
    const char *readBack;
  } cases[] = {
      {"[net] | 9:05:01 12ms | request sent", "request sent"},
      {"[] | 23:59:59 0ms | empty name", "empty name"},
      {"[a] | 1:02:03 4ms | [b] | 1:02:03 4ms | twice", "[b] | 1:02:03 4ms | twice"},
      {"before [a] | 1:02:03 4ms | after", "before [a] | 1:02:03 4ms | after"},
      {"[a] | 1:02:03 4MS | upper case", "[a] | 1:02:03 4MS | upper case"},
      {"[a] | 123:02:03 4ms | three hour digits", "[a] | 123:02:03 4ms | three hour digits"},
      {"[a]b] | 1:02:03 4ms | bracket inside", "[a]b] | 1:02:03 4ms | bracket inside"},
  };
  for (const Case &c : cases) {
    const auto entry = LogEntry::tryParseLine(QStringLiteral("2024-03-05T07:08:09.123\tinfo\tapp\t") +
                                              QString::fromLatin1(c.message));
    ASSERT_TRUE(entry) << c.message;
    EXPECT_EQ(entry->message(), QString::fromLatin1(c.readBack)) << c.message;
  }
}

}  // namespace
}  // namespace frambo
