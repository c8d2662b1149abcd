#include "toolkit/core/directories.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace frambo {
namespace {

QString ensured(const QString &path) {
  if (!path.isEmpty()) QDir().mkpath(path);
  return path;
}

}  // namespace

QString Directories::applicationSupport() {
  const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (!path.isEmpty()) ensurePrivateFolder(path);
  return path;
}

QString Directories::temporary() {
  // QDir::tempPath() answers an empty path for a TMPDIR that does not exist
  // yet (it canonicalises), so the folder is taken from the environment and
  // created with its parents.
  const QString fromEnvironment = qEnvironmentVariable("TMPDIR");
  if (!fromEnvironment.isEmpty()) return ensured(QDir::cleanPath(QDir(fromEnvironment).absolutePath()));
  return ensured(QDir::tempPath());
}

bool ensurePrivateFolder(const QString &path) {
  if (path.isEmpty()) return false;
  const QString clean = QDir::cleanPath(QDir(path).absolutePath());
  // mkdir's mode is masked by the umask, so a folder made here is set again.
  qsizetype from = 1;
  for (;;) {
    const qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
    const QString part = slash < 0 ? clean : clean.left(slash);
    const QByteArray native = QFile::encodeName(part);
    if (::mkdir(native.constData(), kPrivateFolderMode) == 0) {
      ::chmod(native.constData(), kPrivateFolderMode);
    } else if (errno != EEXIST) {
      return false;
    }
    if (slash < 0) break;
    from = slash + 1;
  }
  const QByteArray native = QFile::encodeName(clean);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if ((info.st_mode & 07777) != kPrivateFolderMode) return ::chmod(native.constData(), kPrivateFolderMode) == 0;
  return true;
}

bool restrictFileToOwner(const QString &path) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok && (info.st_mode & 07777) != kPrivateFileMode) ok = ::fchmod(fd, kPrivateFileMode) == 0;
  ::close(fd);
  return ok;
}

}  // namespace frambo
