#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <utility>

namespace frambo {

// The application's temporary directory, created with its parents.
QCoro::Task<QString> appTempDir();

// A new, uniquely named folder "frambo_…" inside appTempDir(), readable by
// the user alone (0700): files handed to other programs go in here. Throws
// StateError when the file system refuses. Its maker removes it once no
// one needs it (AppTempFolder); one handed to another program stays until
// removeStaleAppTempDirs finds it old.
QCoro::Task<QString> createAppTempDir();

// Removes `dir` with what it holds, when it is one of createAppTempDir's
// folders (directly in the temporary directory, named "frambo_…", no
// link); anything else is left alone. False when it stays.
bool removeAppTempDir(const QString &dir);

// Removes this user's createAppTempDir folders whose newest entry is older
// than a day at `now`: the files that went to another program, which
// nobody tells us it has read. Answers how many went.
int removeStaleAppTempDirs(const QDateTime &now = QDateTime::currentDateTimeUtc());

// Owns one createAppTempDir folder: removes it when it goes, unless the
// folder was released to whoever reads it later.
class AppTempFolder {
 public:
  AppTempFolder() = default;
  explicit AppTempFolder(QString path) : path_(std::move(path)) {}
  AppTempFolder(AppTempFolder &&other) noexcept : path_(std::exchange(other.path_, QString())) {}
  AppTempFolder &operator=(AppTempFolder &&other) noexcept;
  AppTempFolder(const AppTempFolder &) = delete;
  AppTempFolder &operator=(const AppTempFolder &) = delete;
  ~AppTempFolder() { removeAppTempDir(path_); }

  const QString &path() const { return path_; }
  // Another program has the folder's file now: it stays.
  QString release() { return std::exchange(path_, QString()); }
  // Nobody needs it any more: gone now, not at the end of the scope.
  void remove() { removeAppTempDir(release()); }

 private:
  QString path_;
};

}  // namespace frambo
