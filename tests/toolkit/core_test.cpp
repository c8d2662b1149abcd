/*
 * Checks the small building blocks of the toolkit core: application identity, rectangles, value
 * notifiers, the debug print hook, detached coroutines and the data folders. The print and error
 * hooks are process-wide, so a test that replaces one keeps the previous hook and puts it back
 * before its own locals go away. The tests for Qt messages and detached tasks also need a running
 * application object, because part of their work arrives only when the event loop turns.
 */
#include "toolkit/core/application.h"
#include "toolkit/core/async.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/directories.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/notifiers.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace frambo;

namespace {

// Captures debugPrint lines for the lifetime of the guard.
struct PrintCapture {
  QStringList lines;
  DebugPrintHook previous;
  // The hook holds this, so a guard must stay where it was built; a copy or move would leave the
  // hook pointing at the old object. Nested guards have to end in reverse order, which block scope
  // ensures.
  PrintCapture() { previous = setDebugPrintHook([this](const QString &l) { lines << l; }); }
  ~PrintCapture() { setDebugPrintHook(previous); }
};

}  // namespace

// Windows, notifications and portals name the program by its app id; the
// data folders keep the program's name.
TEST(ApplicationIdentity, AppIdAndFolderName) {
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("app.frambo.Frambo"));
  EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Frambo"));
}

TEST(Geometry, ContainmentIsHalfOpen) {
  const Rect r = Rect::fromLTRB(10, 20, 30, 40);
  // Left and top edges belong to the rectangle, right and bottom do not, so of two rectangles that
  // share an edge only one contains a point on it.
  EXPECT_TRUE(r.contains({10, 20}));
  EXPECT_FALSE(r.contains({30, 25}));
  EXPECT_FALSE(r.contains({15, 40}));
  EXPECT_TRUE(r.contains({29.999, 39.999}));
}

TEST(Geometry, CrossedRectanglesAreKeptAndEmpty) {
  const Rect crossed = Rect::fromLTRB(30, 40, 10, 20);
  // Width is right minus left, 10 - 30 = -20: fromLTRB keeps the edges as given, and only
  // normalized() and fromPoints() put them in order.
  EXPECT_EQ(crossed.width(), -20);
  EXPECT_TRUE(crossed.isEmpty());
  EXPECT_FALSE(crossed.contains({20, 30}));
  EXPECT_EQ(crossed.normalized(), Rect::fromLTRB(10, 20, 30, 40));
  EXPECT_EQ(Rect::fromPoints({30, 40}, {10, 20}), Rect::fromLTRB(10, 20, 30, 40));
}

TEST(Geometry, OverlapAndIntersection) {
  const Rect a = Rect::fromLTWH(0, 0, 10, 10);
  EXPECT_TRUE(a.overlaps(Rect::fromLTWH(5, 5, 10, 10)));
  EXPECT_FALSE(a.overlaps(Rect::fromLTWH(10, 0, 5, 5)));  // touching edges only
  EXPECT_EQ(a.intersect(Rect::fromLTWH(5, 5, 10, 10)), Rect::fromLTRB(5, 5, 10, 10));
  // Each edge takes the outer of the two: left min(0, -5) = -5, top min(0, 2) = 0, right max(10,
  // 3) = 10, bottom max(10, 20) = 20.
  EXPECT_EQ(a.expandToInclude(Rect::fromLTRB(-5, 2, 3, 20)), Rect::fromLTRB(-5, 0, 10, 20));
}

TEST(ValueNotifier, EqualValuesDoNotNotify) {
  ValueNotifier<int> n(1);
  QObject context;
  int calls = 0;
  n.addListener(&context, [&] { ++calls; });
  n.setValue(1);
  EXPECT_EQ(calls, 0);
  n.setValue(2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(n.value(), 2);
}

TEST(ValueNotifier, ListsAndMapsAlwaysNotify) {
  ValueNotifier<QStringList> list({QStringLiteral("a")});
  ValueNotifier<QMap<QString, int>> map;
  QObject context;
  int calls = 0;
  list.addListener(&context, [&] { ++calls; });
  map.addListener(&context, [&] { ++calls; });
  // The same contents as before, yet it counts as a change: containers notify on each setValue,
  // unlike the int above.
  list.setValue({QStringLiteral("a")});
  map.setValue({});
  EXPECT_EQ(calls, 2);
}

TEST(ValueNotifier, ListenersGoAwayWithTheirContext) {
  ValueNotifier<int> n(0);
  int calls = 0;
  {
    // The context dies at the end of this block while the notifier lives on, so the later setValue
    // must not reach the lambda.
    QObject context;
    n.addListener(&context, [&] { ++calls; });
  }
  n.setValue(5);
  EXPECT_EQ(calls, 0);
}

TEST(ValueNotifier, AThrowingListenerIsReportedAndOthersStillRun) {
  ValueNotifier<int> n(0);
  QObject context;
  int calls = 0;
  std::vector<ToolkitErrorDetails> reported;
  auto previous = ToolkitErrors::setOnError([&](const ToolkitErrorDetails &d) { reported.push_back(d); });
  // Added before the counting listener, so that the count shows the exception did not end the
  // round of notifications.
  n.addListener(&context, [] { throw std::runtime_error("listener broke"); });
  n.addListener(&context, [&] { ++calls; });
  n.setValue(1);
  // Put back before the checks: a failing ASSERT returns at once and would leave the hook holding
  // a reference to the dead vector.
  ToolkitErrors::setOnError(previous);
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].message, QStringLiteral("listener broke"));
}

