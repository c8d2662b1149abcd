#include "host/second_launch.h"

#include "host/command_line.h"
#include "host/platform/proc_running_copies.h"
#include "toolkit/core/debug_print.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace frambo {

namespace {

constexpr int kLockWaitMs = 10'000;
// A copy busy starting up may take a while to reach its event loop.
constexpr int kAnswerWaitMs = 5'000;
constexpr qsizetype kMaxRequest = 256;

}  // namespace

QString launchRuntimeDirectory() {
  const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty() && QDir(xdg).exists()) return xdg;
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

LaunchSession currentLaunchSession() {
  return {.uid = quint32(::getuid()),
          .waylandDisplay = qgetenv("WAYLAND_DISPLAY"),
          .display = qgetenv("DISPLAY"),
          .sessionId = qgetenv("XDG_SESSION_ID")};
}

QString launchName(const LaunchSession &session) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData("wayland=" + session.waylandDisplay + '\0');
  hash.addData("display=" + launchDisplay(session.display) + '\0');
  // The login session only where no display names the session: what the
  // user's service manager starts (an autostarted copy, a key binding) often
  // lacks XDG_SESSION_ID that a terminal of the same session has.
  if (session.waylandDisplay.isEmpty() && session.display.isEmpty()) hash.addData("session=" + session.sessionId);
  // WAYLAND_DISPLAY may be a whole path: a digest keeps the socket's path
  // within the 108 bytes a Unix socket address holds.
  return QStringLiteral("frambo-%1-%2").arg(session.uid).arg(QString::fromLatin1(hash.result().toHex().left(16)));
}

QString launchSocketPath() {
  return launchRuntimeDirectory() + QLatin1Char('/') + launchName(currentLaunchSession()) + QStringLiteral(".socket");
}

QByteArray buildIdentity() {
  struct stat st {};
  if (::stat("/proc/self/exe", &st) != 0) return {};
  return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
}

LaunchLock::LaunchLock(const QString &path, int timeoutMs) {
  fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  const QDeadlineTimer deadline(timeoutMs);
  while (!(held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0) && !deadline.hasExpired()) QThread::msleep(20);
}

LaunchLock::~LaunchLock() {
  // Closing the file releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

ReopenServer::ReopenServer(QByteArray identity, QObject *parent)
    : QObject(parent), identity_(std::move(identity)), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &ReopenServer::onConnection);
}

bool ReopenServer::listen(const QString &path) {
  QLocalServer::removeServer(path);
  const bool ok = server_->listen(path);
  if (!ok) debugPrint(QStringLiteral("[SingleInstance] reopen socket failed: ") + server_->errorString());
  return ok;
}

void ReopenServer::onConnection() {
  while (QLocalSocket *socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest) socket->abort();
        return;
      }
      const QByteArray line = socket->readLine(kMaxRequest).trimmed();
      const std::optional<AppCommand> command =
          line.startsWith("run ") ? commandFromWord(line.mid(4)) : std::nullopt;
      const bool same = !identity_.isEmpty() && line == "reopen " + identity_;
      socket->write(command ? "done\n" : same ? "reopened\n" : "other\n");
      socket->disconnectFromServer();
      if (command) Q_EMIT commandRequested(*command);
      if (same) Q_EMIT reopenRequested();
    });
  }
}

std::optional<QByteArray> exchangeLine(const QString &path, const QByteArray &request, int timeoutMs) {
  const QByteArray file = QFile::encodeName(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (file.size() >= qsizetype(sizeof address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, file.constData(), file.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const QDeadlineTimer deadline(timeoutMs);
  // Waits for `events`; false once the deadline has passed.
  const auto wait = [&](short events) {
    for (;;) {
      pollfd p{fd, events, 0};
      const int n = ::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime())));
      if (n > 0) return true;
      if (n == 0 || errno != EINTR) return false;
    }
  };
  // A server whose queue is full makes a non-blocking connect answer EAGAIN.
  while (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    if (errno == EINTR) continue;
    if (errno != EAGAIN || deadline.hasExpired()) return std::nullopt;
    QThread::msleep(5);
  }
  const QByteArray out = request + '\n';
  for (qsizetype sent = 0; sent < out.size();) {
    const ssize_t n = ::send(fd, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (!(n < 0 && errno == EAGAIN && wait(POLLOUT))) {
      return std::nullopt;
    }
  }
  QByteArray in;
  while (!in.contains('\n')) {
    if (in.size() > kMaxRequest || !wait(POLLIN)) return std::nullopt;
    char buffer[128];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) return std::nullopt;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::nullopt;
    }
    in.append(buffer, n);
  }
  return in.left(in.indexOf('\n')).trimmed();
}

ReopenAnswer askToReopen(const QString &path, const QByteArray &identity, int timeoutMs) {
  const std::optional<QByteArray> answer = exchangeLine(path, "reopen " + identity, timeoutMs);
  if (answer == "reopened") return ReopenAnswer::reopened;
  if (answer == "other") return ReopenAnswer::otherBuild;
  return ReopenAnswer::none;
}

CommandAnswer sendCommand(const QString &path, AppCommand command, int timeoutMs) {
  const std::optional<QByteArray> answer = exchangeLine(path, "run " + commandWord(command), timeoutMs);
  if (!answer) return CommandAnswer::none;
  return *answer == "done" ? CommandAnswer::done : CommandAnswer::refused;
}

Claim claimLaunch(ReopenServer &server, std::optional<AppCommand> command, const std::function<bool()> &ownRule,
                  const std::function<bool()> &quitRequested) {
  const QString dir = launchRuntimeDirectory();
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
  if (command) {
    switch (sendCommand(socket, *command, kAnswerWaitMs)) {
      case CommandAnswer::done: return Claim::handedOver;
      case CommandAnswer::refused:
        debugPrint(QStringLiteral("[SingleInstance] the running copy does not take commands"));
        return Claim::refused;
      case CommandAnswer::none: break;
    }
  } else if (askToReopen(socket, buildIdentity(), kAnswerWaitMs) == ReopenAnswer::reopened) {
    debugPrint(QStringLiteral("[SingleInstance] the running copy reopens its window - exiting"));
    return Claim::handedOver;
  }
  if (!ownRule()) return Claim::refused;
  server.listen(socket);
  return Claim::serve;
}

}  // namespace frambo
