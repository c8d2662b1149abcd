/*
 * Exercises the preference stores end to end against real files: the JSON file store, the
 * in-memory store, the shared instance and the bounded JSON parser beneath stored data. Store
 * operations return coroutine tasks, so the helpers first turn a task's failure into a value and
 * then block on it, which lets plain synchronous tests await, expect or record write results. A
 * typical test writes through one store, opens a second on the same path and compares values, log
 * lines and the bytes on disk. The default path is shared by the tests, so a case that runs in a
 * loop removes the main file and its .bad copy before each round. Log checks need the print
 * capture to be constructed before the store, because loading happens in the store's constructor.
 */
#include "toolkit/core/debug_print.h"
#include "toolkit/core/directories.h"
#include "toolkit/prefs/bounded_json.h"
#include "toolkit/prefs/json_file_preferences.h"
#include "toolkit/prefs/memory_preferences.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace frambo;
using namespace std::chrono_literals;

namespace {

// QCoro::waitFor never returns when the task fails, so failures are
// turned into values first.
struct Outcome {
  // Null means the task succeeded.
  std::exception_ptr error;
};

// Takes the task by value so that it lives in this coroutine's frame until it finishes. Whatever
// it throws is captured here, so the task given to waitFor completes normally in both cases.
QCoro::Task<Outcome> guarded(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    co_return Outcome{std::current_exception()};
  }
  co_return Outcome{};
}

// Blocks while running the event loop, then returns the task's exception, or null on success.
std::exception_ptr failureOf(QCoro::Task<> task) { return QCoro::waitFor(guarded(std::move(task))).error; }

// Waits like failureOf but throws the failure again in the caller, so an unexpected one fails the
// running test.
void await(QCoro::Task<> task) {
  if (std::exception_ptr error = failureOf(std::move(task))) std::rethrow_exception(error);
}

// True only when the task throws E or a type derived from it. Success and any other exception both
// give false, so EXPECT_TRUE on this rejects a wrong error type as well as a missing error.
template <typename E>
bool failsWith(QCoro::Task<> task) {
  try {
    await(std::move(task));
  } catch (const E &) {
    return true;
  } catch (...) {
    return false;
  }
  return false;
}

// Completion order of writes nobody awaits: each entry is (id, failed).
using Completions = std::vector<std::pair<int, bool>>;

// Meant to be started and dropped: a QCoro task starts at once and runs on after its Task object
// is gone. The list behind into must therefore outlive it, which the tests ensure by awaiting a
// later write before the list leaves scope. An exception other than PreferencesWriteError adds no
// entry, so it shows up as a gap in the list.
QCoro::Task<> recordCompletion(QCoro::Task<> task, Completions *into, int id) {
  bool failed = false;
  try {
    co_await std::move(task);
  } catch (const PreferencesWriteError &) {
    failed = true;
  }
  into->emplace_back(id, failed);
}

// Collects debug lines for as long as it lives. The hook captures this, so the object must stay
// where it was constructed. The destructor puts the previous hook back, also when an ASSERT leaves
// the test early.
struct PrintCapture {
  QStringList lines;
  DebugPrintHook previous;
  PrintCapture() { previous = setDebugPrintHook([this](const QString &l) { lines << l; }); }
  ~PrintCapture() { setDebugPrintHook(previous); }
};

QString prefsPath() { return Directories::applicationSupport() + QStringLiteral("/preferences.json"); }

