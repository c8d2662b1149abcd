/*
 * Checks the calculations behind the log view and the export of log entries to files. The view
 * tests pass entries and a filter to recompute() and use the resulting snapshot for the visible
 * list, the label counts and the label picker; subtitle, pill texts, colours and row layout are
 * checked as plain functions. The export tests cover file names, the lines of a selection, and the
 * files written and copied on disk.
 */
#include "app/app_log_kit/ui/log_export.h"
#include "app/app_log_kit/ui/log_view_state.h"
#include "tests/app/app_log_kit/wait_for_task.h"
#include "toolkit/core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using namespace frambo::testing;
using Levels = QList<AppLogLevel>;

// All times lie in the same month and are local time, so the expected texts hold in whatever zone
// the tests run.
LogTime at(int day, int hour, int minute) {
  return LogTime::fromDateTime(QDateTime(QDate(2024, 3, day), QTime(hour, minute)));
}

LogEntry entry(const char *label, AppLogLevel level, const char *message, LogTime time) {
  return LogEntry(QString::fromLatin1(label), level, QString::fromLatin1(message), {.time = time});
}

AppLogTexts texts() {
  AppLogTexts t;
  t.allLabels = QStringLiteral("All");
  t.allLevels = QStringLiteral("All");
  t.levelDebug = QStringLiteral("Debug");
  t.levelInfo = QStringLiteral("Info");
  t.levelWarnings = QStringLiteral("Warnings");
  t.levelErrors = QStringLiteral("Errors");
  t.entriesTitle = QStringLiteral("Entries");
  t.loggingOff = QStringLiteral("Off");
  return t;
}

// Listed oldest first. Two messages contain "screen" in different case, and the label custom is
// missing from the known labels used further down.
const LogEntries kEntries = {
    entry("capture", AppLogLevel::debug, "grab screen", at(5, 14, 5)),
    entry("share", AppLogLevel::info, "Sent to Mail", at(5, 14, 30)),
    entry("update", AppLogLevel::warning, "check failed", at(5, 15, 0)),
    entry("custom", AppLogLevel::error, "Screen lost", at(5, 16, 40)),
};

QStringList messages(const LogEntries &entries) {
  QStringList out;
  for (const LogEntry &e : entries) out.append(e.message());
  return out;
}

TEST(LogViewState, RecomputeOrdersAndCountsUnderLevelsAndQueryOnly) {
  // The query is in capitals while the messages are not, so this also needs a match that ignores
  // case.
  const LogFilter filter({{QStringLiteral("capture")}}, {}, std::nullopt, QStringLiteral("SCREEN"));
  const LogViewSnapshot newest = log_view::recompute(kEntries, filter, true);
  EXPECT_EQ(messages(newest.visible), QStringList{QStringLiteral("grab screen")});
  // Counts ignore the chosen labels: "custom" matches the query too.
  EXPECT_EQ(newest.labelCounts.value(QStringLiteral("capture")), 1);
  EXPECT_EQ(newest.labelCounts.value(QStringLiteral("custom")), 1);
  EXPECT_EQ(newest.labelCounts.value(QStringLiteral("share")), 0);
  // All four labels are listed, even share and update, which have no match for the query.
  EXPECT_EQ(newest.labelOrder, (QStringList{"capture", "share", "update", "custom"}));

  // The last argument turns the order round: true puts the newest entry first, false keeps the
  // order of the input.
  EXPECT_EQ(messages(log_view::recompute(kEntries, LogFilter(), true).visible),
            (QStringList{"Screen lost", "check failed", "Sent to Mail", "grab screen"}));
  EXPECT_EQ(messages(log_view::recompute(kEntries, LogFilter(), false).visible),
            (QStringList{"grab screen", "Sent to Mail", "check failed", "Screen lost"}));
}

TEST(LogViewState, SubtitleShowsCountAndRange) {
  LogEntries twelve;
  // Whole-number division moves the hour on after every five entries: the first is at 14:05, the
  // sixth at 15:20 and the eleventh at 16:35.
  for (int i = 0; i < 12; ++i) twelve.append(entry("app", AppLogLevel::info, "x", at(5, 14 + i / 5, 5 + i * 3)));
  twelve.last() = entry("app", AppLogLevel::info, "x", at(5, 16, 40));
  std::reverse(twelve.begin(), twelve.end());  // newest first: range still runs earlier to later
  EXPECT_EQ(log_view::subtitle(twelve, false, texts()), QStringLiteral("Off · 12 · 14:05–16:40"));

  // Only twenty minutes apart but on two days, so the range has to name the day at both ends.
  const LogEntries twoDays = {entry("app", AppLogLevel::info, "a", at(4, 23, 50)),
                              entry("app", AppLogLevel::info, "b", at(5, 0, 10))};
  EXPECT_EQ(log_view::subtitle(twoDays, true, texts()), QStringLiteral("Entries: 2 · 04.03 23:50 – 05.03 00:10"));
  // Without entries there is no first or last time, and the range is left out.
  EXPECT_EQ(log_view::subtitle({}, true, texts()), QStringLiteral("Entries: 0"));
}

