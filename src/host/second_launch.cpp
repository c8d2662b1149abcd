#include "host/second_launch.h"

#include "host/platform/proc_running_copies.h"
#include "toolkit/core/debug_print.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

QString launchName(const QByteArray &display) {
  QByteArray place = launchDisplay(display);
  for (char &c : place) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!plain) c = '_';
  }
  return QStringLiteral("frambo-") + QString::fromLatin1(place);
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
      const bool same = !identity_.isEmpty() && line == "reopen " + identity_;
      socket->write(same ? "reopened\n" : "other\n");
      socket->disconnectFromServer();
      if (same) Q_EMIT reopenRequested();
    });
  }
}

ReopenAnswer askToReopen(const QString &path, const QByteArray &identity, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(path);
  const QDeadlineTimer deadline(timeoutMs);
  if (!socket.waitForConnected(int(deadline.remainingTime()))) return ReopenAnswer::none;
  socket.write("reopen " + identity + '\n');
  if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return ReopenAnswer::none;
  while (!socket.canReadLine()) {
    if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime()))) return ReopenAnswer::none;
  }
  const QByteArray answer = socket.readLine(kMaxRequest).trimmed();
  if (answer == "reopened") return ReopenAnswer::reopened;
  if (answer == "other") return ReopenAnswer::otherBuild;
  return ReopenAnswer::none;
}

bool claimLaunch(ReopenServer &server, const std::function<void()> &singleCopyRule,
                 const std::function<bool()> &quitRequested) {
  const QString dir = launchRuntimeDirectory();
  const QString name = launchName(qgetenv("DISPLAY"));
  // Two copies started at the same moment would each see the other and end
  // it; under the lock the second one sees the first already serving.
  const LaunchLock lock(dir + QLatin1Char('/') + name + QStringLiteral(".lock"), kLockWaitMs);
  if (!lock.held()) debugPrint(QStringLiteral("[SingleInstance] launch lock failed, going on without it"));
  if (quitRequested()) {
    debugPrint(QStringLiteral("[SingleInstance] asked to quit while starting - exiting"));
    return false;
  }
  const QString socket = dir + QLatin1Char('/') + name + QStringLiteral(".socket");
  if (askToReopen(socket, buildIdentity(), kAnswerWaitMs) == ReopenAnswer::reopened) {
    debugPrint(QStringLiteral("[SingleInstance] the running copy reopens its window - exiting"));
    return false;
  }
  singleCopyRule();
  server.listen(socket);
  return true;
}

}  // namespace frambo