// A file that cannot be opened reads as empty, the same as a file with no bytes. Where absence
// itself matters, the tests ask QFile::exists.
QByteArray readFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Replaces existing content, since WriteOnly truncates, and the bytes are flushed when the QFile
// closes on return. A failed ASSERT leaves just this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Every getter but the one of the value's own type must answer none.
void expectOnlyType(const Preferences &p, const QString &key, const PreferenceValue &expected) {
  SCOPED_TRACE(key.toStdString());
  ASSERT_TRUE(p.contains(key));
  // The indexes follow the order of alternatives in PreferenceValue: bool, qint64, double,
  // QString, QStringList. For a stored 4.0 the index is 2, so getInt must answer none even though
  // the number is whole.
  EXPECT_EQ(p.getBool(key).has_value(), expected.index() == 0);
  EXPECT_EQ(p.getInt(key).has_value(), expected.index() == 1);
  EXPECT_EQ(p.getDouble(key).has_value(), expected.index() == 2);
  EXPECT_EQ(p.getString(key).has_value(), expected.index() == 3);
  EXPECT_EQ(p.getStringList(key).has_value(), expected.index() == 4);
  std::visit(
      [&](const auto &v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          EXPECT_EQ(p.getBool(key), v);
        } else if constexpr (std::is_same_v<T, qint64>) {
          EXPECT_EQ(p.getInt(key), v);
        } else if constexpr (std::is_same_v<T, QString>) {
          EXPECT_EQ(p.getString(key), v);
        } else if constexpr (std::is_same_v<T, QStringList>) {
          EXPECT_EQ(p.getStringList(key), v);
        } else {
          // Stops before the dereferences below if there is no value. It leaves only the lambda.
          ASSERT_TRUE(p.getDouble(key));
          // Bitwise, so that -0.0 and the last digit of 0.1 count.
          EXPECT_EQ(std::signbit(*p.getDouble(key)), std::signbit(v));
          EXPECT_EQ(*p.getDouble(key), v);
        }
      },
      expected);
}

// Picks the setter from the type held in the variant, so 4.0 goes through setDouble and qint64(0)
// through setInt. The explicit return type gives all branches one type, as std::visit requires.
QCoro::Task<> set(Preferences &p, const QString &key, const PreferenceValue &value) {
  return std::visit(
      [&](const auto &v) -> QCoro::Task<> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          return p.setBool(key, v);
        } else if constexpr (std::is_same_v<T, qint64>) {
          return p.setInt(key, v);
        } else if constexpr (std::is_same_v<T, double>) {
          return p.setDouble(key, v);
        } else if constexpr (std::is_same_v<T, QString>) {
          return p.setString(key, v);
        } else {
          return p.setStringList(key, v);
        }
      },
      value);
}

// Values that a careless round trip would change: 4.0 must not come back as the integer 4, nor the
// text "42" as a number, and the qint64 limits lie beyond what a double can hold digit for digit.
// 5e-324 is the smallest positive double, and the empty list must still be known as a list of
// strings.
const std::pair<const char *, PreferenceValue> kEveryType[] = {
    {"flag_on", true},
    {"flag_off", false},
    {"epoch_ms", qint64(1'700'000'000'123)},
    {"int_min", std::numeric_limits<qint64>::min()},
    {"int_max", std::numeric_limits<qint64>::max()},
    {"zero", qint64(0)},
    {"whole_double", 4.0},
    {"tenth", 0.1},
    {"negative_zero", -0.0},
    {"huge", 1e300},
    {"tiny", 5e-324},
    {"text", QStringLiteral("Grüße \"quoted\" \\ ✓ 😀\n")},
    {"empty_text", QString()},
    {"digits_text", QStringLiteral("42")},
    {"list", QStringList{QStringLiteral("a"), QString(), QStringLiteral("ü")}},
    {"empty_list", QStringList()},
};

}  // namespace

TEST(JsonFilePreferences, EveryTypeSurvivesAReopenExactly) {
  {
    JsonFilePreferences store;
    EXPECT_EQ(store.path(), prefsPath());
    for (const auto &[key, value] : kEveryType) await(set(store, QString::fromUtf8(key), value));
  }
  JsonFilePreferences reopened;
  // The count also catches stray keys, so it relies on no preferences file being there when the
  // test begins.
  EXPECT_EQ(reopened.keys().size(), qsizetype(std::size(kEveryType)));
  for (const auto &[key, value] : kEveryType) expectOnlyType(reopened, QString::fromUtf8(key), value);
}