TEST(LogViewState, LevelPillTextAndColour) {
  const QColor secondary(0x80, 0x80, 0x80);
  const QColor itemText(0x10, 0x10, 0x10);
  const LogFilter all;
  const LogFilter warnErr(std::nullopt, {}, Levels{AppLogLevel::error, AppLogLevel::warning}, {});
  const LogFilter debugOnly(std::nullopt, {}, Levels{AppLogLevel::debug}, {});

  EXPECT_EQ(log_view::levelPillText(all, texts()), QStringLiteral("All"));
  // Titles in severity order, whatever order they were chosen in.
  EXPECT_EQ(log_view::levelPillText(warnErr, texts()), QStringLiteral("Warnings, Errors"));
  // Warnings and errors together give a fixed red, neither of the two colours passed in.
  EXPECT_EQ(log_view::levelPillColor(warnErr, secondary, itemText), QColor(0xDE, 0x3B, 0x3B));
  EXPECT_EQ(log_view::levelPillColor(debugOnly, secondary, itemText), secondary);
  const QColor faded = log_view::levelPillColor(all, secondary, itemText);
  // rgb() leaves out the transparency, so this compares the colour alone; the alpha is checked
  // next, with a margin because QColor does not store it as an exact fraction.
  EXPECT_EQ(faded.rgb(), itemText.rgb());
  EXPECT_NEAR(faded.alphaF(), 0.7, 0.01);
}

// A label is shown if it has entries under the current levels or is chosen. Here share stays
// although its count is 0, because it is chosen; app, capture and update go. Unknown labels such
// as custom follow the known ones.
TEST(LogViewState, LabelPickerOffersKnownThenUnknownWithEntriesOrChosen) {
  const QStringList known = {"app", "capture", "share", "update"};
  // Errors only: capture, share and update have no entries, custom has one.
  const LogFilter errors({{QStringLiteral("share")}}, {}, Levels{AppLogLevel::error}, {});
  const LogViewSnapshot snapshot = log_view::recompute(kEntries, errors, true);
  const QStringList shown = log_view::shownLabels(known, snapshot, errors);
  EXPECT_EQ(shown, (QStringList{"share", "custom"}));
  EXPECT_EQ(snapshot.labelCounts.value(QStringLiteral("share")), 0);
  EXPECT_EQ(log_view::labelPillText(errors, shown, texts()), QStringLiteral("share"));

  const LogFilter all;
  // With no limits app is still left out, as it has no entries and is not chosen.
  const QStringList allShown = log_view::shownLabels(known, log_view::recompute(kEntries, all, true), all);
  EXPECT_EQ(allShown, (QStringList{"capture", "share", "update", "custom"}));
  EXPECT_EQ(log_view::labelPillText(all, allShown, texts()), QStringLiteral("All"));
}

