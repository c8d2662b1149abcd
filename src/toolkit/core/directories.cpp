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

QString Directories::temporary() { return ensured(QDir::tempPath()); }

}  // namespace frambo
