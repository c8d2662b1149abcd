#pragma once

#include <QString>
#include <QStringList>

namespace frambo {

// What KWin finds for a program among the installed menu entries. KWin
// grants a restricted interface to a caller whose executable is the first
// word of an application entry's Exec, resolved as a path; the first such
// entry's X-KDE-DBUS-Restricted-Interfaces decides.
struct KWinEntryMatch {
  // The entry KWin takes for the program; empty when none starts it.
  QString entry;
  bool namesInterface = false;
  // Entries of this program's desktop id whose Exec does not start it, as
  // "path (Exec=value)".
  QStringList strays;
};

// Looks through `dataDirs` (most important first; each holds an
// "applications" folder) for the entries that start `executable`
// (a resolved path), and whether the first names `interface`.
KWinEntryMatch kwinEntryFor(const QString &executable, const QStringList &dataDirs, const QString &interface);

// The folders the desktop reads menu entries from: $XDG_DATA_HOME (else
// ~/.local/share), then $XDG_DATA_DIRS (else /usr/local/share:/usr/share).
QStringList menuDataDirs();

// A sentence for the log on whether KWin's rule lets this program (its
// /proc/self/exe) use `interface`, and if not, what is missing.
QString kwinEntryVerdict(const QString &interface);
// The same for any executable and folders.
QString kwinEntryVerdict(const QString &executable, const QStringList &dataDirs, const QString &interface);

}  // namespace frambo
