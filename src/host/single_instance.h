#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace frambo {

// Another running copy of this program, held through a handle to that very
// process, so a process id reused by another program is never signalled.
struct RunningCopy {
  qint32 pid = 0;
  QString path;  // empty when unknown
  std::shared_ptr<const void> handle;
};

class RunningCopies {
 public:
  virtual ~RunningCopies() = default;
  // Copies of the program (any build) run by the same user on this display
  // and session, not this process.
  virtual std::vector<RunningCopy> others() = 0;
  // Held by a debugger (traced). A merely stopped copy is not.
  virtual bool isTraced(const RunningCopy &copy) = 0;
  virtual bool isAlive(const RunningCopy &copy) = 0;
  virtual void signal(const RunningCopy &copy, int signal) = 0;
};

class SingleInstanceAlerts {
 public:
  virtual ~SingleInstanceAlerts() = default;
  // Modal; `shouldClose` is asked every 0.5 s and closes the alert when
  // it answers true.
  virtual void showDebuggerAlert(const QString &paths, std::function<bool()> shouldClose) = 0;
  virtual void showSurvivorAlert(const QString &paths) = 0;
};

// Ends the other running copies of the program at launch: a quit request,
// SIGKILL 2.0 s later for those still running, an alert 1.0 s after that
// for any that survive. A copy held by a debugger makes this one yield.
class SingleInstance {
 public:
  using Scheduler = std::function<void(int ms, std::function<void()> step)>;

  SingleInstance(RunningCopies *copies, SingleInstanceAlerts *alerts, Scheduler schedule,
                 std::function<void()> exitProcess);

  void terminateOtherInstances();

  // Runs once the copies that were asked to quit have ended, or once the
  // rule gives up on them (the alert step): their key grabs were theirs
  // until then.
  void setOnOthersEnded(std::function<void()> ended) { onOthersEnded_ = std::move(ended); }
  // Copies were asked to quit and the rule has not finished with them.
  bool endingOthers() const { return ending_; }

 private:
  void othersEnded();
  void killStep(const QList<qint32> &pids, const std::vector<RunningCopy> &copies);
  void alertStep(const QList<qint32> &survivors, const std::vector<RunningCopy> &copies);
  void showDebuggerAlert(const std::vector<RunningCopy> &debugged, const QString &paths);

  RunningCopies *copies_;
  SingleInstanceAlerts *alerts_;
  Scheduler schedule_;
  std::function<void()> exit_;
  bool debuggerAlertShown_ = false;
  bool ending_ = false;
  std::function<void()> onOthersEnded_;
};

// APP_SANDBOX_CONTAINER_ID is set, even to an empty value.
bool sandboxActive();

// Runs `step` on the event loop after `ms`, never earlier.
void scheduleOnMainLoop(int ms, std::function<void()> step);

// The rule for this process, with the real process list, alerts and timers.
// Does nothing in the sandbox. Call once, after the QApplication exists; it
// may end the process with status 0. True when other copies are being
// ended: `othersEnded` then runs on the event loop once they are gone.
bool enforceSingleRunningCopy(std::function<void()> othersEnded = {});

}  // namespace frambo
