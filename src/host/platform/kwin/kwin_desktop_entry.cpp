/*
 * Predicts whether KWin will grant a restricted interface to an executable, by walking the
 * installed menu entries. kwinEntryFor lists the .desktop files of each data folder, parses them
 * with readEntry and compares the file that Exec starts with the executable, both as canonical
 * paths. kwinEntryVerdict turns the match into a sentence for the log. Nothing is cached between
 * calls, so a newly installed entry shows up in the next verdict.
 */
#include "host/platform/kwin/kwin_desktop_entry.h"

#include "toolkit/core/application.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

namespace frambo {
namespace {

// The defaults also stand for a file that can't be opened: `application` stays false, so
// kwinEntryFor passes over it.
struct Entry {
  QString exec;
  QString interfaces;
  bool application = false;
  bool hidden = false;
};

// The keys of the [Desktop Entry] group that KWin's rule reads.
Entry readEntry(const QString &path) {
  Entry e;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return e;
  QTextStream in(&file);
  bool inMain = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // Other groups, such as "[Desktop Action new]", can have an Exec of their own, which must
      // not replace the main one.
      inMain = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inMain) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Splits at the first '=', so "Exec=env A=b" keeps "env A=b" as its value. Lines without '='
    // or without a key are dropped.
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    if (key == QLatin1String("Exec")) {
      e.exec = value;
    } else if (key == QLatin1String("Type")) {
      e.application = value == QLatin1String("Application");
    } else if (key == QLatin1String("Hidden")) {
      e.hidden = value == QLatin1String("true");
    } else if (key == QLatin1String("X-KDE-DBUS-Restricted-Interfaces")) {
      e.interfaces = value;
    }
  }
  return e;
}

// Exec's first word, its quotes and backslash escapes undone.
QString firstWord(const QString &exec) {
  QString word;
  bool quoted = false;
  // For `"/opt/my app/run" %U` the quotes keep the space, and the space after the closing quote
  // ends the word: /opt/my app/run. Leading spaces are skipped, because the word is still empty
  // there.
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
      word += exec[++i];
    } else if (c == QLatin1Char('"')) {
      quoted = !quoted;
    } else if (c.isSpace() && !quoted) {
      if (!word.isEmpty()) break;
    } else {
      word += c;
    }
  }
  return word;
}

// A relative word resolves against KWin's working folder, which is no
// program's: only an absolute one names a file.
QString resolved(const QString &word) {
  if (!QDir::isAbsolutePath(word)) return {};
  // Symbolic links are followed, so an Exec that names a link still matches the real program. A
  // file that doesn't exist gives an empty string.
  return QFileInfo(word).canonicalFilePath();
}

}  // namespace

KWinEntryMatch kwinEntryFor(const QString &executable, const QStringList &dataDirs, const QString &interface) {
  KWinEntryMatch match;
  const QString target = QFileInfo(executable).canonicalFilePath();
  const QString ownId = QLatin1String(kAppId) + QStringLiteral(".desktop");
  static const QRegularExpression separators(QStringLiteral("[;,]"));
  // An entry's desktop id is its path below "applications", folders joined
  // by '-'; the first folder holding an id hides the others' entries of it.
  QSet<QString> seen;
  for (const QString &dir : dataDirs) {
    const QString root = QDir(dir).filePath(QStringLiteral("applications"));
    QStringList paths;
    QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) paths << it.next();
    // The iterator promises no order; sorting makes the first match within a folder the same on
    // each run.
    paths.sort();
    for (const QString &path : paths) {
      // For example, kde/foo.desktop gets the id kde-foo.desktop.
      const QString id = QDir(root).relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
      if (seen.contains(id)) continue;
      // Recorded before the entry is read, so a Hidden=true copy in an earlier folder still masks
      // the entry of the same id in a later one.
      seen.insert(id);
      const Entry e = readEntry(path);
      if (!e.application || e.hidden) continue;
      // An executable that can't be resolved gives an empty target, which would otherwise equal
      // each unresolvable Exec.
      if (!target.isEmpty() && resolved(firstWord(e.exec)) == target) {
        if (match.entry.isEmpty()) {
          match.entry = path;
          // Whole names are compared, so an interface that merely begins with the wanted name
          // doesn't count. Later matching entries can't change this answer.
          match.namesInterface = e.interfaces.split(separators, Qt::SkipEmptyParts).contains(interface);
        }
      } else if (id == ownId) {
        match.strays << QStringLiteral("%1 (Exec=%2)").arg(path, e.exec);
      }
    }
  }
  return match;
}

QStringList menuDataDirs() {
  QStringList dirs;
  const QString home = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is treated like an unset one.
  dirs << (QDir::isAbsolutePath(home) ? home : QDir::homePath() + QStringLiteral("/.local/share"));
  QString system = qEnvironmentVariable("XDG_DATA_DIRS");
  if (system.isEmpty()) system = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString &dir : system.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    if (QDir::isAbsolutePath(dir) && !dirs.contains(dir)) dirs << dir;
  }
  return dirs;
}

QString kwinEntryVerdict(const QString &executable, const QStringList &dataDirs, const QString &interface) {
  const KWinEntryMatch match = kwinEntryFor(executable, dataDirs, interface);
  if (!match.entry.isEmpty() && match.namesInterface) {
    return QStringLiteral("the installed menu entry %1 starts %2 and names %3, which is what KWin asks for "
                          "(KWin reads new entries through its application cache)")
        .arg(match.entry, executable, interface);
  }
  if (!match.entry.isEmpty()) {
    return QStringLiteral("the installed menu entry %1, which KWin takes for %2, does not name %3 in "
                          "X-KDE-DBUS-Restricted-Interfaces")
        .arg(match.entry, executable, interface);
  }
  QString why = QStringLiteral("no installed menu entry starts %1 (its Exec must name that file by its path)")
                    .arg(executable);
  if (!match.strays.isEmpty()) {
    why += QStringLiteral(": ") + match.strays.join(QStringLiteral(", ")) + QStringLiteral(" does not name it so");
  } else {
    why += QStringLiteral(": install Frambo's package, whose app.frambo.Frambo.desktop does");
  }
  return why;
}

QString kwinEntryVerdict(const QString &interface) {
  // The link leads to the running binary itself, whatever name or path it was started by.
  const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  return kwinEntryVerdict(executable, menuDataDirs(), interface);
}

}  // namespace frambo