// Pills go on a row until the next one and its gap of 8 no longer fit. At 315 two take 208, but
// the third would reach 316 and starts a new row. A width of 0 still gives one row.
TEST(LogViewState, FiltersRowWrapsGreedily) {
  struct Case {
    QList<int> widths;
    int available;
    int rows;
  };
  const Case cases[] = {
      {{100, 100, 100}, 400, 1},
      {{100, 100, 100}, 316, 1},  // 100 + 8 + 100 + 8 + 100 fits exactly
      {{100, 100, 100}, 315, 2},
      {{100, 100, 100}, 150, 3},
      {{500, 100}, 200, 2},       // a pill wider than the row is cut to it
      {{100}, 0, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(log_view::filterRows(c.widths, c.available), c.rows) << c.available;
  }
  // At 150 each pill has a row of its own: three rows of 32, two gaps of 6 between them and 12
  // extra make 120. A single row has no gap.
  EXPECT_EQ(log_view::filtersRowHeight({100, 100, 100}, 150, 32), 3 * 32 + 2 * 6 + 12);
  EXPECT_EQ(log_view::filtersRowHeight({100, 100, 100}, 400, 32), 32 + 12);
}

TEST(LogViewState, OnlyLabelsLevelsOrQueryCountAsFiltered) {
  EXPECT_FALSE(log_view::isFiltered(LogFilter()));
  EXPECT_TRUE(log_view::isFiltered(LogFilter(std::nullopt, {}, std::nullopt, QStringLiteral("x"))));
  EXPECT_TRUE(log_view::isFiltered(LogFilter(std::nullopt, {}, Levels{AppLogLevel::info}, {})));
  EXPECT_TRUE(log_view::isFiltered(LogFilter({{QStringLiteral("app")}}, {}, std::nullopt, {})));
  // A preset alone does not count as filtering, unlike the other three parts.
  auto preset = std::make_shared<const LogFilterPreset>(LogFilterPreset{QStringLiteral("p"), {}});
  EXPECT_FALSE(log_view::isFiltered(LogFilter(std::nullopt, {preset}, std::nullopt, {})));
}

TEST(LogExport, NamesAndExtensions) {
  // The seconds are cut off, not rounded: 14:07:59 gives 1407.
  const QString stamp = log_export::stamp(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 59)));
  EXPECT_EQ(stamp, QStringLiteral("20240305-1407"));
  struct Case {
    const char *source;
    const char *suggested;
  };
  // The suggested name takes its extension from the source file, and .log if the source has none.
  // The rest of the source's name is not used.
  const Case cases[] = {{"/home/u/.local/share/frambo/app_log.log", "frambo-log-20240305-1407.log"},
                        {"/tmp/x/frambo-log-20240305-1400.txt", "frambo-log-20240305-1407.txt"},
                        {"/tmp/noext", "frambo-log-20240305-1407.log"}};
  for (const Case &c : cases) {
    EXPECT_EQ(log_export::suggestedName(QStringLiteral("frambo-log"), stamp, QString::fromLatin1(c.source)),
              QString::fromLatin1(c.suggested));
  }
  // The extension is added only where there is none; one that is already there stays, even if it
  // differs.
  EXPECT_EQ(log_export::withExtension(QStringLiteral("/d/out"), QStringLiteral(".log")), QStringLiteral("/d/out.log"));
  EXPECT_EQ(log_export::withExtension(QStringLiteral("/d/out.csv"), QStringLiteral(".log")),
            QStringLiteral("/d/out.csv"));
}

// The query matches the first and the last entry, and the lines keep that order. Every line ends
// with a line feed, the last one too.
TEST(LogExport, SelectionIsOldestFirstAndEndsWithLineFeed) {
  const LogFilter query(std::nullopt, {}, std::nullopt, QStringLiteral("screen"));
  const QStringList lines = log_export::selectionLines(kEntries, query);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], kEntries[0].formatLine());
  EXPECT_EQ(lines[1], kEntries[3].formatLine());
  EXPECT_EQ(log_export::joinLines(lines), lines[0] + "\n" + lines[1] + "\n");
  EXPECT_TRUE(log_export::selectionLines(kEntries, LogFilter(std::nullopt, {}, std::nullopt, "nope")).isEmpty());
}

TEST(LogExport, SelectionFileIsPrivate) {
  // Both calls use the same prefix and stamp, so only the folder can keep the two files apart.
  const QString a = waitForTask(log_export::writeSelection("frambo-log", "20240305-1407", {"one", "two"}));
  const QString b = waitForTask(log_export::writeSelection("frambo-log", "20240305-1407", {"three"}));
  EXPECT_EQ(QFileInfo(a).fileName(), QStringLiteral("frambo-log-20240305-1407.txt"));
  // Each write gets its own 0700 folder, so a same-named file planted
  // elsewhere is never followed or read.
  EXPECT_NE(QFileInfo(a).absolutePath(), QFileInfo(b).absolutePath());
  // Qt's permission flags use one hex digit for each class, so this mask covers all rights of the
  // group and of others.
  EXPECT_EQ(QFileInfo(QFileInfo(a).absolutePath()).permissions() & 0x0077, 0);
  // For a file owned by the current user Qt reports the owner and the user flags together, so both
  // pairs are expected.
  EXPECT_EQ(QFile(a).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                        QFileDevice::WriteUser);
  QFile file(a);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("one\ntwo\n"));
}

TEST(LogExport, CopyReplacesAndReportsFailure) {
  // The value is the path of the written file, not of a folder; the target below is placed beside
  // it in the same folder.
  const QString dir = waitForTask(log_export::writeSelection("s", "1", {"new"}));
  const QString source = dir;
  const QString target = QFileInfo(dir).absolutePath() + QStringLiteral("/saved.log");
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // Longer than the four bytes of "new\n", so a copy that only wrote over the start would leave a
  // rest behind and fail the comparison.
  old.write("old content that is longer");
  // Closed before the copy so that the old text has really reached the disk and is not written out
  // later from the buffer.
  old.close();
  log_export::copyReplacing(source, target);
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("new\n"));
  // A target folder that does not exist and a source that does not exist must both be reported as
  // StateError.
  EXPECT_THROW(log_export::copyReplacing(source, QStringLiteral("/nonexistent-dir/x.log")), StateError);
  EXPECT_THROW(log_export::copyReplacing(QStringLiteral("/nonexistent-file"), target), StateError);
}

}  // namespace
}  // namespace frambo
