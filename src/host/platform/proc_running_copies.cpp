/*
 * Finds other processes that share this one's user, program file name and session by walking the
 * process tree under procRoot_, and pins each with a pidfd. others() reads its own executable and
 * launch name first, passes the numeric folders through isCopy(), opens a descriptor and then runs
 * isCopy() again. The descriptor travels in the RunningCopy's handle: isAlive() and signal() go by
 * it alone, while isTraced() reads by pid and then confirms with isAlive().
 */
#include "host/platform/proc_running_copies.h"

#include "host/second_launch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace frambo {

namespace {

int pidfdOpen(qint32 pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// A copy without a handle gives -1, which isAlive() reports as not running and signal() passes
// over.
int fdOf(const RunningCopy &copy) { return copy.handle ? *static_cast<const int *>(copy.handle.get()) : -1; }

// The deleter stays with the pointer through the conversion to const void, so the descriptor
// closes when the last holder lets go.
std::shared_ptr<const void> holdFd(int fd) {
  return std::shared_ptr<const int>(new int(fd), [](const int *p) {
    ::close(*p);
    delete p;
  });
}

}  // namespace

ProcRunningCopies::ProcRunningCopies(QString procRoot, qint32 self)
    : procRoot_(std::move(procRoot)), self_(self ? self : static_cast<qint32>(::getpid())) {}

QString ProcRunningCopies::executableOf(qint32 pid) const {
  QString target = QFile::symLinkTarget(QStringLiteral("%1/%2/exe").arg(procRoot_).arg(pid));
  // Linux adds this suffix to the link once the file is unlinked: "/opt/app (deleted)" becomes
  // "/opt/app", so the file name still compares equal.
  const QString deleted = QStringLiteral(" (deleted)");
  if (target.endsWith(deleted)) target.chop(deleted.size());
  return target;
}

QString ProcRunningCopies::placeOf(qint32 pid) const {
  QFile file(QStringLiteral("%1/%2/environ").arg(procRoot_).arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The one notion of a session the socket's name has: two copies that
  // would serve the same socket are the same session's, and no others.
  LaunchSession session{.uid = quint32(::getuid())};
  // Entries are NUL-separated, and each mid() skips its own prefix, 8 characters for "DISPLAY=".
  // "WAYLAND_DISPLAY=" does not begin with "DISPLAY=", so the tests cannot overlap.
  for (const QByteArray &entry : file.readAll().split('\0')) {
    if (entry.startsWith("WAYLAND_DISPLAY=")) session.waylandDisplay = entry.mid(16);
    if (entry.startsWith("DISPLAY=")) session.display = entry.mid(8);
    if (entry.startsWith("XDG_SESSION_ID=")) session.sessionId = entry.mid(15);
  }
  return launchName(session);
}

bool ProcRunningCopies::isCopy(qint32 pid, const QString &program, const QString &place) const {
  struct stat st {};
  const QByteArray dir = QFile::encodeName(QStringLiteral("%1/%2").arg(procRoot_).arg(pid));
  if (::stat(dir.constData(), &st) != 0 || st.st_uid != ::getuid()) return false;
  const QString exe = executableOf(pid);
  if (exe.isEmpty() || QFileInfo(exe).fileName() != program) return false;
  // An empty place matches nothing, so two processes with unreadable environments do not count as
  // one session.
  return !place.isEmpty() && placeOf(pid) == place;
}

std::vector<RunningCopy> ProcRunningCopies::others() {
  const QString ownExe = executableOf(self_);
  if (ownExe.isEmpty()) return {};
  const QString program = QFileInfo(ownExe).fileName();
  const QString place = placeOf(self_);
  std::vector<qint32> pids;
  for (const QString &name : QDir(procRoot_).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const qint32 pid = name.toInt(&ok);
    // Entries that are not numbers, such as "self" or "sys", fail toInt and drop out here.
    if (ok && pid > 0 && pid != self_) pids.push_back(pid);
  }
  // Folder names come in text order, where "1000" precedes "999"; this orders them by number.
  std::sort(pids.begin(), pids.end());
  std::vector<RunningCopy> copies;
  for (qint32 pid : pids) {
    if (!isCopy(pid, program, place)) continue;
    const int fd = pidfdOpen(pid);
    if (fd < 0) continue;
    // Owned before the second check, so that skipping the process there also closes its
    // descriptor.
    auto handle = holdFd(fd);
    // The id may have been freed and taken between the look and the open.
    if (!isCopy(pid, program, place)) continue;
    copies.push_back({pid, executableOf(pid), std::move(handle)});
  }
  return copies;
}

bool ProcRunningCopies::isTraced(const RunningCopy &copy) {
  QFile status(QStringLiteral("%1/%2/status").arg(procRoot_).arg(copy.pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  bool traced = false;
  for (const QByteArray &line : status.readAll().split('\n')) {
    // The kernel writes 0 when nothing traces the process: "TracerPid:\t0" trims to "0" and gives
    // false.
    if (line.startsWith("TracerPid:")) traced = line.mid(10).trimmed().toInt() != 0;
  }
  // What was read belongs to the copy only while the copy still runs.
  return traced && isAlive(copy);
}

bool ProcRunningCopies::isAlive(const RunningCopy &copy) {
  const int fd = fdOf(copy);
  if (fd < 0) return false;
  // With a zero timeout poll returns at once: 0 means still running, while 1 (exited) or -1
  // (error) counts as not alive.
  pollfd p{fd, POLLIN, 0};
  // A pidfd turns readable when its process has exited.
  return ::poll(&p, 1, 0) == 0;
}

void ProcRunningCopies::signal(const RunningCopy &copy, int signal) {
  const int fd = fdOf(copy);
  // Sent through the descriptor, the signal cannot reach a process that has since taken over the
  // pid.
  if (fd >= 0) ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0);
}

}  // namespace frambo
