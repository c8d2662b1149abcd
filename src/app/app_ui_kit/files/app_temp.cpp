#include "app/app_ui_kit/files/app_temp.h"

#include "toolkit/core/directories.h"
#include "toolkit/core/errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace frambo {
namespace {

constexpr char kPrefix[] = "frambo_";
// mkdtemp's six unique characters.
constexpr int kNameLength = 7 + 6;

// A folder createAppTempDir made (for this user): by its place, its name and
// its kind, never through a link.
bool isAppTempDir(const QString &dir) {
  if (dir.isEmpty()) return false;
  const QFileInfo info(QDir::cleanPath(QDir(dir).absolutePath()));
  const QString name = info.fileName();
  if (name.size() != kNameLength || !name.startsWith(QLatin1String(kPrefix))) return false;
  if (info.absolutePath() != QDir::cleanPath(QDir(Directories::temporary()).absolutePath())) return false;
  struct stat st {};
  return ::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::getuid();
}

// The folder's own time and that of everything in it: a file written into
// an old folder keeps it.
QDateTime newestChange(const QString &dir) {
  QDateTime newest = QFileInfo(dir).lastModified();
  QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QDateTime changed = it.fileInfo().lastModified();
    if (changed > newest) newest = changed;
  }
  return newest;
}

}  // namespace

QCoro::Task<QString> appTempDir() {
  const QString dir = Directories::temporary();
  if (!QDir().mkpath(dir)) throw StateError(QStringLiteral("cannot create the temporary directory ") + dir);
  co_return dir;
}

QCoro::Task<QString> createAppTempDir() {
  const QString base = co_await appTempDir();
  // A program that runs for weeks makes new ones long after its start.
  removeStaleAppTempDirs();
  // mkdtemp creates the folder with mode 0700 and a name nobody else can
  // have claimed, unlike choosing a name and then creating it.
  QByteArray pattern = QFile::encodeName(QDir(base).filePath(QLatin1String(kPrefix) + QStringLiteral("XXXXXX")));
  if (!::mkdtemp(pattern.data())) {
    const int error = errno;
    throw StateError(QStringLiteral("cannot create a temporary folder in ") + base + QStringLiteral(": ") +
                     QString::fromLocal8Bit(std::strerror(error)));
  }
  co_return QFile::decodeName(pattern);
}

bool removeAppTempDir(const QString &dir) {
  // removeRecursively takes links away without following them.
  return isAppTempDir(dir) && QDir(dir).removeRecursively();
}

int removeStaleAppTempDirs(const QDateTime &now) {
  const QString base = Directories::temporary();
  if (base.isEmpty()) return 0;
  const QDateTime cutoff = now.addDays(-1);
  int removed = 0;
  const QStringList names = QDir(base).entryList({QLatin1String(kPrefix) + QStringLiteral("??????")},
                                                 QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
  for (const QString &name : names) {
    const QString dir = QDir(base).filePath(name);
    if (isAppTempDir(dir) && newestChange(dir) < cutoff && removeAppTempDir(dir)) ++removed;
  }
  return removed;
}

AppTempFolder &AppTempFolder::operator=(AppTempFolder &&other) noexcept {
  if (this != &other) {
    removeAppTempDir(path_);
    path_ = std::exchange(other.path_, QString());
  }
  return *this;
}

}  // namespace frambo