TEST(JsonFilePreferences, OverwriteAndRemoveAreStored) {
  {
    JsonFilePreferences store;
    await(store.setInt(QStringLiteral("n"), 1));
    // The key changes type here. After the reopen the integer must be gone, not merely hidden
    // behind the text.
    await(store.setString(QStringLiteral("n"), QStringLiteral("now text")));
    await(store.setBool(QStringLiteral("gone"), true));
    await(store.remove(QStringLiteral("gone")));
    // Removing an absent key counts as success, since await would throw otherwise.
    await(store.remove(QStringLiteral("never_there")));
    EXPECT_FALSE(store.contains(QStringLiteral("gone")));
  }
  JsonFilePreferences reopened;
  EXPECT_EQ(reopened.keys(), QStringList{QStringLiteral("n")});
  expectOnlyType(reopened, QStringLiteral("n"), QStringLiteral("now text"));
}

// The spelling of a number decides its type: 12 is an integer, while 12.0 and 1e3 are doubles
// though both are whole. The value of "u" is 2^63 - 1, which would be rounded to 2^63 if it passed
// through a double.
TEST(JsonFilePreferences, ReadsAHandWrittenFile) {
  writeFile(prefsPath(), R"({"b": false, "i": 12, "d": 12.0, "e": 1e3, "s": "x", "l": ["y"], "u": 9223372036854775807})");
  JsonFilePreferences store;
  expectOnlyType(store, QStringLiteral("b"), false);
  expectOnlyType(store, QStringLiteral("i"), qint64(12));
  expectOnlyType(store, QStringLiteral("d"), 12.0);
  expectOnlyType(store, QStringLiteral("e"), 1000.0);
  expectOnlyType(store, QStringLiteral("s"), QStringLiteral("x"));
  expectOnlyType(store, QStringLiteral("l"), QStringList{QStringLiteral("y")});
  expectOnlyType(store, QStringLiteral("u"), std::numeric_limits<qint64>::max());
}

TEST(JsonFilePreferences, DamagedOrForeignFileStartsEmptyAndIsKeptAside) {
  const QByteArray cases[] = {
      "{\"a\": 1",                         // cut short
      "",                                  // empty
      "[\"a\", \"b\"]",                    // not an object
      "null",                              // not an object
      "{\"a\": \"\xff\xfe\"}",             // not UTF-8
      "\x89PNG\r\n\x1a\n",                 // some other file entirely
      "{\"zoom\": 1e400}",                   // a number no double holds
      "{\"a\": " + QByteArray(100'000, '[') + QByteArray(100'000, ']') + "}",  // nested past any stack
  };
  for (const QByteArray &content : cases) {
    SCOPED_TRACE(content.toStdString());
    // The round before left both a fresh file and a .bad copy. Either one would distort the checks
    // below.
    QFile::remove(prefsPath());
    QFile::remove(prefsPath() + QStringLiteral(".bad"));
    writeFile(prefsPath(), content);

    PrintCapture log;
    JsonFilePreferences store;
    EXPECT_TRUE(store.keys().isEmpty());
    // An ASSERT, because lines[0] is indexed right after it.
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("[prefs] "))) << log.lines[0].toStdString();
    EXPECT_TRUE(log.lines[0].contains(QStringLiteral("preferences.json.bad")));
    EXPECT_FALSE(log.lines[0].contains(QLatin1Char('\n')));
    // A file that cannot be parsed is moved, so the original name is free again. A file with
    // merely an odd entry is copied instead and stays in place.
    EXPECT_FALSE(QFile::exists(prefsPath()));
    EXPECT_EQ(readFile(prefsPath() + QStringLiteral(".bad")), content);

    // A new start writes a fresh file and leaves the damaged one alone.
    await(store.setInt(QStringLiteral("fresh"), 1));
    // A second store reads the file while the first is still open. That works because the awaited
    // write is already on disk.
    EXPECT_EQ(JsonFilePreferences().getInt(QStringLiteral("fresh")), 1);
    EXPECT_EQ(readFile(prefsPath() + QStringLiteral(".bad")), content);
  }
}

