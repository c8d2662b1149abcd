#pragma once

#include "host/single_instance.h"

namespace frambo {

// An X display name without its screen number (":1.0" is ":1").
QByteArray launchDisplay(QByteArray display);

// Running copies from /proc: processes of the real user whose executable
// has this program's file name (any build of it, wherever it is installed)
// and that run on this process's display and login session (a process
// started without a session, by a service manager for example, counts as
// in this one), each opened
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
  struct Place {
    QByteArray display;
    QByteArray session;  // empty when the process was started without one
  };
  // The display and login session a process was started for.
  Place placeOf(qint32 pid) const;
  bool isCopy(qint32 pid, const QString &program, const Place &place) const;

  QString procRoot_;
  qint32 self_;
};

}  // namespace frambo
