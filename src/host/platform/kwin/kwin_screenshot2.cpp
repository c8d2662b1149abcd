#include "host/platform/kwin/kwin_screenshot2.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace frambo {
namespace {

// A 16K x 16K image of 32-bit pixels: past it the pipe is not a screenshot.
constexpr qsizetype kMaxBytes = qsizetype{1} << 30;
// The default 64 KiB pipe wakes the reader for every 64 KiB of a 59 MB
// frame; a larger one (the most an unprivileged process may ask for) lets
// KWin's writer run ahead.
constexpr int kPipeBytes = 1 << 20;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The results map of KWin's answer into `shot`; false, saying why, for an
// error or an answer without one.
bool takeResults(const QDBusMessage &reply, KWinShot *shot) {
  if (reply.type() == QDBusMessage::ErrorMessage) {
    shot->errorName = reply.errorName();
    shot->errorMessage = reply.errorMessage();
    shot->message = QStringLiteral("KWin took no screenshot (%1: %2)").arg(reply.errorName(), reply.errorMessage());
    return false;
  }
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    shot->message = QStringLiteral("KWin's answer has no results");
    return false;
  }
  shot->results = qdbus_cast<QVariantMap>(reply.arguments().first());
  return true;
}

QString seconds(int ms) { return QString::number(ms / 1000.0, 'g', 3) + QStringLiteral(" s"); }

}  // namespace

bool KWinShot::serviceMissing() const {
  static const char *const names[] = {
      "org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
      "org.freedesktop.DBus.Error.UnknownObject", "org.freedesktop.DBus.Error.UnknownInterface",
      "org.freedesktop.DBus.Error.UnknownMethod"};
  for (const char *name : names) {
    if (errorName == QLatin1String(name)) return true;
  }
  return false;
}

std::optional<uint> KWinScreenShot2::version(QString *why) const {
  if (!bus_.isConnected()) {
    *why = QStringLiteral("no session bus");
    return std::nullopt;
  }
  QDBusMessage get =
      QDBusMessage::createMethodCall(QLatin1String(kwin::kService), QLatin1String(kwin::kPath),
                                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QLatin1String(kwin::kInterface) << QStringLiteral("Version");
  // A session without KWin must not start anything that calls itself so.
  get.setAutoStartService(false);
  const QDBusMessage reply = bus_.call(get, QDBus::Block, 2000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    *why = QStringLiteral("%1 on the session bus serves no %2 (%3)")
               .arg(QLatin1String(kwin::kService), QLatin1String(kwin::kInterface), reply.errorName());
    return std::nullopt;
  }
  bool ok = false;
  const uint v = reply.arguments().first().value<QDBusVariant>().variant().toUInt(&ok);
  if (!ok) {
    *why = QStringLiteral("%1 tells no version").arg(QLatin1String(kwin::kInterface));
    return std::nullopt;
  }
  return v;
}

std::optional<QDBusPendingCall> KWinScreenShot2::start(const QString &method, const QVariantList &leading,
                                                       const QVariantMap &options, int *readEnd, QString *why) const {
  if (!bus_.isConnected()) {
    *why = QStringLiteral("no session bus");
    return std::nullopt;
  }
  if (!(bus_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
    *why = QStringLiteral("the session bus passes no file descriptors");
    return std::nullopt;
  }
  int ends[2];
  // Only the read end is non-blocking: the flag belongs to the open pipe,
  // which KWin's copy of the write end shares.
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    *why = QStringLiteral("no pipe (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return std::nullopt;
  }
  *readEnd = ends[0];
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  ::fcntl(ends[0], F_SETPIPE_SZ, kPipeBytes);

  QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kwin::kService), QLatin1String(kwin::kPath),
                                                     QLatin1String(kwin::kInterface), method);
  call.setAutoStartService(false);
  QVariantList args = leading;
  args << options;
  {
    // The descriptor object holds a copy of its own.
    const QDBusUnixFileDescriptor writeEnd(ends[1]);
    ::close(ends[1]);
    args << QVariant::fromValue(writeEnd);
  }
  call.setArguments(args);
  // The pending call keeps the message it sent, and with it a copy of the
  // write end: the pipe ends only once the reply is in and that is gone.
  return bus_.asyncCall(call, timeoutMs_);
}