// Kinds of value the store does not hold, each beside values it does.
TEST(JsonFilePreferences, AnEntryOfAnUnheldKindIsLeftOutAloneAndTheFileKeptAside) {
  // One element that is not a string makes a whole list unheld, as in ["x", 2]. The last number is
  // 2^64 - 1, above the qint64 maximum, and it is left out rather than turned into an inexact
  // double.
  const char *const odd[] = {
      "null", "{\"nested\": 1}", "{}", "[1, 2]", "[\"x\", 2]", "[null]", "[[\"x\"]]", "18446744073709551615",
  };
  for (const char *value : odd) {
    SCOPED_TRACE(value);
    QFile::remove(prefsPath());
    QFile::remove(prefsPath() + QStringLiteral(".bad"));
    const QByteArray content = QByteArray(R"({"save_folder": "/home/u/Shots", "esc_action": )") + value +
                               R"(, "shortcut": ["ctrl", "shift", "4"], "volume": 0.5, "count": 3})";
    writeFile(prefsPath(), content);

    PrintCapture log;
    {
      JsonFilePreferences store;
      EXPECT_FALSE(store.contains(QStringLiteral("esc_action")));
      EXPECT_EQ(store.keys().size(), 4);
      expectOnlyType(store, QStringLiteral("save_folder"), QStringLiteral("/home/u/Shots"));
      expectOnlyType(store, QStringLiteral("shortcut"), QStringList{QStringLiteral("ctrl"), QStringLiteral("shift"), QStringLiteral("4")});
      expectOnlyType(store, QStringLiteral("volume"), 0.5);
      expectOnlyType(store, QStringLiteral("count"), qint64(3));
      // One line names the left-out entry and the second tells of the copy.
      ASSERT_EQ(log.lines.size(), 2) << log.lines.join(QLatin1Char('\n')).toStdString();
      EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("[prefs] preferences.json: the value of \"esc_action\" ")))
          << log.lines[0].toStdString();
      EXPECT_TRUE(log.lines[1].startsWith(QStringLiteral("[prefs] ")));
      EXPECT_TRUE(log.lines[1].contains(QStringLiteral("preferences.json.bad")));
      // Kept aside at once; the file itself stays until a write replaces it.
      EXPECT_EQ(readFile(prefsPath() + QStringLiteral(".bad")), content);
      EXPECT_EQ(readFile(prefsPath()), content);

      await(store.setBool(QStringLiteral("fresh"), true));
      // The write saves what the store holds in memory, so the odd entry vanishes from the main
      // file and survives in the .bad copy.
      EXPECT_FALSE(readFile(prefsPath()).contains("esc_action"));
    }
    // The first write has already dropped the odd entry, so this second load must have nothing to
    // report.
    log.lines.clear();
    JsonFilePreferences reopened;
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(reopened.getString(QStringLiteral("save_folder")), QStringLiteral("/home/u/Shots"));
    EXPECT_EQ(reopened.getBool(QStringLiteral("fresh")), true);
    EXPECT_EQ(readFile(prefsPath() + QStringLiteral(".bad")), content);
  }
}

TEST(JsonFilePreferences, EveryUnheldEntryIsLoggedByItsKeyOnALineOfItsOwn) {
  // The first key decodes to a text with a real line break in it. Printed raw, it would start a
  // new log line that seems to come from [capture]. "b" stands before "a" so that file order can
  // be told from sorted order.
  writeFile(prefsPath(), "{\"x\\n[capture] y\": null, \"kept\": 1, \"b\": {}, \"a\": [2]}");
  PrintCapture log;
  JsonFilePreferences store;
  EXPECT_EQ(store.keys(), QStringList{QStringLiteral("kept")});
  // Three unheld entries and one line about the copy.
  ASSERT_EQ(log.lines.size(), 4);
  // In the file's order, each key as the file writes it.
  EXPECT_TRUE(log.lines[0].contains(QStringLiteral("\"x\\n[capture] y\" is null"))) << log.lines[0].toStdString();
  EXPECT_TRUE(log.lines[1].contains(QStringLiteral("\"b\" is an object"))) << log.lines[1].toStdString();
  EXPECT_TRUE(log.lines[2].contains(QStringLiteral("\"a\" is a list"))) << log.lines[2].toStdString();
  for (const QString &line : log.lines) {
    EXPECT_TRUE(line.startsWith(QStringLiteral("[prefs] "))) << line.toStdString();
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
  }
}

