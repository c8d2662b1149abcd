#pragma once

#include "host/single_instance.h"

namespace frambo {

// Running copies from /proc: processes of the real user whose executable
// has this program's file name (any build of it, wherever it is installed)
// and that run in this process's session as the launch socket tells
// sessions apart (launchName: the Wayland and X display names, the login
// session only where both are empty), each opened
// with pidfd_open. After opening, the executable and owner are read again,
// so the handle is known to name a copy and not a process that took over a
// freed id.
class ProcRunningCopies : public RunningCopies {
 public:
  // `procRoot` and `self` stand in for /proc and this process in tests.
  explicit ProcRunningCopies(QString procRoot = QStringLiteral("/proc"), qint32 self = 0);

  std::vector<RunningCopy> others() override;
  bool isTraced(const RunningCopy &copy) override;
  bool isAlive(const RunningCopy &copy) override;
  void signal(const RunningCopy &copy, int signal) override;

  // The executable of a process; a binary replaced since it started reads
  // as its old path.
  QString executableOf(qint32 pid) const;

 private:
  // The launch name of the session a process was started for; empty when
  // its environment cannot be read.
  QString placeOf(qint32 pid) const;
  bool isCopy(qint32 pid, const QString &program, const QString &place) const;

  QString procRoot_;
  qint32 self_;
};

}  // namespace frambo
