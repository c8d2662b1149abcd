/*
 * Checks when buffered log lines reach the disk and what becomes of the file across crashes,
 * clears and restarts. Entries go in through append() and wait for the delay, for a warning or
 * error, for a full buffer or for flush(), while writeNow() writes before it returns. replayTail()
 * reads the end of the file back and shortens a file that has grown too large. Many tests set a
 * delay of an hour, so that whatever appears on disk cannot come from the timer. Polling with
 * qWaitFor keeps the event loop running meanwhile.
 */
#include "app/app_log_kit/core/log_file_sink.h"
#include "tests/app/app_log_kit/log_test_files.h"
#include "tests/app/app_log_kit/wait_for_task.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace frambo {
namespace {

using namespace frambo::testing;
using namespace std::chrono_literals;

constexpr qint64 kMiB = 1024 * 1024;

class LogFileSinkTest : public ::testing::Test {
 protected:
  // Each call gives a new sink on the same directory, so a second one finds the file of the first,
  // as after a restart.
  std::unique_ptr<LogFileSink> makeSink(std::chrono::milliseconds delay = 500ms) {
    LogFileSink::Options options;
    options.directoryProvider = [dir = dir_] { return dir; };
    options.flushDelay = delay;
    return std::make_unique<LogFileSink>(options);
  }
  QString file() const { return dir_ + QStringLiteral("/app_log.log"); }

  // A well-formed line of the given length in bytes, line feed excluded.
  static QByteArray lineOfLength(int length, int n = 0) {
    // The number n goes into both text and time, which keeps the lines distinct and in order. The
    // padding only lengthens the message, the last field, so the line still parses.
    QByteArray line = entryAt(AppLogLevel::info, QStringLiteral("line %1 ").arg(n), 1700000000000000 + n)
                          .formatLine()
                          .toUtf8();
    // A negative count would give no padding at all, and the line would silently have the wrong
    // length.
    if (line.size() > length) throw std::logic_error("line too short to hold an entry");
    return line + QByteArray(length - line.size(), 'x');
  }

  QString dir_ = logDirectory();
};

TEST_F(LogFileSinkTest, InfoLinesAreWrittenTogetherAfterTheDelay) {
  auto sink = makeSink();
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < 3; ++i) {
    sink->append(entryAt(AppLogLevel::info, QStringLiteral("info %1").arg(i)));
    QTest::qWait(30);
  }
  // With the three waits of 30 ms this comes to about 240 ms, well before the 500 ms are over.
  QTest::qWait(150);
  EXPECT_FALSE(QFileInfo::exists(file())) << "written after " << clock.elapsed() << " ms";

  // The first time the file has anything, it has all three: one write.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(file()).size() > 0; }, 5000));
  const QStringList lines = readLines(file());
  ASSERT_EQ(lines.size(), 3);
  // Less than the full 500 ms, to leave room for a timer that fires slightly early.
  EXPECT_GE(clock.elapsed(), 450);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(lines[i].endsWith(QStringLiteral("info %1").arg(i)));
}

TEST_F(LogFileSinkTest, WarningsAndErrorsTakeTheBufferWithThemAtOnce) {
  for (AppLogLevel level : {AppLogLevel::warning, AppLogLevel::error}) {
    QFile::remove(file());
    // With an hour's delay, anything on disk was written without the timer.
    auto sink = makeSink(std::chrono::hours(1));
    sink->append(entryAt(AppLogLevel::debug, QStringLiteral("first")));
    sink->append(entryAt(AppLogLevel::info, QStringLiteral("second")));
    sink->append(entryAt(level, QStringLiteral("urgent")));
    // The urgent line must not overtake the others: the whole buffer is written in the order of
    // the appends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readLines(file()).size() == 3; }, 5000));
    const QStringList lines = readLines(file());
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("first")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("second")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("urgent")));
  }
}