// The blocker subfolder keeps the .bad directory from being empty, so a plain rmdir could not
// clear the way either.
TEST(JsonFilePreferences, AnOddEntryIsNeverWrittenAwayBeforeTheFileIsKeptAside) {
  // A directory in place of the .bad copy makes the copy fail.
  QDir().mkpath(prefsPath() + QStringLiteral(".bad/blocker"));
  const QByteArray content = R"({"esc_action": null, "save_folder": "/x"})";
  writeFile(prefsPath(), content);
  PrintCapture log;
  JsonFilePreferences store;
  EXPECT_EQ(store.getString(QStringLiteral("save_folder")), QStringLiteral("/x"));
  ASSERT_EQ(log.lines.size(), 2);
  EXPECT_TRUE(log.lines[1].contains(QStringLiteral("will not be saved"))) << log.lines[1].toStdString();

  EXPECT_TRUE(failsWith<PreferencesWriteError>(store.setInt(QStringLiteral("n"), 1)));
  // A refused write still changes the value in memory, so a later successful write carries it to
  // disk.
  EXPECT_EQ(store.getInt(QStringLiteral("n")), 1);
  EXPECT_EQ(readFile(prefsPath()), content);

  // Once the way is clear the copy is made and writing resumes.
  QDir(prefsPath() + QStringLiteral(".bad")).removeRecursively();
  // This write first makes the overdue copy of the original and only then replaces the file. The
  // other order would lose the null entry for good.
  await(store.setInt(QStringLiteral("n"), 2));
  EXPECT_EQ(readFile(prefsPath() + QStringLiteral(".bad")), content);
  JsonFilePreferences reopened;
  EXPECT_EQ(reopened.getInt(QStringLiteral("n")), 2);
  EXPECT_EQ(reopened.getString(QStringLiteral("save_folder")), QStringLiteral("/x"));
}

// There is one .bad name, so the newest damage wins and "older" is gone afterwards.
TEST(JsonFilePreferences, ANewerDamagedFileReplacesTheOlderCopy) {
  writeFile(prefsPath() + QStringLiteral(".bad"), "older");
  writeFile(prefsPath(), "newer");
  PrintCapture log;
  JsonFilePreferences store;
  EXPECT_EQ(readFile(prefsPath() + QStringLiteral(".bad")), "newer");
  EXPECT_FALSE(QFile::exists(prefsPath()));
}

TEST(JsonFilePreferences, DamagedFileThatCannotBeMovedAsideIsNeverOverwritten) {
  // A directory in place of the .bad copy makes the move fail.
  QDir().mkpath(prefsPath() + QStringLiteral(".bad/blocker"));
  writeFile(prefsPath(), "{broken");
  PrintCapture log;
  JsonFilePreferences store;
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("[prefs] ")));

  EXPECT_TRUE(failsWith<PreferencesWriteError>(store.setInt(QStringLiteral("n"), 1)));
  EXPECT_EQ(store.getInt(QStringLiteral("n")), 1);
  // The refused write must leave the damaged bytes as they were, as they are the sole copy at this
  // point.
  EXPECT_EQ(readFile(prefsPath()), "{broken");

  // Once the way is clear the damaged file goes aside and writing resumes.
  QDir(prefsPath() + QStringLiteral(".bad")).removeRecursively();
  // The move that failed at load is tried again as part of this write.
  await(store.setInt(QStringLiteral("n"), 2));
  EXPECT_EQ(readFile(prefsPath() + QStringLiteral(".bad")), "{broken");
  EXPECT_EQ(JsonFilePreferences().getInt(QStringLiteral("n")), 2);
}

// The parent folder "missing" does not exist, so the write cannot succeed. The test catches the
// error itself instead of using failsWith because it also checks that the message names the path.
TEST(JsonFilePreferences, FailedWriteFailsTheTaskButKeepsTheValueInMemory) {
  const QString path = Directories::temporary() + QStringLiteral("/missing/preferences.json");
  JsonFilePreferences store(path);
  try {
    await(store.setDouble(QStringLiteral("scale"), 1.5));
    ADD_FAILURE() << "the write did not fail";
  } catch (const PreferencesWriteError &e) {
    EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
  }
  EXPECT_EQ(store.getDouble(QStringLiteral("scale")), 1.5);
  EXPECT_FALSE(QFile::exists(path));
}

