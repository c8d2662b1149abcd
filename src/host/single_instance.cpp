/*
 * Ends other running copies in timed steps, each handed to a scheduler so that the wait between
 * them does not block. terminateOtherInstances asks for a quit, killStep forces those that remain,
 * and alertStep reports what outlives even that. The list found at the start is passed through all
 * the steps, so later ones act only on those processes. enforceSingleRunningCopy joins the class
 * to the real process list, message boxes and timers.
 */
#include "host/single_instance.h"

#include "host/platform/proc_running_copies.h"
#include "host/single_instance_alerts.h"
#include "toolkit/core/debug_print.h"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <cstdlib>

namespace frambo {

namespace {

QString pathForLog(const RunningCopy &copy) { return copy.path.isEmpty() ? QStringLiteral("?") : copy.path; }

const RunningCopy *findCopy(const std::vector<RunningCopy> &copies, qint32 pid) {
  for (const RunningCopy &c : copies)
    if (c.pid == pid) return &c;
  return nullptr;
}

// Falls back to text such as "pid 123" so that a survivor with an unknown path still has a line in
// the alert.
QString pathOf(const std::vector<RunningCopy> &copies, qint32 pid) {
  for (const RunningCopy &c : copies)
    if (c.pid == pid && !c.path.isEmpty()) return c.path;
  return QStringLiteral("pid %1").arg(pid);
}

}  // namespace

SingleInstance::SingleInstance(RunningCopies *copies, SingleInstanceAlerts *alerts, Scheduler schedule,
                               std::function<void()> exitProcess)
    : copies_(copies), alerts_(alerts), schedule_(std::move(schedule)), exit_(std::move(exitProcess)) {}

void SingleInstance::terminateOtherInstances() {
  const std::vector<RunningCopy> others = copies_->others();
  if (others.empty()) return;
  // Every copy is checked for a debugger before the first signal goes out, so yielding leaves all
  // of them untouched.
  for (const RunningCopy &copy : others) {
    if (copies_->isTraced(copy)) {
      debugPrint(QStringLiteral("[SingleInstance] pid=%1 is under debugger at %2 - yielding")
                     .arg(copy.pid)
                     .arg(pathForLog(copy)));
      exit_();
      // exit_ is supplied from outside and may return; without this the copies would be signalled
      // after all.
      return;
    }
  }
  QList<qint32> pids;
  for (const RunningCopy &copy : others) {
    debugPrint(
        QStringLiteral("[SingleInstance] terminating stale copy pid=%1 at %2").arg(copy.pid).arg(pathForLog(copy)));
    copies_->signal(copy, SIGTERM);
    pids << copy.pid;
  }
  // Set before scheduling, so that a scheduler running the step at once finds it set. The step
  // captures this, so the object must outlive it.
  ending_ = true;
  schedule_(2000, [this, pids, others] { killStep(pids, others); });
}

void SingleInstance::othersEnded() {
  if (!ending_) return;
  // Cleared before the callback, which therefore runs once for a round and sees endingOthers() as
  // false.
  ending_ = false;
  if (onOthersEnded_) onOthersEnded_();
}

void SingleInstance::killStep(const QList<qint32> &pids, const std::vector<RunningCopy> &copies) {
  QList<qint32> survivors;
  // The pids were taken from this same list, so findCopy finds each of them and the dereference
  // holds.
  for (qint32 pid : pids)
    if (copies_->isAlive(*findCopy(copies, pid))) survivors << pid;
  if (survivors.isEmpty()) {
    othersEnded();
    return;
  }
  for (qint32 pid : survivors) {
    debugPrint(QStringLiteral("[SingleInstance] pid=%1 survived terminate, SIGKILL").arg(pid));
    copies_->signal(*findCopy(copies, pid), SIGKILL);
  }
  schedule_(1000, [this, survivors, copies] { alertStep(survivors, copies); });
}

void SingleInstance::alertStep(const QList<qint32> &survivors, const std::vector<RunningCopy> &copies) {
  std::vector<RunningCopy> alive, debugged;
  for (qint32 pid : survivors) {
    const RunningCopy &copy = *findCopy(copies, pid);
    if (copies_->isAlive(copy)) alive.push_back(copy);
  }
  // Also with survivors: the alert tells the user, and what they still hold
  // shows as taken.
  othersEnded();
  if (alive.empty()) return;
  QStringList paths;
  for (const RunningCopy &copy : alive) {
    if (copies_->isTraced(copy)) debugged.push_back(copy);
    paths << pathOf(copies, copy.pid);
  }
  // One traced survivor is enough to choose the debugger alert. It lists the paths of all
  // survivors but waits only for the traced ones.
  if (!debugged.empty()) {
    showDebuggerAlert(debugged, paths.join(QLatin1Char('\n')));
  } else {
    alerts_->showSurvivorAlert(paths.join(QLatin1Char('\n')));
  }
}

void SingleInstance::showDebuggerAlert(const std::vector<RunningCopy> &debugged, const QString &paths) {
  if (debuggerAlertShown_) return;
  debuggerAlertShown_ = true;
  // Copied to a local so that the callback holds the process list and the copies by value and does
  // not need this object.
  RunningCopies *copies = copies_;
  alerts_->showDebuggerAlert(paths, [copies, debugged] {
    for (const RunningCopy &copy : debugged)
      if (copies->isAlive(copy)) return false;
    debugPrint(QStringLiteral("[SingleInstance] debugged copy exited, closing alert"));
    return true;
  });
}

bool sandboxActive() { return qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID"); }

void scheduleOnMainLoop(int ms, std::function<void()> step) {
  // A coarse timer may fire up to 5 % early: a copy given 2.0 s to quit
  // would be killed after 1.9 s.
  auto *timer = new QTimer(QCoreApplication::instance());
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(ms);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, step = std::move(step)] {
    // Deleted later because the timer is still emitting its signal at this point.
    timer->deleteLater();
    step();
  });
  timer->start();
}

bool enforceSingleRunningCopy(std::function<void()> othersEnded) {
  if (sandboxActive()) return false;
  // Never freed: the scheduled steps run after this returns.
  static auto *copies = new ProcRunningCopies;
  static auto *alerts = new MessageBoxAlerts;
  static auto *rule = new SingleInstance(copies, alerts, scheduleOnMainLoop, [] { std::exit(0); });
  rule->setOnOthersEnded(std::move(othersEnded));
  rule->terminateOtherInstances();
  // True right after the quit requests, since the timed steps run only from the event loop; false
  // when no other copy was found.
  return rule->endingOthers();
}

}  // namespace frambo
