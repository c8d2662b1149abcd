#pragma once

#include <QByteArray>
#include <QString>

namespace frambo {

// The first free path for a file name in a folder: "a.png", else
// "a (2).png", "a (3).png", and so on.
QString uniquePath(const QString &directory, const QString &name);

// Writes the bytes whole (a partial file never appears under the name) and
// hands them to the system; throws StateError. The sync to the disk follows
// on a worker thread. private_: readable by the user alone (0600), for
// files handed to other programs.
void writeFileWhole(const QString &path, const QByteArray &bytes, bool private_ = false);

}  // namespace frambo
