/*
 * Implements FileSelector with a QFileDialog; the task finishes when the user has answered or
 * cancelled the dialog.
 */
#pragma once

#include "plugins/file_selector/file_selector.h"

namespace frambo {

class QtFileSelector : public FileSelector {
 public:
  QCoro::Task<std::optional<QString>> getSaveLocation(QString suggestedName, std::optional<QString> initialDirectory,
                                                      QList<FileTypeGroup> acceptedTypes) override;
};

}  // namespace frambo
