#include "plugins/file_selector/dialog_start_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace frambo {
namespace {

bool isFolder(const QString &path) { return !path.isEmpty() && QDir::isAbsolutePath(path) && QFileInfo(path).isDir(); }

}  // namespace

QString dialogStartFolder(const std::optional<QString> &preferred, const QString &pictures, const QString &home) {
  if (preferred && isFolder(*preferred)) return QDir::cleanPath(*preferred);
  if (isFolder(pictures)) return QDir::cleanPath(pictures);
  return home;
}

QString dialogStartFolder(const std::optional<QString> &preferred) {
  // Qt reads the user-dirs file as xdg-user-dir does, and names
  // ~/Pictures where it has no entry; that folder need not exist.
  return dialogStartFolder(preferred, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                           QDir::homePath());
}

}  // namespace frambo
