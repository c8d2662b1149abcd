#include "plugins/share/mime_applications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <optional>

namespace frambo {

namespace {

// One group of an ini-like freedesktop file: key to raw value.
using Group = QHash<QString, QString>;

QHash<QString, Group> readGroups(const QString &path) {
  QHash<QString, Group> groups;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return groups;
  QTextStream in(&file);
  in.setEncoding(QStringConverter::Utf8);
  QString current;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      current = line.mid(1, line.size() - 2);
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0 || current.isEmpty()) continue;
    const QString key = line.left(eq).trimmed();
    // The first of a repeated key holds, as in every reader of these files.
    Group &group = groups[current];
    if (!group.contains(key)) group.insert(key, line.mid(eq + 1).trimmed());
  }
  return groups;
}

QStringList listOf(const QString &value) {
  QStringList out;
  for (const QString &part : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString item = part.trimmed();
    if (!item.isEmpty()) out << item;
  }
  return out;
}

bool isTrue(const QString &value) { return value == QLatin1String("true"); }

struct Entry {
  QStringList mimeTypes;
  bool shown = false;
};

// Whether a menu may offer the entry on this desktop.
bool shownHere(const Group &g, const QStringList &desktops) {
  if (g.value(QStringLiteral("Type")) != QLatin1String("Application")) return false;
  if (isTrue(g.value(QStringLiteral("Hidden"))) || isTrue(g.value(QStringLiteral("NoDisplay")))) return false;
  if (g.value(QStringLiteral("Exec")).isEmpty()) return false;
  const auto onDesktop = [&desktops](const QString &list) {
    for (const QString &name : listOf(list)) {
      if (desktops.contains(name.toLower())) return true;
    }
    return false;
  };
  if (g.contains(QStringLiteral("OnlyShowIn")) && !onDesktop(g.value(QStringLiteral("OnlyShowIn")))) return false;
  if (onDesktop(g.value(QStringLiteral("NotShowIn")))) return false;
  const QString tryExec = g.value(QStringLiteral("TryExec"));
  if (!tryExec.isEmpty()) {
    if (QFileInfo(tryExec).isAbsolute()) return QFileInfo(tryExec).isExecutable();
    return !QStandardPaths::findExecutable(tryExec).isEmpty();
  }
  return true;
}

// The entries of one applications folder by id (a file in a subfolder is
// named with its folder: kde/viewer.desktop is kde-viewer.desktop), in id
// order.
QList<std::pair<QString, QString>> entryFiles(const QString &folder) {
  QList<std::pair<QString, QString>> files;
  const QString root = QDir(folder).absolutePath();
  QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QString id = QDir(root).relativeFilePath(path);
    id.replace(QLatin1Char('/'), QLatin1Char('-'));
    files.append({id, path});
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

MimeAppFolders MimeAppFolders::fromEnvironment() {
  const auto env = [](const char *name, const QString &fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
  };
  MimeAppFolders f;
  f.config << env("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
  f.config << env("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
  f.data << env("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
  f.data << env("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const QString &name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
    f.desktops << name.toLower();
  return f;
}

QStringList applicationsOpening(const QString &mimeType, const MimeAppFolders &folders) {
  // The type and the types it is a kind of (an alias names the same type).
  QStringList types{mimeType};
  const QMimeType known = QMimeDatabase().mimeTypeForName(mimeType);
  if (known.isValid()) {
    types << known.name() << known.aliases();
    for (const QString &parent : known.allAncestors()) {
      // Everything is a kind of octet stream; what opens any file is not an
      // application for this one.
      if (parent != QLatin1String("application/octet-stream")) types << parent;
    }
  }
  types.removeDuplicates();
  const auto opens = [&types](const QStringList &listed) {
    for (const QString &t : listed) {
      if (types.contains(t)) return true;
    }
    return false;
  };

  // Every entry by id; the most important folder's file of an id holds,
  // even when it hides the entry.
  QHash<QString, Entry> entries;
  QList<QStringList> byFolder;
  QStringList applicationFolders;
  for (const QString &data : folders.data) applicationFolders << data + QStringLiteral("/applications");
  for (const QString &folder : applicationFolders) {
    QStringList ids;
    for (const auto &[id, path] : entryFiles(folder)) {
      if (entries.contains(id)) continue;
      const Group g = readGroups(path).value(QStringLiteral("Desktop Entry"));
      Entry e;
      e.mimeTypes = listOf(g.value(QStringLiteral("MimeType")));
      e.shown = shownHere(g, folders.desktops);
      entries.insert(id, e);
      ids << id;
    }
    byFolder << ids;
  }
  const auto usable = [&entries](const QString &id) {
    const auto it = entries.constFind(id);
    return it != entries.constEnd() && it->shown;
  };

  // The mimeapps.list files, most important first: per folder the
  // desktop's own, then the common one.
  QStringList lists;
  const auto listsIn = [&](const QString &folder) {
    for (const QString &desktop : folders.desktops) lists << folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
    lists << folder + QStringLiteral("/mimeapps.list");
  };
  for (const QString &folder : folders.config) listsIn(folder);
  for (const QString &folder : applicationFolders) listsIn(folder);

  QStringList out;
  QStringList added;
  QSet<QString> removed;
  const auto valuesFor = [&types](const Group &group) {
    QStringList ids;
    for (const QString &t : types) ids << listOf(group.value(t));
    return ids;
  };
  for (const QString &path : lists) {
    const QHash<QString, Group> groups = readGroups(path);
    for (const QString &id : valuesFor(groups.value(QStringLiteral("Default Applications")))) {
      if (usable(id) && !out.contains(id)) out << id;
    }
    // A removal holds for what this file and the less important ones add.
    const QStringList removes = valuesFor(groups.value(QStringLiteral("Removed Associations")));
    for (const QString &id : removes) removed.insert(id);
    for (const QString &id : valuesFor(groups.value(QStringLiteral("Added Associations")))) {
      if (!removed.contains(id) && usable(id) && !added.contains(id)) added << id;
    }
  }
  for (const QString &id : added) {
    if (!out.contains(id)) out << id;
  }
  for (const QStringList &ids : byFolder) {
    for (const QString &id : ids) {
      if (out.contains(id) || removed.contains(id) || !usable(id)) continue;
      if (opens(entries.value(id).mimeTypes)) out << id;
    }
  }
  return out;
}

}  // namespace frambo
