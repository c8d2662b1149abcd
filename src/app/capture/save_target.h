#pragma once

#include "toolkit/core/errors.h"

#include <QByteArray>
#include <QString>

namespace frambo {

// A file that could not be written; the message names the path, the reason
// is the system's own words (strerror), for a user who needs to know why.
class FileWriteError : public StateError {
 public:
  FileWriteError(const QString &path, QString reason)
      : StateError(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + reason), reason_(std::move(reason)) {}
  const QString &reason() const { return reason_; }

 private:
  QString reason_;
};

// The first free path for a file name in a folder: "a.png", else
// "a (2).png", "a (3).png", and so on.
QString uniquePath(const QString &directory, const QString &name);

// Writes the bytes whole (a partial file never appears under the name) and
// hands them to the system; throws FileWriteError. The sync to the disk follows
// on a worker thread. private_: readable by the user alone (0600), for
// files handed to other programs.
void writeFileWhole(const QString &path, const QByteArray &bytes, bool private_ = false);

}  // namespace frambo
