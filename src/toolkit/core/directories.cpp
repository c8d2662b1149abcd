#include "toolkit/core/directories.h"

#include <QDir>
#include <QStandardPaths>

namespace frambo {
namespace {

QString ensured(const QString &path) {
  if (!path.isEmpty()) QDir().mkpath(path);
  return path;
}

}  // namespace

QString Directories::applicationSupport() {
  return ensured(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString Directories::temporary() {
  // QDir::tempPath() answers an empty path for a TMPDIR that does not exist
  // yet (it canonicalises), so the folder is taken from the environment and
  // created with its parents.
  const QString fromEnvironment = qEnvironmentVariable("TMPDIR");
  if (!fromEnvironment.isEmpty()) return ensured(QDir::cleanPath(QDir(fromEnvironment).absolutePath()));
  return ensured(QDir::tempPath());
}

}  // namespace frambo