KWinShot KWinScreenShot2::capture(const QString &method, const QVariantList &leading, const QVariantMap &options,
                                  QByteArray *buffer) const {
  KWinShot shot;
  Fd readEnd;
  std::optional<QDBusPendingCall> pending = start(method, leading, options, &readEnd.fd, &shot.message);
  if (!pending) return shot;
  bool answered = false;
  const auto take = [&](const QDBusMessage &reply) {
    answered = true;
    pending.reset();
    if (!takeResults(reply, &shot)) return false;
    QString why;
    shot.image = kwinImageOf(shot.results, &why);
    if (!shot.image) {
      shot.message = why;
      return false;
    }
    if (buffer->size() < shot.image->bytes()) buffer->resize(shot.image->bytes());
    return true;
  };

  const QDeadlineTimer deadline(timeoutMs_);
  const PipeRead read = readPipe(readEnd.fd, buffer, kMaxBytes, deadline, [&](qsizetype) {
    if (answered) return PipeWait::fully;
    if (!pending->isFinished()) return PipeWait::briefly;
    return take(pending->reply()) ? PipeWait::fully : PipeWait::stop;
  });
  // The pipe may end before the reply is read; the call has a timeout of
  // its own.
  if (!answered && read.end == PipeRead::eof) {
    pending->waitForFinished();
    take(pending->reply());
  }
  if (!shot.message.isEmpty()) return shot;
  switch (read.end) {
    case PipeRead::eof:
      if (!shot.image) break;
      if (read.bytes < shot.image->bytes()) {
        shot.message =
            QStringLiteral("KWin's screenshot ended after %1 of its %2 bytes").arg(read.bytes).arg(shot.image->bytes());
        shot.image.reset();
      }
      return shot;
    case PipeRead::timedOut:
      shot.message = answered ? QStringLiteral("KWin sent %1 of %2 bytes of its screenshot, then nothing for %3")
                                    .arg(read.bytes)
                                    .arg(shot.image->bytes())
                                    .arg(seconds(timeoutMs_))
                              : QStringLiteral("KWin did not answer within %1").arg(seconds(timeoutMs_));
      break;
    case PipeRead::tooLarge:
      shot.message = QStringLiteral("KWin sent more than %1 bytes").arg(kMaxBytes);
      break;
    case PipeRead::stopped:
    case PipeRead::failed:
      shot.message = QStringLiteral("reading KWin's screenshot failed (%1)")
                         .arg(QString::fromLocal8Bit(std::strerror(read.error)));
      break;
  }
  if (shot.message.isEmpty()) shot.message = QStringLiteral("KWin sent no screenshot");
  shot.image.reset();
  return shot;
}

KWinShot KWinScreenShot2::results(const QString &method, const QVariantList &leading,
                                  const QVariantMap &options) const {
  KWinShot shot;
  Fd readEnd;
  std::optional<QDBusPendingCall> pending = start(method, leading, options, &readEnd.fd, &shot.message);
  if (!pending) return shot;
  const QDeadlineTimer deadline(timeoutMs_);
  bool answered = false;
  bool ended = false;
  qsizetype dropped = 0;
  // KWin writes the whole image whatever we want of it, and a writer whose
  // reader went away would get SIGPIPE: it is read to its end, a chunk at a
  // time, so a window's image never takes memory here.
  char chunk[64 * 1024];
  while (!(answered && ended)) {
    if (!answered && (ended || pending->isFinished())) {
      // At the pipe's end the reply may still be on its way; the call has
      // a timeout of its own.
      pending->waitForFinished();
      answered = true;
      const QDBusMessage reply = pending->reply();
      pending.reset();
      if (!takeResults(reply, &shot)) return shot;
      continue;
    }
    const ssize_t n = ::read(readEnd.fd, chunk, sizeof chunk);
    if (n > 0) {
      dropped += n;
      if (dropped > kMaxBytes) {
        shot.message = QStringLiteral("KWin sent more than %1 bytes").arg(kMaxBytes);
        return shot;
      }
      continue;
    }
    if (n == 0) {
      ended = true;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      shot.message =
          QStringLiteral("reading KWin's screenshot failed (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
      return shot;
    }
    if (deadline.hasExpired()) {
      shot.message = answered ? QStringLiteral("KWin sent %1 bytes of its screenshot, then nothing for %2")
                                    .arg(dropped)
                                    .arg(seconds(timeoutMs_))
                              : QStringLiteral("KWin did not answer within %1").arg(seconds(timeoutMs_));
      return shot;
    }
    // Until the answer is in, it is looked at between short waits.
    const qint64 remaining = deadline.remainingTime();
    pollfd p{readEnd.fd, POLLIN, 0};
    ::poll(&p, 1, answered ? int(remaining) : int(std::min<qint64>(remaining, kPipeSliceMs)));
  }
  return shot;
}

}  // namespace frambo
