/*
 * Lets a newly started process find a copy that already serves the same user and session, and hand
 * its work over through a local socket. claimLaunch drives the launching side: it waits for the
 * lock, offers a reopen request or a command, and where no copy settles the launch runs the
 * caller's rule and starts the ReopenServer. The server answers a request line and turns an
 * accepted one into a signal. Both sides derive the socket path from the same folder and session
 * name, which is how they meet.
 */
#include "host/second_launch.h"

#include "host/command_line.h"
#include "host/launcher/launch_socket.h"
#include "toolkit/core/debug_print.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace frambo {

namespace {

constexpr int kLockWaitMs = 10'000;
constexpr int kAnswerWaitMs = FRAMBO_FORWARD_WAIT_MS;
constexpr qsizetype kMaxRequest = FRAMBO_LAUNCH_MAX_LINE;

// "<word>[ activation=<token>]" after "run ": the command, and the token
// where a sound one came.
std::optional<AppCommand> runRequest(const QByteArray &rest, QByteArray *token) {
  // For "x activation=abc" the separator is found at 1. Its sizeof is 13 with the closing NUL, so
  // the token starts at 1 + 13 - 1 = 13, and the word is the part left of 1.
  const qsizetype at = rest.indexOf(" activation=");
  if (at < 0) return commandFromWord(rest);
  const QByteArray given = rest.mid(at + qsizetype(sizeof " activation=") - 1);
  // A token that fails the check is dropped and the caller's stays empty; the command itself still
  // counts.
  if (frambo_token_ok(given.constData(), size_t(given.size()))) *token = given;
  return commandFromWord(rest.left(at));
}

QByteArray fileIdentity(const char *path) {
  struct stat st {};
  if (::stat(path, &st) != 0) return {};
  // An inode number is unique only within its device, so both are needed to tell two files apart.
  return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
}

}  // namespace

QString launchRuntimeDirectory() {
  char folder[FRAMBO_LAUNCH_FOLDER_SIZE];
  return frambo_launch_folder(folder) ? QFile::decodeName(folder) : QString();
}

LaunchSession currentLaunchSession() {
  return {.uid = quint32(::getuid()),
          .waylandDisplay = qgetenv("WAYLAND_DISPLAY"),
          .display = qgetenv("DISPLAY"),
          .sessionId = qgetenv("XDG_SESSION_ID")};
}

QString launchName(const LaunchSession &session) {
  char name[FRAMBO_LAUNCH_NAME_SIZE];
  frambo_launch_name(name, session.uid, session.waylandDisplay.constData(), session.display.constData(),
                     session.sessionId.constData());
  return QString::fromLatin1(name);
}

QString launchSocketPath() {
  const QString dir = launchRuntimeDirectory();
  if (dir.isEmpty()) return {};
  return dir + QLatin1Char('/') + launchName(currentLaunchSession()) + QStringLiteral(".socket");
}

QByteArray buildIdentity() {
  // The executable is a launcher that a rebuild of the host need not touch:
  // the build is that file and the library holding this code.
  const QByteArray exe = fileIdentity("/proc/self/exe");
  if (exe.isEmpty()) return {};
  Dl_info info{};
  const QByteArray own = ::dladdr(reinterpret_cast<void *>(&buildIdentity), &info) != 0 && info.dli_fname != nullptr
                             ? fileIdentity(info.dli_fname)
                             : QByteArray();
  // With this code linked into the executable itself both identities agree and one is enough. A
  // failed library lookup falls back to the executable's alone.
  return own.isEmpty() || own == exe ? exe : exe + ':' + own;
}

LaunchLock::LaunchLock(const QString &path, int timeoutMs) {
  // O_NOFOLLOW makes open fail with ELOOP on a link. O_CLOEXEC keeps a program started from here
  // from inheriting the descriptor, which would hold the lock on after this process closed it.
  fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    if (errno == ELOOP) debugPrint(QStringLiteral("[SingleInstance] the launch lock is a link, not used: ") + path);
    return;
  }
  struct stat st {};
  // Checks the open descriptor, not the path, so the file examined is the very one that gets
  // locked.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    debugPrint(QStringLiteral("[SingleInstance] the launch lock is not a file of this user's, not used: ") + path);
    ::close(fd_);
    // The destructor closes any descriptor that is not negative; left as it was, the number would
    // be closed twice.
    fd_ = -1;
    return;
  }
  // The lock is tried before the deadline is tested, so even a timeout of 0 makes one attempt.
  // After that it is tried about every 20 ms, and on expiry held_ stays false.
  const QDeadlineTimer deadline(timeoutMs);
  while (!(held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0) && !deadline.hasExpired()) QThread::msleep(20);
}

