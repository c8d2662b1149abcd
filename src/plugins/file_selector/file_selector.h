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
  // The chosen path, or none when the user cancelled. Qt's dialog applies
  // the first group's first extension to a name typed without one and asks
  // before the resulting path replaces an existing file; the desktop's
  // gives the name as typed, so the caller adds the extension and never
  // replaces a file the dialog did not ask about. With no initial
  // directory, or one that is gone, it opens as dialogStartFolder says.
  virtual QCoro::Task<std::optional<QString>> getSaveLocation(QString suggestedName,
                                                              std::optional<QString> initialDirectory,
                                                              QList<FileTypeGroup> acceptedTypes) = 0;
};

}  // namespace frambo
