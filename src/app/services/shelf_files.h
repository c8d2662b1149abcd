#pragma once

#include <QByteArray>
#include <QString>

namespace frambo::shelf_files {

// What a path names, without following a link.
enum class Entry { missing, folder, file, link, other };
Entry entryAt(const QString &path);

// A new folder beside the items, hidden from load ("." names are no ids),
// 0700; `purpose` is "new", "old" or "del".
QString makeHiddenFolder(const QString &shelf, const QString &purpose, const QString &id);

// Creates the file (never through a link, never over one), 0600, and
// flushes it to the disk. Throws StateError.
void writePrivateFile(const QString &path, const QByteArray &bytes);

// Flushes a folder's entries (a rename into it) to the disk.
void syncFolder(const QString &path);

// Moves the whole folder `staging` to `target` when nothing is there; false
// when something is. Throws StateError on any other failure.
bool placeNew(const QString &staging, const QString &target);

// Puts `staging` in the place of the folder `target` in one step where the
// file system can, so a crash leaves the old item or the new one; the old
// one is then removed. Throws StateError.
void replaceFolder(const QString &shelf, const QString &id, const QString &staging, const QString &target);

// Takes the folder out of its place in one rename, then removes it with
// everything inside (links inside are removed, never followed). False
// when it is not a folder or cannot be removed.
bool removeFolder(const QString &shelf, const QString &id, const QString &folder, QString *error);

// Finishes what a crash interrupted: a replaced item whose new copy never
// arrived gets its old copy back; half-written and half-deleted folders and
// the save-file leftovers inside items go.
void sweepInterrupted(const QString &shelf);

}  // namespace frambo::shelf_files