TEST_F(LogFileSinkTest, AFullBufferIsWrittenAtOnce) {
  auto sink = makeSink(std::chrono::hours(1));
  // A single info entry above the limit is enough; neither its level nor the timer would have it
  // written.
  sink->append(entryAt(AppLogLevel::info, QString(70000, u'a')));
  ASSERT_TRUE(QTest::qWaitFor([&] { return readLines(file()).size() == 1; }, 5000));
  EXPECT_TRUE(readLines(file())[0].endsWith(QString(70000, u'a')));

  // Small lines wait until together they reach 65,536 characters.
  QFile::remove(file());
  const QString chunk(1000, u'b');
  // The extra one is the line feed.
  const int lineChars = entryAt(AppLogLevel::info, chunk).formatLine().size() + 1;
  // Division rounded up, giving the number of lines that first reaches the limit. With lines of
  // 1,040 characters it would be 64: 63 lines make 65,520, just too few, and 64 make 66,560.
  const int needed = (65536 + lineChars - 1) / lineChars;
  for (int i = 0; i < needed - 1; ++i) sink->append(entryAt(AppLogLevel::info, chunk));
  QTest::qWait(100);
  EXPECT_FALSE(QFileInfo::exists(file()));
  sink->append(entryAt(AppLogLevel::info, chunk));
  ASSERT_TRUE(QTest::qWaitFor([&] { return readLines(file()).size() == needed; }, 5000));
}

TEST_F(LogFileSinkTest, FlushWritesTheBufferAndWaitsForIt) {
  auto sink = makeSink(std::chrono::hours(1));
  sink->append(entryAt(AppLogLevel::info, QStringLiteral("one")));
  sink->append(entryAt(AppLogLevel::debug, QStringLiteral("two")));
  // Info and debug lines do not start a write and the timer is an hour away, so only the flush can
  // have put them on disk.
  waitForTask(sink->flush());
  EXPECT_EQ(readLines(file()).size(), 2);
  EXPECT_EQ(waitForTask(sink->filePath()), file());
  // The file is UTF-8.
  sink->append(entryAt(AppLogLevel::info, QStringLiteral("Привет ✓")));
  waitForTask(sink->flush());
  EXPECT_TRUE(readLines(file()).last().endsWith(QStringLiteral("Привет ✓")));
}

TEST_F(LogFileSinkTest, ALineTornByACrashDoesNotSwallowTheNextOne) {
  const QByteArray before = lineOfLength(80, 1) + '\n';
  // One complete line, then the first 50 bytes of another without a line feed, as a process that
  // died while writing would leave it.
  writeBytes(file(), before + lineOfLength(80, 2).left(50));
  auto sink = makeSink(std::chrono::hours(1));
  sink->append(entryAt(AppLogLevel::info, QStringLiteral("after the crash"), 1700000000000099));
  waitForTask(sink->flush());
  const QStringList lines = readLines(file());
  // The complete line, the torn one and the new one. The sink has to end the torn line before it
  // appends, or the new entry would be glued to it and lost.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[1].size(), 50);
  // A fresh sink reads the file as the next start would. Only the last entry is checked, so it
  // does not matter whether the torn line parses.
  const LogEntries replayed = waitForTask(makeSink()->replayTail());
  ASSERT_FALSE(replayed.isEmpty());
  EXPECT_EQ(replayed.last().message(), QStringLiteral("after the crash"));

  // A file that ends with its line feed gets no blank line.
  sink->append(entryAt(AppLogLevel::info, QStringLiteral("next")));
  waitForTask(sink->flush());
  EXPECT_EQ(readLines(file()).size(), 4);
}

