#pragma once

#include "app/app_log_kit/core/log_filter.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace frambo::log_export {

// "20240305-1407" for 5 March 2024, 14:07 local time.
QString stamp(const QDateTime &localTime);

// The filter's entries, oldest first, as file lines.
QStringList selectionLines(const LogEntries &entries, const LogFilter &filter);

// Lines joined by line feeds and ended by one, as copied and written.
QString joinLines(const QStringList &lines);

// The extension of a path with its dot, ".log" when it has none.
QString extensionOf(const QString &path);

// "frambo-log-20240305-1407.log": the name the save dialog suggests.
QString suggestedName(const QString &fileStem, const QString &stamp, const QString &sourcePath);

// The chosen path, with the extension appended when it carries none.
QString withExtension(const QString &chosenPath, const QString &extension);

// Writes the lines as "<stem>-<stamp>.txt" (UTF-8) into a fresh folder of
// the program's own temporary directory, readable by the user alone, and
// gives its path. Throws StateError when it cannot be written.
QCoro::Task<QString> writeSelection(QString fileStem, QString stamp, QStringList lines);

// Copies a file over the chosen path, replacing what is there. Throws
// StateError when the copy fails.
void copyReplacing(const QString &source, const QString &target);

}  // namespace frambo::log_export
