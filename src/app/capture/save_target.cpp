#include "app/capture/save_target.h"

#include "toolkit/core/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThreadPool>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace frambo {

QString uniquePath(const QString &directory, const QString &name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const bool hasExtension = dot > 0;
  const QString base = hasExtension ? name.left(dot) : name;
  const QString extension = hasExtension ? name.mid(dot) : QString();
  QString candidate = directory + QLatin1Char('/') + name;
  // exists() follows links; a dangling link still takes the name.
  for (int n = 2; QFileInfo(candidate).exists() || QFileInfo(candidate).isSymLink(); ++n) {
    candidate = directory + QLatin1Char('/') + base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') +
                extension;
  }
  return candidate;
}

namespace {

[[noreturn]] void cannotWrite(const QString &path, int error) {
  throw FileWriteError(path, QString::fromLocal8Bit(std::strerror(error)));
}

// Puts the file's data and its name in the folder on the disk. Off the UI
// thread: on a busy disk this takes longer than writing the whole file.
void syncInBackground(const QByteArray &file, const QByteArray &folder) {
  QThreadPool::globalInstance()->start([file, folder] {
    for (const auto &[path, flags] : {std::pair{file, O_RDONLY}, std::pair{folder, O_RDONLY | O_DIRECTORY}}) {
      const int fd = ::open(path.constData(), flags | O_CLOEXEC);
      if (fd < 0) continue;  // already gone: nothing to keep
      ::fdatasync(fd);
      ::close(fd);
    }
  });
}

}  // namespace

void writeFileWhole(const QString &path, const QByteArray &bytes, bool private_) {
  const QFileInfo info(path);
  const QByteArray target = QFile::encodeName(path);
  const QByteArray folder = QFile::encodeName(info.absolutePath());
  // Written beside the target under a name of its own and renamed over it,
  // so the name never shows a partial file. The mode is what a new file
  // gets (the umask applies), the replaced file's own, or the user's alone.
  struct stat existing {};
  const bool replacing = ::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode);
  QByteArray temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = folder + "/." + QFile::encodeName(info.fileName()) + '.' +
           QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, private_ ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) cannotWrite(path, errno);
  }
  if (fd < 0) cannotWrite(path, EEXIST);
  int error = 0;
  if (!private_ && replacing && ::fchmod(fd, existing.st_mode & 07777) != 0) error = errno;
  for (qsizetype done = 0; error == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    else done += n;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.constData(), target.constData()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.constData());
    cannotWrite(path, error);
  }
  syncInBackground(target, folder);
}

}  // namespace frambo
