/*
 * Changes a shelf of item folders through POSIX calls so that an item's folder appears, changes or
 * goes as a whole. New content is written and flushed in a hidden sibling folder, then renamed
 * into place; what must go is renamed to a hidden name first and deleted afterwards. The prefix
 * and id in a hidden name record which step was under way, and the sweep reads them to finish or
 * undo it. Hard failures throw StateError, while removeFolder hands its reason back as text.
 */
#include "app/services/shelf_files.h"

#include "toolkit/core/directories.h"
#include "toolkit/core/errors.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace frambo::shelf_files {
namespace {

QByteArray native(const QString &path) { return QFile::encodeName(path); }

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Takes the error code as an argument because clean-up such as close or rmdir can overwrite errno:
// callers that clean up save it first.
[[noreturn]] void fail(const QString &what, const QString &path, int code) {
  throw StateError(what + QLatin1Char(' ') + path + QStringLiteral(": ") + systemError(code));
}

// The id of a hidden folder's name, ".old-<id>-XXXXXX".
QString idOfHidden(const QString &name) {
  // For ".old-1700-Ab12Cd" the dashes are at 4 and 9, so mid(5, 4) gives "1700". A name with one
  // dash, or with nothing between two, gives an empty id.
  const qsizetype from = name.indexOf(QLatin1Char('-'));
  const qsizetype to = name.lastIndexOf(QLatin1Char('-'));
  if (from < 0 || to <= from + 1) return {};
  const QString id = name.mid(from + 1, to - from - 1);
  const bool digits = std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  return digits ? id : QString();
}

bool removeTree(const QString &path) {
  // The check uses lstat, so a link is refused here instead of having its target emptied.
  if (entryAt(path) != Entry::folder) return false;
  return QDir(path).removeRecursively();
}

}  // namespace

Entry entryAt(const QString &path) {
  struct stat info {};
  // Every lstat failure reads as missing, a denied path as well as an absent one.
  if (::lstat(native(path).constData(), &info) != 0) return Entry::missing;
  if (S_ISLNK(info.st_mode)) return Entry::link;
  if (S_ISDIR(info.st_mode)) return Entry::folder;
  if (S_ISREG(info.st_mode)) return Entry::file;
  return Entry::other;
}

QString makeHiddenFolder(const QString &shelf, const QString &purpose, const QString &id) {
  // mkdtemp needs the six X at the end and overwrites them in this buffer, so afterwards `pattern`
  // holds the real name.
  QByteArray pattern = native(QDir(shelf).filePath(QLatin1Char('.') + purpose + QLatin1Char('-') + id +
                                                   QStringLiteral("-XXXXXX")));
  // mkdtemp makes it 0700 whatever the umask.
  if (!::mkdtemp(pattern.data())) fail(QStringLiteral("cannot create a folder in"), shelf, errno);
  return QFile::decodeName(pattern);
}

void writePrivateFile(const QString &path, const QByteArray &bytes) {
  const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        kPrivateFileMode);
  if (fd < 0) fail(QStringLiteral("cannot write"), path, errno);
  qsizetype done = 0;
  // write may take fewer bytes than offered: if 4096 of 10000 go out, the next round starts at
  // 4096 with 5904 left.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
    // A signal arrived before anything was written, so the same bytes are offered again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so a full disk is reported in its place.
      const int code = n < 0 ? errno : ENOSPC;
      ::close(fd);
      fail(QStringLiteral("cannot write"), path, code);
    }
    done += n;
  }
  // The umask can take bits from the mode given to open; fchmod sets it exactly. The fsync must
  // succeed before the caller renames the folder into place, or a crash could leave a named item
  // with empty files.
  if (::fchmod(fd, kPrivateFileMode) != 0 || ::fsync(fd) != 0) {
    const int code = errno;
    ::close(fd);
    fail(QStringLiteral("cannot write"), path, code);
  }
  // Some file systems report a failed write as late as close, so its result counts too.
  if (::close(fd) != 0) fail(QStringLiteral("cannot write"), path, errno);
}

