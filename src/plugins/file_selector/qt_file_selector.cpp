#include "plugins/file_selector/qt_file_selector.h"

#include "plugins/file_selector/dialog_start_folder.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <memory>

namespace frambo {
namespace {

struct DeleteLater {
  void operator()(QObject *object) const { object->deleteLater(); }
};

}  // namespace

QCoro::Task<std::optional<QString>> QtFileSelector::getSaveLocation(QString suggestedName,
                                                                    std::optional<QString> initialDirectory,
                                                                    QList<FileTypeGroup> acceptedTypes) {
  // Deleted once answered, never on close: the answer reaches the await
  // below through a queued call, which the dialog's deletion on close would
  // drop, and the await would then wait forever.
  const std::unique_ptr<QFileDialog, DeleteLater> dialog(new QFileDialog());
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
  dialog->setDirectory(dialogStartFolder(initialDirectory));
  dialog->selectFile(suggestedName);
  dialog->open();
  const int code = co_await qCoro(dialog.get(), &QDialog::finished);
  const QStringList chosen = dialog->selectedFiles();
  if (code != QDialog::Accepted || chosen.isEmpty()) co_return std::nullopt;
  co_return chosen.first();
}

}  // namespace frambo
