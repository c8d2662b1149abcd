#include "plugins/file_selector/qt_file_selector.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace frambo {

QCoro::Task<std::optional<QString>> QtFileSelector::getSaveLocation(QString suggestedName,
                                                                    std::optional<QString> initialDirectory,
                                                                    QList<FileTypeGroup> acceptedTypes) {
  QPointer<QFileDialog> dialog = new QFileDialog();
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  // The dialog adds the suffix before its overwrite check, so "shot" never
  // silently replaces an existing "shot.png".
  dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
  QStringList filters;
  for (const FileTypeGroup &group : acceptedTypes) {
    QStringList patterns;
    for (const QString &ext : group.extensions) patterns << QStringLiteral("*.") + ext;
    filters << group.label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
  }
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  if (!acceptedTypes.isEmpty() && !acceptedTypes.first().extensions.isEmpty()) {
    dialog->setDefaultSuffix(acceptedTypes.first().extensions.first());
  }
  if (initialDirectory) dialog->setDirectory(*initialDirectory);
  dialog->selectFile(suggestedName);
  dialog->open();
  const int code = co_await qCoro(dialog.data(), &QDialog::finished);
  if (!dialog || code != QDialog::Accepted || dialog->selectedFiles().isEmpty()) co_return std::nullopt;
  co_return dialog->selectedFiles().first();
}

}  // namespace frambo