TEST(JsonFilePreferences, WritesCompleteInCallOrderAndTheLastValueWins) {
  JsonFilePreferences store;
  Completions finished, expected;
  for (int i = 0; i < 40; ++i) {
    recordCompletion(store.setInt(QStringLiteral("n"), i), &finished, i);
    expected.emplace_back(i, false);
  }
  // Awaiting this last write is enough to know that the 40 before it have finished, because writes
  // complete in call order. Each of them still reports its own completion, even though later calls
  // overwrite its value.
  await(store.setBool(QStringLiteral("done"), true));
  EXPECT_EQ(finished, expected);
  JsonFilePreferences reopened;
  EXPECT_EQ(reopened.getInt(QStringLiteral("n")), 39);
  EXPECT_EQ(reopened.getBool(QStringLiteral("done")), true);
}

// The store's destructor has to wait for queued writes. If it dropped them, the reopened store
// could show an earlier number than 10, or none.
TEST(JsonFilePreferences, ClosingTheStoreFinishesPendingWrites) {
  {
    JsonFilePreferences store;
    for (int i = 0; i <= 10; ++i) store.setInt(QStringLiteral("n"), i);  // never awaited
  }
  EXPECT_EQ(JsonFilePreferences().getInt(QStringLiteral("n")), 10);
}

// JSON has no spelling for NaN or infinity. Unlike a failed write, this refusal also leaves memory
// untouched, and the count of zero shows that no write was attempted.
TEST(Preferences, NonFiniteNumbersAreRefusedAndNotStored) {
  MemoryPreferences memory;
  JsonFilePreferences file;
  for (Preferences *store : {static_cast<Preferences *>(&memory), static_cast<Preferences *>(&file)}) {
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
      EXPECT_TRUE(failsWith<std::invalid_argument>(store->setDouble(QStringLiteral("d"), bad)));
      EXPECT_FALSE(store->contains(QStringLiteral("d")));
    }
  }
  EXPECT_EQ(memory.completedWrites(), 0);
}

TEST(MemoryPreferences, InjectedFailuresFailTasksAndLeaveTheWrittenCopyBehind) {
  MemoryPreferences store({{QStringLiteral("seed"), qint64(7)}});
  expectOnlyType(store, QStringLiteral("seed"), qint64(7));

  // Uses up one failure for the setInt and one for the remove. Memory then holds "a" without
  // "seed", while the written copy still holds just "seed".
  store.failNextWrites(2);
  EXPECT_TRUE(failsWith<PreferencesWriteError>(store.setInt(QStringLiteral("a"), 1)));
  EXPECT_TRUE(failsWith<PreferencesWriteError>(store.remove(QStringLiteral("seed"))));
  EXPECT_EQ(store.getInt(QStringLiteral("a")), 1);
  EXPECT_FALSE(store.contains(QStringLiteral("seed")));
  EXPECT_EQ(store.writtenValues().size(), 1u);
  EXPECT_EQ(store.writtenValues().count(QStringLiteral("seed")), 1u);

  // A write carries the whole set of values rather than one change, so this success also delivers
  // the earlier "a" and the removal of "seed".
  await(store.setInt(QStringLiteral("b"), 2));
  EXPECT_EQ(store.writtenValues().size(), 2u);  // a and b; seed is gone

  // Stays in force until it is switched off, unlike the counted failures above.
  store.setWriteFailure(true);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(failsWith<PreferencesWriteError>(store.setBool(QStringLiteral("c"), true)));
  }
  store.setWriteFailure(false);
  await(store.setBool(QStringLiteral("c"), true));
  // Failures are 2 + 3 = 5. Completed writes include the failed ones: 2 + 1 + 3 + 1 = 7.
  EXPECT_EQ(store.failedWrites(), 5);
  EXPECT_EQ(store.completedWrites(), 7);
}

