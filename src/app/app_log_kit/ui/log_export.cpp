/*
 * Builds the text and names of a log export and puts the bytes on disk. Filtered entries become
 * lines, are joined and written to a temporary file whose path goes back to the caller, while a
 * whole file is copied straight to a chosen path. Nothing is shared between calls, and failures to
 * open, write or commit surface as StateError.
 */
#include "app/app_log_kit/ui/log_export.h"

#include "app/app_ui_kit/files/app_temp.h"
#include "toolkit/core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <unistd.h>

namespace frambo::log_export {

QString stamp(const QDateTime &localTime) {
  return localTime.toString(QStringLiteral("yyyyMMdd-HHmm"));
}

QStringList selectionLines(const LogEntries &entries, const LogFilter &filter) {
  QStringList lines;
  for (const LogEntry &entry : filter.apply(entries)) lines.append(entry.formatLine());
  return lines;
}

QString joinLines(const QStringList &lines) {
  if (lines.isEmpty()) return {};
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString extensionOf(const QString &path) {
  const QString suffix = QFileInfo(path).suffix();
  return suffix.isEmpty() ? QStringLiteral(".log") : QLatin1Char('.') + suffix;
}

QString suggestedName(const QString &fileStem, const QString &stamp, const QString &sourcePath) {
  return fileStem + QLatin1Char('-') + stamp + extensionOf(sourcePath);
}

QString withExtension(const QString &chosenPath, const QString &extension) {
  return QFileInfo(chosenPath).suffix().isEmpty() ? chosenPath + extension : chosenPath;
}

// The arguments are taken by value because the coroutine may suspend at the co_await, when
// references to a caller's temporaries could already dangle.
QCoro::Task<QString> writeSelection(QString fileStem, QString stamp, QStringList lines) {
  // A private folder rather than a known name in the shared /tmp: another
  // local user could read the log there or plant a link under the name.
  // A write that fails takes its folder with it.
  AppTempFolder dir(co_await createAppTempDir());
  const QString path = QDir(dir.path()).filePath(fileStem + QLatin1Char('-') + stamp + QStringLiteral(".txt"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    throw StateError(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
  }
  const QByteArray bytes = joinLines(lines).toUtf8();
  // The count compared is UTF-8 bytes, not characters. flush() has to come before fsync(), which
  // sees only what has left QFile's own buffer.
  if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
    throw StateError(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
  }
  // Until here a throw lets dir's destructor act on the folder; from here on the file outlives
  // this call.
  dir.release();
  co_return path;
}

void copyReplacing(const QString &source, const QString &target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    throw StateError(QStringLiteral("cannot read ") + source + QStringLiteral(": ") + in.errorString());
  }
  // QSaveFile writes beside the target and swaps it in on commit(), so an early exit leaves the
  // previous file as it was.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) {
    throw StateError(QStringLiteral("cannot write ") + target + QStringLiteral(": ") + out.errorString());
  }
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(1 << 16);
    if (chunk.isEmpty() && in.error() != QFile::NoError) break;
    if (out.write(chunk) != chunk.size()) break;
  }
  // The read error is tested first, so a partly read source is never committed. A short write
  // needs no flag, since QSaveFile then makes commit() fail.
  if (in.error() != QFile::NoError || !out.commit()) {
    throw StateError(QStringLiteral("cannot save ") + target + QStringLiteral(": ") + out.errorString());
  }
}

}  // namespace frambo::log_export