TEST_F(LogFileSinkTest, TheFileIsTheUsersAloneWhateverTheUmask) {
  // Gives 0 when there is no file, which cannot be mistaken for the expected 0600.
  const auto modeOf = [](const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0u;
  };
  // The mask 022 alone would let others read the file and 077 would not, so 0600 under both shows
  // that the sink sets the mode itself.
  for (const mode_t mask : {mode_t(022), mode_t(077)}) {
    SCOPED_TRACE(mask);
    // The umask belongs to the whole process and is put back at the end of each round, or later
    // tests would create their files under it.
    const mode_t previous = ::umask(mask);
    QFile::remove(file());
    auto sink = makeSink();
    sink->writeNow(entryAt(AppLogLevel::info, QStringLiteral("created")));
    EXPECT_EQ(modeOf(file()), 0600u);
    // Left open by an earlier version.
    ::chmod(QFile::encodeName(file()).constData(), 0644);
    // An append to an existing file has to narrow its mode again, not just the creation of a new
    // one.
    sink->writeNow(entryAt(AppLogLevel::info, QStringLiteral("appended")));
    EXPECT_EQ(modeOf(file()), 0600u);
    ::umask(previous);
  }
}

TEST_F(LogFileSinkTest, ClearDropsTheBufferAndDeletesTheFile) {
  auto sink = makeSink(std::chrono::hours(1));
  // The warning starts a write at once while the info line stays in the buffer, so clear() has to
  // deal with both a write already on its way and lines still waiting.
  sink->append(entryAt(AppLogLevel::warning, QStringLiteral("queued")));
  sink->append(entryAt(AppLogLevel::info, QStringLiteral("waiting")));
  EXPECT_TRUE(waitForTask(sink->clear()));
  EXPECT_FALSE(QFileInfo::exists(file()));
  waitForTask(sink->flush());
  EXPECT_FALSE(QFileInfo::exists(file())) << "the dropped line came back";

  EXPECT_TRUE(waitForTask(sink->clear())) << "no file is not a failure";
  // The sink stays usable after clearing and creates the file anew.
  sink->append(entryAt(AppLogLevel::error, QStringLiteral("after")));
  waitForTask(sink->flush());
  const QStringList lines = readLines(file());
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("after")));
}

TEST_F(LogFileSinkTest, WithoutADirectoryNothingFailsAndNothingIsWritten) {
  std::atomic<int> lookups = 0;
  std::atomic<bool> available = false;
  LogFileSink::Options options;
  // The counters are captured by reference and declared before the sink, so they outlive it. The
  // throw stands for a platform that cannot name a directory.
  options.directoryProvider = [&, dir = dir_] {
    ++lookups;
    if (!available) throw std::runtime_error("no application-support directory");
    return dir;
  };
  LogFileSink sink(options);
  sink.append(entryAt(AppLogLevel::error, QStringLiteral("lost")));
  waitForTask(sink.flush());
  // Each call reports the missing directory in its own way: no path, a false result or an empty
  // list, but no exception.
  EXPECT_EQ(waitForTask(sink.filePath()), std::nullopt);
  EXPECT_FALSE(waitForTask(sink.clear()));
  EXPECT_TRUE(waitForTask(sink.replayTail()).isEmpty());
  EXPECT_GE(lookups, 4) << "a failed lookup is tried again";
  EXPECT_TRUE(QDir(dir_).isEmpty());

  // Once the directory is there, later batches are written.
  available = true;
  sink.append(entryAt(AppLogLevel::error, QStringLiteral("kept")));
  waitForTask(sink.flush());
  // One line only: the entry called lost was dropped with its failed batch and is not made up for
  // later.
  const QStringList lines = readLines(file());
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("kept")));
  // Taken after the first success. From here on the count must not move, because the provider is
  // not asked again.
  const int found = lookups;
  waitForTask(sink.ensureInit());
  EXPECT_EQ(lookups, found) << "a found directory is kept";
}

TEST_F(LogFileSinkTest, WriteNowIsOnDiskWhenItReturnsFromAnyThread) {
  auto sink = makeSink(std::chrono::hours(1));
  sink->append(entryAt(AppLogLevel::info, QStringLiteral("buffered")));
  // The buffered line has to be written first, or the file would be out of order. The file is read
  // right after the call, without a flush or the event loop, since the call itself must finish the
  // write.
  sink->writeNow(entryAt(AppLogLevel::error, QStringLiteral("now")));
  QStringList lines = readLines(file());
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("buffered")));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral("now")));

  std::thread other([&] { sink->writeNow(entryAt(AppLogLevel::error, QStringLiteral("elsewhere"))); });
  other.join();
  lines = readLines(file());
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[2].endsWith(QStringLiteral("elsewhere")));
}

