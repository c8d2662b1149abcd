#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

namespace frambo {

// A second launch of the program while it runs: the launch asks the copy
// that runs on the same display to show its window, and ends.
// Only a launch of another build (another executable file) replaces the
// running copy, through the single-copy rule.

// The folder for the lock and the socket: XDG_RUNTIME_DIR, else Qt's
// private runtime folder.
QString launchRuntimeDirectory();
// The lock and socket names of a display, without the folder.
QString launchName(const QByteArray &display);
// This executable file as its device and inode: two launches of one build
// share it, a rebuilt or copied program does not.
QByteArray buildIdentity();

// An exclusive flock on a file, held from construction to destruction.
// Gives up after `timeoutMs` (a copy stopped while holding it must not
// block every later start) and is then not held.
class LaunchLock {
 public:
  LaunchLock(const QString &path, int timeoutMs);
  ~LaunchLock();
  LaunchLock(const LaunchLock &) = delete;
  LaunchLock &operator=(const LaunchLock &) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// Serves reopen requests on a local socket. A request names the asking
// build; one of this build is answered "reopened" and signalled, one of
// another build "other".
class ReopenServer : public QObject {
  Q_OBJECT
 public:
  explicit ReopenServer(QByteArray identity = buildIdentity(), QObject *parent = nullptr);
  // Takes over `path`, replacing a socket file left by an ended copy.
  bool listen(const QString &path);

 Q_SIGNALS:
  void reopenRequested();

 private:
  void onConnection();

  QByteArray identity_;
  QLocalServer *server_;
};

enum class ReopenAnswer { none, reopened, otherBuild };

// Asks the copy serving `path`; none when nothing listens or it does not
// answer within `timeoutMs`. Blocks: meant for start-up, before the event
// loop runs.
ReopenAnswer askToReopen(const QString &path, const QByteArray &identity, int timeoutMs);

// The launch step of this process, under the lock of its display: hand over to a running copy of this build (answers false: end
// with status 0), or run `singleCopyRule` and start serving reopen requests
// through `server` (answers true). A launch that was asked to quit while it
// waited for the lock (`quitRequested`) ends too: a copy that got the lock
// first has taken over.
bool claimLaunch(ReopenServer &server, const std::function<void()> &singleCopyRule,
                 const std::function<bool()> &quitRequested);

}  // namespace frambo