// Syncing a file does not cover its name in the folder, which is why this is a separate step. It
// is best effort: a failure is not reported.
void syncFolder(const QString &path) {
  const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool placeNew(const QString &staging, const QString &target) {
  // The flag makes the check and the move one step, so another process cannot slip a folder in
  // between.
  if (::renameat2(AT_FDCWD, native(staging).constData(), AT_FDCWD, native(target).constData(),
                  RENAME_NOREPLACE) == 0)
    return true;
  if (errno == EEXIST || errno == ENOTEMPTY) return false;
  // EINVAL means the file system lacks the flag, ENOSYS that the kernel lacks the call; both lead
  // to the fallback, any other code is a real failure.
  if (errno != EINVAL && errno != ENOSYS) fail(QStringLiteral("cannot move an item to"), target, errno);
  // A file system without the flag: a plain rename, after a look.
  if (entryAt(target) != Entry::missing) return false;
  if (::rename(native(staging).constData(), native(target).constData()) == 0) return true;
  // A filled folder that turned up after the look still stops the rename, and counts as taken.
  if (errno == EEXIST || errno == ENOTEMPTY) return false;
  fail(QStringLiteral("cannot move an item to"), target, errno);
}

void replaceFolder(const QString &shelf, const QString &id, const QString &staging, const QString &target) {
  if (::renameat2(AT_FDCWD, native(staging).constData(), AT_FDCWD, native(target).constData(),
                  RENAME_EXCHANGE) == 0) {
    // From here `staging` names the old item. The swap is flushed before the old copy is deleted,
    // so a crash cannot keep the deletion and lose the swap.
    syncFolder(shelf);
    removeTree(staging);  // now the old item
    return;
  }
  if (errno != EINVAL && errno != ENOSYS) fail(QStringLiteral("cannot replace"), target, errno);
  // Without an exchange the old item steps aside first; a crash before the
  // new one is in place leaves the old one to be put back by the sweep.
  const QString old = makeHiddenFolder(shelf, QStringLiteral("old"), id);
  // rename may replace an empty folder, which is what makeHiddenFolder just made.
  if (::rename(native(target).constData(), native(old).constData()) != 0) {
    const int code = errno;
    ::rmdir(native(old).constData());
    fail(QStringLiteral("cannot replace"), target, code);
  }
  // If this fails, the old item is moved back, and `staging` is left for the caller to remove.
  if (::rename(native(staging).constData(), native(target).constData()) != 0) {
    const int code = errno;
    ::rename(native(old).constData(), native(target).constData());
    fail(QStringLiteral("cannot replace"), target, code);
  }
  syncFolder(shelf);
  removeTree(old);
}

bool removeFolder(const QString &shelf, const QString &id, const QString &folder, QString *error) {
  if (entryAt(folder) != Entry::folder) {
    *error = QStringLiteral("not a folder: ") + folder;
    return false;
  }
  QString trash;
  try {
    // The exception ends here: callers of removeFolder get false and the text instead.
    trash = makeHiddenFolder(shelf, QStringLiteral("del"), id);
  } catch (const StateError &e) {
    *error = e.message();
    return false;
  }
  // An empty folder is replaced by rename: the item leaves its place whole.
  if (::rename(native(folder).constData(), native(trash).constData()) != 0) {
    *error = QStringLiteral("cannot remove ") + folder + QStringLiteral(": ") + systemError(errno);
    ::rmdir(native(trash).constData());
    return false;
  }
  syncFolder(shelf);
  // The item has already left its place, so a failure here leaves just a ".del-" folder, which the
  // next sweep tries again.
  if (!removeTree(trash)) {
    *error = QStringLiteral("cannot remove ") + trash;
    return false;
  }
  return true;
}

void sweepInterrupted(const QString &shelf) {
  const QDir dir(shelf);
  const QStringList hidden = dir.entryList({QStringLiteral(".*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString &name : hidden) {
    const QString path = dir.filePath(name);
    // ".old-1700-Ab12Cd" goes back to "1700" when nothing is there. When "1700" exists, the old
    // copy is surplus and falls through to the removal below.
    if (name.startsWith(QStringLiteral(".old-"))) {
      const QString id = idOfHidden(name);
      const QString target = dir.filePath(id);
      if (!id.isEmpty() && entryAt(target) == Entry::missing &&
          ::rename(native(path).constData(), native(target).constData()) == 0)
        continue;
    }
    // After an exchange the replaced item sits under a ".new-" name, so that prefix can be removed
    // whether it holds an unfinished copy or an outdated one.
    if (name.startsWith(QStringLiteral(".old-")) || name.startsWith(QStringLiteral(".new-")) ||
        name.startsWith(QStringLiteral(".del-")))
      removeTree(path);
  }
  // The save files of earlier versions left "crop.png.Ab12Cd" beside the
  // item's files when a write was cut short.
  const QStringList items = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  for (const QString &item : items) {
    const QDir folder(dir.filePath(item));
    const QStringList leftovers =
        folder.entryList({QStringLiteral("crop.png.??????"), QStringLiteral("item.json.??????")},
                         QDir::Files | QDir::Hidden | QDir::System);
    // The six question marks match exactly six characters after the dot, so "crop.png" and
    // "item.json" themselves are not listed.
    for (const QString &name : leftovers) QFile::remove(folder.filePath(name));
  }
}

}  // namespace frambo::shelf_files