LaunchLock::~LaunchLock() {
  // Closing the file releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

ReopenServer::ReopenServer(QByteArray identity, QObject *parent)
    : QObject(parent), identity_(std::move(identity)), server_(new QLocalServer(this)) {
  // Restricts the socket to this user. It has to be set before listen to have an effect.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &ReopenServer::onConnection);
}

bool ReopenServer::listen(const QString &path) {
  // A leftover socket file would make listen fail with the address in use. Nothing here asks
  // whether a copy still serves the path, so callers settle that first, as claimLaunch does with
  // its rule.
  QLocalServer::removeServer(path);
  const bool ok = server_->listen(path);
  if (!ok) debugPrint(QStringLiteral("[SingleInstance] reopen socket failed: ") + server_->errorString());
  return ok;
}

void ReopenServer::onConnection() {
  while (QLocalSocket *socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    unsigned peer = 0;
    if (!frambo_peer_is_own(int(socket->socketDescriptor()), &peer)) {
      debugPrint(QStringLiteral("[SingleInstance] refused a connection from uid %1").arg(peer));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
      // readyRead may come with only part of a line, so the handler returns and waits for the
      // rest. A peer that sends more than kMaxRequest bytes without a newline is cut off.
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest) socket->abort();
        return;
      }
      const QByteArray line = socket->readLine(kMaxRequest).trimmed();
      QByteArray token;
      const std::optional<AppCommand> command = line.startsWith("run ") ? runRequest(line.mid(4), &token) : std::nullopt;
      // An empty identity matches no request: a copy that could not determine its build never
      // passes for the caller's.
      const bool same = !identity_.isEmpty() && line == "reopen " + identity_;
      // Where runRequest yields no command the answer is "other" too, which sendCommand reports as
      // refused.
      socket->write(command ? "done\n" : same ? "reopened\n" : "other\n");
      // The answer goes now, not when the event loop next turns: what the
      // signals start (a capture's grab and first frame) would hold it back,
      // and the launch that waits for it with them.
      socket->flush();
      socket->disconnectFromServer();
      if (command) Q_EMIT commandRequested(*command, QString::fromLatin1(token));
      if (same) Q_EMIT reopenRequested();
    });
  }
}

std::optional<QByteArray> exchangeLine(const QString &path, const QByteArray &request, int timeoutMs, bool *silent) {
  char answer[FRAMBO_LAUNCH_MAX_LINE + 128];
  const frambo_exchange_result result = frambo_exchange_line(
      QFile::encodeName(path).constData(), request.constData(), size_t(request.size()), timeoutMs, answer, sizeof answer);
  if (silent) *silent = result == FRAMBO_SILENT;
  if (result == FRAMBO_FOREIGN) debugPrint(QStringLiteral("[SingleInstance] %1 is served by another user; not used").arg(path));
  if (result != FRAMBO_ANSWERED) return std::nullopt;
  return QByteArray(answer);
}

ReopenAnswer askToReopen(const QString &path, const QByteArray &identity, int timeoutMs) {
  // An empty optional equals neither word, so silence, a failed exchange and an unfamiliar answer
  // all end as none.
  const std::optional<QByteArray> answer = exchangeLine(path, "reopen " + identity, timeoutMs);
  if (answer == "reopened") return ReopenAnswer::reopened;
  if (answer == "other") return ReopenAnswer::otherBuild;
  return ReopenAnswer::none;
}

CommandAnswer sendCommand(const QString &path, AppCommand command, int timeoutMs) {
  char request[FRAMBO_LAUNCH_MAX_LINE];
  // An unset variable gives an empty QByteArray, whose constData is still a valid string, so no
  // null pointer is passed on.
  const size_t size = frambo_run_request(request, sizeof request, commandWord(command).constData(),
                                         qgetenv("XDG_ACTIVATION_TOKEN").constData());
  bool silent = false;
  const std::optional<QByteArray> answer = exchangeLine(path, QByteArray(request, qsizetype(size)), timeoutMs, &silent);
  if (!answer) return silent ? CommandAnswer::unanswered : CommandAnswer::none;
  return *answer == "done" ? CommandAnswer::done : CommandAnswer::refused;
}

Claim claimLaunch(ReopenServer &server, std::optional<AppCommand> command, const std::function<bool()> &ownRule,
                  const std::function<bool()> &quitRequested, bool commandUnanswered) {
  const QString dir = launchRuntimeDirectory();
  if (dir.isEmpty()) {
    // Never the working folder or "/": without a folder of the user's own
    // there is no single copy to reach, only the rule.
    debugPrint(QStringLiteral("[SingleInstance] no private runtime folder: no launch lock or socket"));
    return ownRule() ? Claim::serve : Claim::refused;
  }
  const QString name = launchName(currentLaunchSession());
  // Two copies started at the same moment would each see the other and end
  // it; under the lock the second one sees the first already serving.
  const LaunchLock lock(dir + QLatin1Char('/') + name + QStringLiteral(".lock"), kLockWaitMs);
  if (!lock.held()) debugPrint(QStringLiteral("[SingleInstance] launch lock failed, going on without it"));
  if (quitRequested()) {
    debugPrint(QStringLiteral("[SingleInstance] asked to quit while starting - exiting"));
    return Claim::handedOver;
  }
  const QString socket = dir + QLatin1Char('/') + name + QStringLiteral(".socket");
  // Any answer but reopened, another build's included, goes on to ownRule below; that is how a
  // plain launch comes to replace a copy of a different build.
  if (!command) {
    if (askToReopen(socket, buildIdentity(), kAnswerWaitMs) == ReopenAnswer::reopened) {
      debugPrint(QStringLiteral("[SingleInstance] the running copy reopens its window - exiting"));
      return Claim::handedOver;
    }
  } else if (!commandUnanswered) {
    // A copy may have started serving while this launch waited for the lock.
    switch (sendCommand(socket, *command, kAnswerWaitMs)) {
      case CommandAnswer::done: return Claim::handedOver;
      case CommandAnswer::refused:
        debugPrint(QStringLiteral("[SingleInstance] the running copy does not take commands"));
        return Claim::refused;
      case CommandAnswer::none:
      case CommandAnswer::unanswered: break;
    }
  }
  if (!ownRule()) return Claim::refused;
  // Done while the lock is still held, so that a launch waiting for it finds the socket when its
  // turn comes. A failed listen is logged there, and the claim is serve all the same.
  server.listen(socket);
  return Claim::serve;
}

}  // namespace frambo