TEST(MemoryPreferences, HeldAndDelayedWritesStillCompleteInCallOrder) {
  MemoryPreferences store;
  Completions finished;

  store.holdWrites();
  store.setWriteDelay(40ms);
  recordCompletion(store.setInt(QStringLiteral("slow"), 1), &finished, 0);
  // Later writes get no delay, so they would overtake the first one if order were not enforced.
  // The injected failure sticks to the next call, not to the next write to run: "slow" is still
  // pending here, yet "lost" is the one that fails.
  store.setWriteDelay(0ms);
  store.failNextWrites(1);
  recordCompletion(store.setInt(QStringLiteral("lost"), 2), &finished, 1);
  recordCompletion(store.setInt(QStringLiteral("fast"), 3), &finished, 2);

  // Reads see every change at once; nothing is written while held.
  EXPECT_EQ(store.getInt(QStringLiteral("fast")), 3);
  EXPECT_EQ(store.pendingWrites(), 3);
  // Lets the event loop run, so a write that ignored the hold would have a chance to finish and be
  // noticed.
  QCoro::waitFor(QCoro::sleepFor(20ms));
  EXPECT_TRUE(finished.empty());
  EXPECT_TRUE(store.writtenValues().empty());

  store.releaseWrites();
  await(store.setBool(QStringLiteral("last"), true));
  EXPECT_EQ(finished, (Completions{{0, false}, {1, true}, {2, false}}));
  EXPECT_EQ(store.pendingWrites(), 0);
  // "lost" is among the four, as the write after it carried its value along.
  EXPECT_EQ(store.writtenValues().size(), 4u);
}

TEST(Preferences, InstanceIsTheFileStoreUntilReplaced) {
  const std::shared_ptr<Preferences> first = Preferences::instance();
  // This raw pointer stays valid because first shares ownership of the store.
  auto *file = dynamic_cast<JsonFilePreferences *>(first.get());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->path(), prefsPath());
  EXPECT_EQ(Preferences::instance(), first);

  auto memory = std::make_shared<MemoryPreferences>();
  Preferences::setInstance(memory);
  EXPECT_EQ(Preferences::instance(), memory);

  // Null drops the current store, and the next instance() call makes a file store again. The final
  // reset at the end keeps that store from reaching later tests.
  Preferences::setInstance(nullptr);
  EXPECT_NE(dynamic_cast<JsonFilePreferences *>(Preferences::instance().get()), nullptr);
  Preferences::setInstance(nullptr);
}

TEST(BoundedJson, RefusesNestingPastTheBoundAndNumbersOutOfRange) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The bound itself is still accepted and one level more is refused. For a depth of 3 the helper
  // yields [[[]]].
  EXPECT_NO_THROW(parseBoundedJson(nested(kMaxStoredJsonDepth)));
  EXPECT_NO_THROW(parseBoundedJson(R"({"a": {"b": [1, {"c": 2}]}})"));
  const std::string refused[] = {
      nested(kMaxStoredJsonDepth + 1),
      "{\"a\": " + nested(100'000) + "}",
      R"({"zoom": 1e400})",
      R"({"a": 1)",
      "",
  };
  for (const std::string &text : refused) {
    // Shortens the message, since one of the refused texts is over 200,000 characters long.
    EXPECT_THROW(parseBoundedJson(text), BoundedJsonError) << text.substr(0, 40);
  }
}

namespace {

// Returns 0 when the path cannot be examined, which matches none of the expected modes. lstat
// looks at a link itself, not its target, and the mask drops the file type bits.
unsigned modeOf(const QString &path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// The umask belongs to the whole process, so the old one must come back at the end of the scope.
// umask() returns the old mask as it sets the new one.
struct Umask {
  mode_t previous;
  explicit Umask(mode_t mask) : previous(::umask(mask)) {}
  ~Umask() { ::umask(previous); }
};

}  // namespace

TEST(JsonFilePreferences, FilesAndTheFolderAreTheUsersAloneWhateverTheUmask) {
  // A mask of 0 takes away no permission bits, so private modes must come from the store itself.
  // Under 077 they would appear even if the store did nothing.
  for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
    SCOPED_TRACE(mask);
    Umask umask(mask);
    const QString folder = Directories::applicationSupport();
    QFile::remove(prefsPath());
    QFile::remove(prefsPath() + QStringLiteral(".bad"));
    {
      JsonFilePreferences store;
      await(store.setInt(QStringLiteral("n"), 1));
    }
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(prefsPath()), 0600u);