TEST_F(LogFileSinkTest, ReplayWithoutAFileCreatesNothing) {
  auto sink = makeSink();
  EXPECT_TRUE(waitForTask(sink->replayTail()).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(LogFileSinkTest, ReplaysTheLast1000WellFormedLines) {
  QByteArray content;
  for (int i = 0; i < 1200; ++i) {
    // Ten of the last thousand do not parse; blank lines never count.
    if (i % 100 == 50) {
      content += "not an entry " + QByteArray::number(i) + "\n";
    } else {
      content += entryAt(AppLogLevel::info, QStringLiteral("n%1").arg(i), 1700000000000000 + i).formatLine().toUtf8() + "\n";
    }
    // Blank lines include those of spaces and tabs; they must not use up places among the
    // thousand.
    if (i % 7 == 0) content += "\n   \t \n";
  }
  writeBytes(file(), content);
  auto sink = makeSink();
  const LogEntries entries = waitForTask(sink->replayTail());
  // The last thousand lines that are not blank are 200 to 1199. Of these, 250, 350 and so on up to
  // 1150 do not parse, which leaves 990. Bad lines do use up their places: otherwise the replay
  // would reach back to n190 and return 1000.
  ASSERT_EQ(entries.size(), 990);
  EXPECT_EQ(entries.first().message(), QStringLiteral("n200"));
  EXPECT_EQ(entries.last().message(), QStringLiteral("n1199"));
  EXPECT_EQ(readBytes(file()), content) << "a small file is left alone";
}

TEST_F(LogFileSinkTest, ReadsAtMostTheLastMebibyte) {
  const QByteArray first = lineOfLength(100, 1) + "\n";
  struct Case {
    qint64 size;
    int entries;
  } cases[] = {{kMiB, 2}, {kMiB + 1, 1}};
  for (const Case &c : cases) {
    // The second line fills the file to the exact size; the subtracted one is its line feed. At
    // one mebibyte the whole file is read and both entries return. One byte more, and reading
    // starts inside the first line, whose remainder is dropped.
    writeBytes(file(), first + lineOfLength(int(c.size - first.size() - 1), 2) + "\n");
    ASSERT_EQ(QFileInfo(file()).size(), c.size);
    auto sink = makeSink();
    const LogEntries entries = waitForTask(sink->replayTail());
    ASSERT_EQ(entries.size(), c.entries) << c.size;
    EXPECT_TRUE(entries.last().message().startsWith(QStringLiteral("line 2 ")));
  }

  // No line feed in the stretch read: nothing to replay.
  writeBytes(file(), first + QByteArray(2 * kMiB, 'x'));
  EXPECT_TRUE(waitForTask(makeSink()->replayTail()).isEmpty());
}

TEST_F(LogFileSinkTest, CutsAFileLargerThanFiveMebibytesAtStart) {
  // Lines of 1000 bytes: the last mebibyte holds about 1048 of them.
  const auto build = [&](qint64 size) {
    QByteArray tail;
    for (int i = 0; i < 1100; ++i) {
      if (i == 1090) tail += "\n  \n";  // blank lines are not kept
      if (i == 1095) {
        tail += "kept though it does not parse\n";
      } else {
        tail += lineOfLength(999, i) + "\n";
      }
    }
    // What the filler before the tail must add up to, so that the file hits the requested size to
    // the byte.
    const qint64 head = size - tail.size();
    // The first line takes the odd remainder and the rest are 1000 bytes each: a head of 12,345
    // gives one line of 1,345 and eleven of 1,000. The added 1000 keeps the first line long enough
    // to hold an entry.
    QByteArray bytes = lineOfLength(int(head % 1000 + 1000) - 1, -1) + "\n";
    while (bytes.size() < head) bytes += lineOfLength(999, -1) + "\n";
    bytes += tail;
    if (bytes.size() != size) throw std::logic_error("test file of the wrong size");
    return bytes;
  };

  const qint64 threshold = 5 * kMiB;
  const QByteArray atThreshold = build(threshold);
  writeBytes(file(), atThreshold);
  // A thousand lines are considered and the one that does not parse gives no entry, hence 999. At
  // exactly five mebibytes the file must stay as it is.
  EXPECT_EQ(waitForTask(makeSink()->replayTail()).size(), 999);
  EXPECT_EQ(readBytes(file()), atThreshold);

  // A single byte over the threshold is enough for the cut.
  const QByteArray above = build(threshold + 1);
  writeBytes(file(), above);
  auto sink = makeSink();
  const LogEntries entries = waitForTask(sink->replayTail());
  EXPECT_EQ(entries.size(), 999);
  const QByteArray cut = readBytes(file());
  ASSERT_TRUE(cut.endsWith('\n'));
  const QList<QByteArray> lines = cut.chopped(1).split('\n');
  // The file keeps 1000 lines although the replay returned 999 entries: the cut goes by lines that
  // are not blank, whether or not they parse.
  ASSERT_EQ(lines.size(), 1000);
  QList<QByteArray> expected;
  for (const QByteArray &line : above.split('\n')) {
    if (!line.trimmed().isEmpty()) expected.append(line);
  }
  EXPECT_EQ(lines, expected.sliced(expected.size() - 1000));
  EXPECT_TRUE(lines.contains("kept though it does not parse"));

  // Appends after the cut follow it.
  sink->append(entryAt(AppLogLevel::warning, QStringLiteral("after the cut")));
  waitForTask(sink->flush());
  EXPECT_TRUE(readLines(file()).last().endsWith(QStringLiteral("after the cut")));
  // The 1000 lines kept by the cut and the new one, so the append went to the shortened file.
  EXPECT_EQ(readLines(file()).size(), 1001);
}

// Runs in the child process only. If the warning is not on disk within 400 ms, the child exits
// with 2, which is no SIGKILL and so fails the test.
void appendAndGetKilled(const QString &dir) {
  LogFileSink::Options options;
  options.directoryProvider = [dir] { return dir; };
  LogFileSink sink(options);
  sink.append(entryAt(AppLogLevel::warning, QStringLiteral("kept warning")));
  sink.append(entryAt(AppLogLevel::debug, QStringLiteral("lost debug")));
  const QString path = dir + QStringLiteral("/app_log.log");
  // Well before the 500 ms delay, or the child cannot tell anything.
  if (!QTest::qWaitFor([&] { return readBytes(path).contains("kept warning"); }, 400)) _exit(2);
  // SIGKILL cannot be caught, so no destructor gets a chance to write the buffered debug line.
  std::raise(SIGKILL);
}

// A child process appends and is killed within the delay: the warning was
// on disk, the debug line still in the buffer is lost.
TEST_F(LogFileSinkTest, AKillWithinTheDelayLosesDebugLinesButNotWarnings) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test again from the start in a fresh process, with
  // fresh folders: it takes the parent's from the environment.
  if (qEnvironmentVariableIsEmpty("FRAMBO_SINK_CHILD_DIR")) qputenv("FRAMBO_SINK_CHILD_DIR", dir_.toUtf8());
  // In the parent this is its own dir_. In the child the variable was already set, so it is the
  // parent's directory and not the child's fresh one.
  const QString dir = qEnvironmentVariable("FRAMBO_SINK_CHILD_DIR");
  EXPECT_EXIT(appendAndGetKilled(dir),
      ::testing::KilledBySignal(SIGKILL), "");
  // Removed so that another run of this test in the same process uses its own directory again.
  qunsetenv("FRAMBO_SINK_CHILD_DIR");
  const QStringList lines = readLines(file());
  // Read by the parent after the child's death: the warning alone, with no trace of the debug
  // line.
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("kept warning")));
}

}  // namespace
}  // namespace frambo
