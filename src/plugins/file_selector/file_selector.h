#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace frambo {

struct FileTypeGroup {
  QString label;
  QStringList extensions;  // without the dot
};

// The platform's save-file dialog.
class FileSelector {
 public:
  virtual ~FileSelector() = default;
  // The chosen path, or none when the user cancelled. The dialog applies the
  // first group's first extension to a name typed without one and asks
  // before the resulting path replaces an existing file.
  virtual QCoro::Task<std::optional<QString>> getSaveLocation(QString suggestedName,
                                                              std::optional<QString> initialDirectory,
                                                              QList<FileTypeGroup> acceptedTypes) = 0;
};

}  // namespace frambo