TEST(DebugPrint, HookIsReplaceableAndReturnsThePrevious) {
  PrintCapture outer;
  {
    PrintCapture inner;
    debugPrint(QStringLiteral("[test] inner"));
    EXPECT_EQ(inner.lines, QStringList{QStringLiteral("[test] inner")});
  }
  debugPrint(QStringLiteral("[test] outer"));
  // The inner line is absent here, so a new hook replaces the earlier one and does not chain to
  // it.
  EXPECT_EQ(outer.lines, QStringList{QStringLiteral("[test] outer")});
}

TEST(DebugPrint, QtMessagesArriveTaggedWarningsAtOnceAndTheRestOnTheUiThread) {
  PrintCapture capture;
  installQtMessageHandler();
  qWarning("from the ui thread");
  std::thread worker([] {
    qDebug("detail from a worker");
    qWarning("from a worker");
    qCritical("error from a worker");
  });
  // Once the worker has joined, nothing else appends to the captured lines and they can be read
  // without a lock. The event loop has not turned yet, which the next checks depend on.
  worker.join();
  // Qt may end the process right after a warning from one of its threads.
  EXPECT_TRUE(capture.lines.contains(QStringLiteral("[qt] warning: from a worker"))) << "before the event loop turns";
  EXPECT_TRUE(capture.lines.contains(QStringLiteral("[qt] error: error from a worker")));
  EXPECT_FALSE(capture.lines.contains(QStringLiteral("[qt] detail from a worker")));
  // Delivers the worker's debug line, which was queued for this thread.
  QCoreApplication::processEvents();
  // A null handler brings back Qt's default, so later messages no longer go through the debug
  // print hook.
  qInstallMessageHandler(nullptr);
  EXPECT_TRUE(capture.lines.contains(QStringLiteral("[qt] warning: from the ui thread")));
  EXPECT_TRUE(capture.lines.contains(QStringLiteral("[qt] detail from a worker")));
  // Exactly one: a warning printed at once must not be queued as well and show up again when
  // events are processed.
  EXPECT_EQ(capture.lines.count(QStringLiteral("[qt] warning: from a worker")), 1);
}

TEST(Detach, FailuresReachTheUncaughtHook) {
  QStringList uncaught;
  auto previous = ToolkitErrors::setOnUncaught([&](const QString &e) { uncaught << e; return true; });
  // The lambda captures nothing on purpose. Captures live in the lambda object, a temporary that
  // is gone by the time the coroutine resumes.
  detach([]() -> QCoro::Task<> {
    // Suspends first, so the exception is thrown after detach() has returned and no caller is left
    // to catch it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw StateError(QStringLiteral("late failure"));
  }());
  // Runs the event loop while it waits; 30 ms leaves ample room for the 1 ms sleep to end and the
  // failure to be reported.
  QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(30)));
  ToolkitErrors::setOnUncaught(previous);
  EXPECT_EQ(uncaught, QStringList{QStringLiteral("Bad state: late failure")});
}

TEST(Directories, FollowTheEnvironmentAndAreCreated) {
  const QString support = Directories::applicationSupport();
  EXPECT_TRUE(support.startsWith(qEnvironmentVariable("XDG_DATA_HOME"))) << support.toStdString();
  EXPECT_TRUE(QDir(support).exists());
  // The variable may end in a slash, so the expected path is cleaned before the comparison.
  EXPECT_EQ(Directories::temporary(), QDir::cleanPath(qEnvironmentVariable("TMPDIR")));
}
