#include "app/capture/save_target.h"

#include "toolkit/core/errors.h"

#include <QFileInfo>
#include <QSaveFile>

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

void writeFileWhole(const QString &path, const QByteArray &bytes, bool private_) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    throw StateError(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
  }
  if (private_) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    throw StateError(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
  }
}

}  // namespace frambo
