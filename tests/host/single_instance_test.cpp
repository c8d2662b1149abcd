/*
 * Tests the rule that ends other running copies of the program, using fake processes, alerts and
 * timers. Steps the rule schedules are queued in the fixture, and a test runs them one at a time
 * with runNext, changing the processes in between to imitate what may happen during a delay. The
 * sequence under test is a check for debuggers, SIGTERM to the copies, SIGKILL after 2000 ms for
 * those still alive, and a last look 1000 ms later that may raise an alert. Signals, log lines,
 * alerts and exits are recorded for comparison.
 */
#include "host/single_instance.h"
#include "toolkit/core/debug_print.h"

#include <csignal>
#include <gtest/gtest.h>
#include <map>

namespace frambo {
namespace {

struct FakeProcess {
  bool alive = true;
  bool traced = false;
  bool obeysTerm = true;
  bool obeysKill = true;
};

// An ended process stays in the list, as a copy found earlier would; whether it still runs is told
// by isAlive alone.
class FakeCopies : public RunningCopies {
 public:
  std::vector<RunningCopy> list;
  std::map<qint32, FakeProcess> procs;
  std::vector<std::pair<qint32, int>> signals;

  // An omitted path becomes the default one, so "-" is the way to ask for a copy whose path is
  // unknown. Adding a pid again replaces its process state but appends a second list entry.
  void add(qint32 pid, FakeProcess p, QString path = {}) {
    if (path.isEmpty()) path = QStringLiteral("/opt/frambo/bin/frambo");
    if (path == QLatin1String("-")) path.clear();
    list.push_back({pid, path, nullptr});
    procs[pid] = p;
  }
  std::vector<RunningCopy> others() override { return list; }
  bool isTraced(const RunningCopy &c) override { return procs.at(c.pid).traced; }
  bool isAlive(const RunningCopy &c) override { return procs.at(c.pid).alive; }
  void signal(const RunningCopy &c, int sig) override {
    // Recorded before the effect is decided, so signals that a process ignores show up too.
    signals.emplace_back(c.pid, sig);
    FakeProcess &p = procs.at(c.pid);
    if ((sig == SIGTERM && p.obeysTerm) || (sig == SIGKILL && p.obeysKill)) p.alive = false;
  }
};

class FakeAlerts : public SingleInstanceAlerts {
 public:
  QStringList debugger, survivor;
  // Keeps the alert's closing condition so that a test can poll it in place of a real window.
  std::function<bool()> watch;
  void showDebuggerAlert(const QString &paths, std::function<bool()> shouldClose) override {
    debugger << paths;
    watch = std::move(shouldClose);
  }
  void showSurvivorAlert(const QString &paths) override { survivor << paths; }
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  FakeCopies copies;
  FakeAlerts alerts;
  std::vector<std::pair<int, std::function<void()>>> scheduled;
  int exits = 0;
  QStringList lines;
  DebugPrintHook previous;
  // Declared after the members it points to or reaches through its callbacks, so they are built
  // before it and destroyed after it. The exit callback just counts, which lets the test go on.
  SingleInstance rule{&copies, &alerts,
                      [this](int ms, std::function<void()> step) { scheduled.emplace_back(ms, std::move(step)); },
                      [this] { ++exits; }};

  void SetUp() override {
    previous = setDebugPrintHook([this](const QString &line) { lines << line; });
  }
  // The installed hook captures this fixture and would outlive it if the former one were not put
  // back.
  void TearDown() override { setDebugPrintHook(previous); }