    // An earlier run left everything readable by others.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(prefsPath()).constData(), 0644);
    {
      // Opening and reading alone must tighten the modes again, as no write happens in this block.
      JsonFilePreferences store;
      EXPECT_EQ(store.getInt(QStringLiteral("n")), 1);
    }
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(prefsPath()), 0600u);

    writeFile(prefsPath(), "damaged");
    ::chmod(QFile::encodeName(prefsPath()).constData(), 0644);
    PrintCapture log;
    JsonFilePreferences damaged;
    // The damaged file was readable by others a moment ago. Its .bad copy must not keep that mode.
    EXPECT_EQ(modeOf(prefsPath() + QStringLiteral(".bad")), 0600u);
  }
}

// A leftover is the file's name, or that of its .bad copy, followed by a dot and six characters.
// The .bad copy itself and unrelated files in the folder must survive the sweep.
TEST(JsonFilePreferences, LeftoversOfInterruptedWritesAreSweptAtLoad) {
  const QString folder = Directories::applicationSupport();
  writeFile(prefsPath(), "{\"kept\": 1}");
  writeFile(prefsPath() + QStringLiteral(".Ab12Cd"), "{\"half");
  writeFile(prefsPath() + QStringLiteral(".x9Y8z7"), "");
  writeFile(prefsPath() + QStringLiteral(".bad.Qw3Er4"), "{\"half a copy");
  writeFile(prefsPath() + QStringLiteral(".bad"), "older damage");
  writeFile(folder + QStringLiteral("/notes.txt"), "not ours");
  JsonFilePreferences store;
  EXPECT_EQ(store.getInt(QStringLiteral("kept")), 1);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("notes.txt"), QStringLiteral("preferences.json"),
                         QStringLiteral("preferences.json.bad")}));
}

// The child rewrites the file as fast as it can; killed at a random moment,
// it leaves a whole file, old or new, and once the file is opened again no
// temporary copy stays beside it.
TEST(JsonFilePreferences, AKillDuringWritesLeavesAWholeFileAndNoLeftovers) {
  const QString folder = Directories::applicationSupport();
  // The delay before the kill follows from the round, so runs are repeatable: round 0 waits 2,000
  // microseconds, round 1 waits 9,919 and round 3 wraps round to 5,757. It stays below 22,000.
  for (int round = 0; round < 30; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never leaves the loop below, so it cannot run on into the rest of the test as a
    // second test process.
    if (child == 0) {
      JsonFilePreferences store;
      for (qint64 n = 0;; ++n) {
        // The length changes from 20,000 to 26,000 characters with n, so successive files differ
        // in size. Waiting for "n" covers this write too, since it was queued first.
        store.setString(QStringLiteral("pad"), QString(20'000 + int(n % 7) * 1000, QLatin1Char('x')));
        QCoro::waitFor(store.setInt(QStringLiteral("n"), n));
      }
    }
    ::usleep(useconds_t(2000 + (round * 7919) % 20'000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // waitpid has reaped the child, so nothing writes to the folder any more. A child that ended
    // by itself would fail here, as the kill would then have tested nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;

    PrintCapture log;
    JsonFilePreferences reopened;
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(QLatin1Char('\n')).toStdString();
    // An early kill may come before the first file exists. Once there is one it must hold "pad",
    // because that is the first value the child writes.
    if (QFile::exists(prefsPath())) {
      EXPECT_TRUE(reopened.getString(QStringLiteral("pad")));
    }
    // Hidden files are listed too, so a temporary copy with a leading dot would also be found. A
    // .bad copy fails the check as well.
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(files.isEmpty() || files == QStringList{QStringLiteral("preferences.json")}) << files.join(' ').toStdString();
  }
}
