#include "app/app_ui_kit/files/app_temp.h"

#include "toolkit/core/directories.h"
#include "toolkit/core/errors.h"

#include <QDir>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace frambo {

QCoro::Task<QString> appTempDir() {
  const QString dir = Directories::temporary();
  if (!QDir().mkpath(dir)) throw StateError(QStringLiteral("cannot create the temporary directory ") + dir);
  co_return dir;
}

QCoro::Task<QString> createAppTempDir() {
  const QString base = co_await appTempDir();
  // mkdtemp creates the folder with mode 0700 and a name nobody else can
  // have claimed, unlike choosing a name and then creating it.
  QByteArray pattern = QFile::encodeName(QDir(base).filePath(QStringLiteral("frambo_XXXXXX")));
  if (!::mkdtemp(pattern.data())) {
    const int error = errno;
    throw StateError(QStringLiteral("cannot create a temporary folder in ") + base + QStringLiteral(": ") +
                     QString::fromLocal8Bit(std::strerror(error)));
  }
  co_return QFile::decodeName(pattern);
}

}  // namespace frambo