  // Runs the next scheduled step and answers its delay.
  int runNext() {
    if (scheduled.empty()) return -1;
    // The step is moved out and its entry erased before it runs, because it may schedule another
    // one and so reallocate the vector.
    auto [ms, step] = std::move(scheduled.front());
    scheduled.erase(scheduled.begin());
    step();
    return ms;
  }
};

TEST_F(SingleInstanceTest, NoOtherCopyDoesNothing) {
  rule.terminateOtherInstances();
  EXPECT_TRUE(lines.isEmpty());
  EXPECT_TRUE(scheduled.empty());
  EXPECT_EQ(exits, 0);
}

// The traced copy comes second, yet pid 100 gets no signal: the whole list is checked for
// debuggers before the first SIGTERM.
TEST_F(SingleInstanceTest, ATracedCopyAnywhereInTheListMakesThisOneYield) {
  copies.add(100, {});
  copies.add(200, {.traced = true});
  rule.terminateOtherInstances();
  EXPECT_EQ(lines, QStringList{QStringLiteral(
                       "[SingleInstance] pid=200 is under debugger at /opt/frambo/bin/frambo - yielding")});
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(copies.signals.empty());
  EXPECT_TRUE(scheduled.empty());
}

TEST_F(SingleInstanceTest, ACopyThatQuitsOnRequestEndsTheSequenceAtTheKillStep) {
  copies.add(100, {}, QStringLiteral("-"));
  rule.terminateOtherInstances();
  EXPECT_EQ(lines, QStringList{QStringLiteral("[SingleInstance] terminating stale copy pid=100 at ?")});
  EXPECT_EQ(copies.signals, (std::vector<std::pair<qint32, int>>{{100, SIGTERM}}));
  EXPECT_EQ(runNext(), 2000);
  EXPECT_EQ(lines.size(), 1);
  EXPECT_TRUE(scheduled.empty());
}

TEST_F(SingleInstanceTest, ACopyIgnoringTheRequestIsKilledAndNothingFollowsWhenItIsGone) {
  copies.add(100, {.obeysTerm = false});
  copies.add(101, {});
  rule.terminateOtherInstances();
  EXPECT_EQ(runNext(), 2000);
  EXPECT_EQ(lines.last(), QStringLiteral("[SingleInstance] pid=100 survived terminate, SIGKILL"));
  EXPECT_EQ(copies.signals,
            (std::vector<std::pair<qint32, int>>{{100, SIGTERM}, {101, SIGTERM}, {100, SIGKILL}}));
  EXPECT_EQ(runNext(), 1000);
  EXPECT_TRUE(alerts.survivor.isEmpty());
  EXPECT_TRUE(alerts.debugger.isEmpty());
}

// The first runNext sends SIGKILL, the second finds both alive. Their entries are joined by a line
// break, with "pid 101" standing in for the empty path.
TEST_F(SingleInstanceTest, SurvivorsOfTheKillAreListedInOrderWithPidForAnUnknownPath) {
  copies.add(100, {.obeysTerm = false, .obeysKill = false}, QStringLiteral("/a/frambo"));
  copies.add(101, {.obeysTerm = false, .obeysKill = false}, QStringLiteral("-"));
  rule.terminateOtherInstances();
  runNext();
  runNext();
  EXPECT_EQ(alerts.survivor, QStringList{QStringLiteral("/a/frambo\npid 101")});
  EXPECT_TRUE(alerts.debugger.isEmpty());
}

TEST_F(SingleInstanceTest, ADebuggedSurvivorGetsTheSelfClosingAlertOncePerProcess) {
  copies.add(100, {.obeysTerm = false, .obeysKill = false}, QStringLiteral("/a/frambo"));
  copies.add(101, {.obeysTerm = false, .obeysKill = false}, QStringLiteral("/b/frambo"));
  rule.terminateOtherInstances();
  runNext();
  // Set after the SIGKILL step, since a copy traced from the start would have made the rule yield.
  copies.procs[101].traced = true;  // a debugger took it between the steps
  runNext();
  ASSERT_EQ(alerts.debugger, QStringList{QStringLiteral("/a/frambo\n/b/frambo")});
  EXPECT_TRUE(alerts.survivor.isEmpty());
  EXPECT_FALSE(alerts.watch()) << "the debugged copy still runs";
  copies.procs[101].alive = false;
  // Pid 100 is still alive here, though the alert names it as well.
  EXPECT_TRUE(alerts.watch()) << "only the debugged copy is watched";
  EXPECT_EQ(lines.last(), QStringLiteral("[SingleInstance] debugged copy exited, closing alert"));

  // A second round in the same process shows no second debugger alert.
  copies.procs[101] = {.obeysTerm = false, .obeysKill = false};
  rule.terminateOtherInstances();
  runNext();
  copies.procs[101].traced = true;
  runNext();
  EXPECT_EQ(alerts.debugger.size(), 1);
}

}  // namespace
}  // namespace frambo

namespace frambo {
namespace {

// The new copy's shortcuts wait for this: the ended copies' key grabs are
// theirs until they are gone.
TEST_F(SingleInstanceTest, OthersEndedRunsOnceTheAskedCopiesAreGoneOrGivenUp) {
  const struct {
    const char *what;
    FakeProcess process;
    // One step covers the 2000 ms check that finds the copy gone; two add the 1000 ms look after
    // SIGKILL, which also ends the wait for a copy that will not die.
    int stepsBefore;  // scheduled steps run before it fires
  } cases[] = {
      {"quits on the request", {}, 1},
      {"killed", {.obeysTerm = false}, 2},
      {"survives the kill", {.obeysTerm = false, .obeysKill = false}, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The rule and the fakes are shared by all rounds, so the previous round's copy has to be
    // dropped first.
    copies.list.clear();
    copies.add(100, c.process);
    int ended = 0;
    // Set anew each round because the callback refers to that round's own counter.
    rule.setOnOthersEnded([&] { ++ended; });
    rule.terminateOtherInstances();
    EXPECT_TRUE(rule.endingOthers());
    for (int i = 0; i < c.stepsBefore; ++i) {
      EXPECT_EQ(ended, 0);
      runNext();
    }
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(rule.endingOthers());
    // Draining the queue shows that no later step fires the callback again, and leaves the queue
    // empty for the next round.
    while (runNext() >= 0) {
    }
    EXPECT_EQ(ended, 1);
  }
  // Nothing to end: nothing to wait for.
  copies.list.clear();
  int ended = 0;
  rule.setOnOthersEnded([&] { ++ended; });
  rule.terminateOtherInstances();
  EXPECT_FALSE(rule.endingOthers());
  // The callback does not run when there was nothing to end, so a caller must ask endingOthers()
  // before waiting for it.
  EXPECT_EQ(ended, 0);
}

}  // namespace
}  // namespace frambo
