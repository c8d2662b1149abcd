#pragma once

#include "app/main.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QLocalServer;

namespace frambo {

// A second launch of the program while it runs: the launch asks the copy
// that runs for the same user and session to show its window, or to run its
// command, and ends. Only a plain launch of another build (another
// executable file) replaces the running copy, through the single-copy rule;
// a command goes to whatever build runs.

// The folder for the lock and the socket (frambo_launch_folder): a runtime
// folder no other user can write to, else a private one of the user's own;
// empty when there is none.
QString launchRuntimeDirectory();
// What tells this user's graphical sessions apart.
struct LaunchSession {
  quint32 uid = 0;
  QByteArray waylandDisplay;  // WAYLAND_DISPLAY
  QByteArray display;         // DISPLAY
  QByteArray sessionId;       // XDG_SESSION_ID
};
LaunchSession currentLaunchSession();
// The lock and socket names of a session, without the folder: short and
// safe as a file name whatever the variables hold.
QString launchName(const LaunchSession &session);
// The socket of this process's session; empty without a folder.
QString launchSocketPath();
// This executable file and the host library as their devices and inodes:
// two launches of one build share them, a rebuilt or copied program or host
// library does not.
QByteArray buildIdentity();

// An exclusive flock on a file, held from construction to destruction.
// Gives up after `timeoutMs` (a copy stopped while holding it must not
// block every later start) and is then not held. A link at the path, or
// anything but a regular file of this user's, is not opened or locked.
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

// Serves a second launch's requests on a local socket, one line each way.
// "reopen <build>" from this build is answered "reopened" and signalled,
// from another build "other"; "run <command>" from any build is answered
// "done" and signalled. A connection from another user is closed unread,
// and logged.
class ReopenServer : public QObject {
  Q_OBJECT
 public:
  explicit ReopenServer(QByteArray identity = buildIdentity(), QObject *parent = nullptr);
  // Takes over `path`, replacing a socket file left by an ended copy.
  bool listen(const QString &path);

 Q_SIGNALS:
  void reopenRequested();
  // `activationToken`: the launch's xdg-activation token, or empty.
  void commandRequested(frambo::AppCommand command, const QString &activationToken);

 private:
  void onConnection();

  QByteArray identity_;
  QLocalServer *server_;
};

// Sends `request` (one line) to the copy serving `path` and reads its
// one-line answer; none when nothing listens, when the socket is another
// user's (logged) or no answer comes within `timeoutMs` (then `*silent`).
// The launcher's own exchange (launcher/launch_socket.h): plain system
// calls and no application object. Blocks.
std::optional<QByteArray> exchangeLine(const QString &path, const QByteArray &request, int timeoutMs,
                                       bool *silent = nullptr);

enum class ReopenAnswer { none, reopened, otherBuild };

// Asks the copy serving `path` to reopen.
ReopenAnswer askToReopen(const QString &path, const QByteArray &identity, int timeoutMs);

// `unanswered`: a copy took the connection and said nothing in time.
enum class CommandAnswer { none, unanswered, done, refused };
// Hands `command` to the copy serving `path`; refused by a copy that does
// not take commands.
CommandAnswer sendCommand(const QString &path, AppCommand command, int timeoutMs);

enum class Claim {
  serve,       // this process is the copy: it serves requests from now on
  handedOver,  // a running copy took the launch: end with status 0
  refused,     // a running copy cannot take the command: end with an error
};

// The launch step of this process, under the lock of its session. A plain
// launch (no `command`) hands over to a running copy of this build; a
// command to a running copy of any build. Otherwise `ownRule` runs (the
// single-copy rule; false: end as refused) and `server` starts serving. A
// launch that was asked to quit while it waited for the lock
// (`quitRequested`) hands over too: a copy that got the lock first has
// taken over. `commandUnanswered`: the command was offered already and a
// copy took it without answering; that copy is not waited for again.
// Without a folder of the user's own there is no lock and no socket.
Claim claimLaunch(ReopenServer &server, std::optional<AppCommand> command, const std::function<bool()> &ownRule,
                  const std::function<bool()> &quitRequested, bool commandUnanswered = false);

}  // namespace frambo
