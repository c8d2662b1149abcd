/*
 * Loads preferences from a JSON file at construction and writes the whole set back through a
 * serial writer. A file that cannot be read or decoded is moved to a ".bad" name; one that is
 * readable in part stays and is copied there. If either step fails, damagedFileInPlace_ or
 * originalToKeep_ remembers it, and persist() retries before it lets a write replace the file.
 * Tickets from a shared WriteSequence make persist() calls complete in the order they began.
 */
#include "toolkit/prefs/json_file_preferences.h"

#include "toolkit/core/debug_print.h"
#include "toolkit/core/directories.h"
#include "toolkit/prefs/preferences_json.h"
#include "toolkit/prefs/serial_file_writer.h"
#include "toolkit/prefs/write_sequence.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace frambo {
namespace {

QString badPath(const QString &path) { return path + QStringLiteral(".bad"); }

// Replaces an older inspection copy: the newest damage is the one to look at.
// True when nothing is left at path.
bool moveAside(const QString &path) {
  if (!QFileInfo::exists(path)) return true;
  const QString target = badPath(path);
  // QFile::rename does not overwrite an existing file, so the older copy has to go first.
  if (QFileInfo::exists(target) && !QFile::remove(target)) return false;
  if (!QFile::rename(path, target)) return false;
  restrictFileToOwner(target);
  return true;
}

// The save file's own temporary copies ("preferences.json.Ab12Cd") of
// writes a crash interrupted; nothing else ever completes them.
void sweepInterruptedWrites(const QString &path) {
  const QFileInfo info(path);
  const QString prefix = info.fileName() + QLatin1Char('.');
  const QDir dir = info.dir();
  const QStringList names =
      dir.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString &name : names) {
    const QStringView tail = QStringView(name).mid(prefix.size());
    // The pattern's question marks match any six characters, so this check spares a name such as
    // "preferences.json.my-old", whose hyphen no temporary name has.
    const bool temporary = std::all_of(tail.begin(), tail.end(), [](QChar c) {
      return c.isLetterOrNumber() && c.unicode() < 128;
    });
    if (temporary) QFile::remove(dir.filePath(name));
  }
}

}  // namespace

JsonFilePreferences::JsonFilePreferences()
    : JsonFilePreferences(Directories::applicationSupport() + QStringLiteral("/preferences.json")) {}

JsonFilePreferences::JsonFilePreferences(QString path) : path_(std::move(path)) {
  sweepInterruptedWrites(path_);
  sweepInterruptedWrites(badPath(path_));
  QFile file(path_);
  if (file.exists()) {
    restrictFileToOwner(path_);
    if (!file.open(QIODevice::ReadOnly)) {
      setDamagedFileAside(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    } else {
      const QByteArray bytes = file.readAll();
      file.close();
      try {
        DecodedPreferences decoded = decodePreferences(bytes);
        replaceValues(std::move(decoded.values));
        // The values that could be decoded are already in effect; the full original is kept
        // because the next write would drop the unreadable ones.
        if (!decoded.unreadable.empty()) keepOriginalAside(bytes, decoded.unreadable);
      } catch (const DamagedPreferencesError &e) {
        setDamagedFileAside(QString::fromUtf8(e.what()));
      }
    }
  }
  writer_ = std::make_unique<SerialFileWriter>(path_);
  sequence_ = std::make_shared<WriteSequence>();
}

JsonFilePreferences::~JsonFilePreferences() = default;

void JsonFilePreferences::waitForWrites() { writer_->waitUntilIdle(); }

void JsonFilePreferences::setDamagedFileAside(const QString &reason) {
  const QString name = QFileInfo(path_).fileName();
  // A failed move is remembered, so that persist() tries again instead of overwriting the damaged
  // file.
  damagedFileInPlace_ = !moveAside(path_);
  if (damagedFileInPlace_) {
    debugPrint(QStringLiteral("[prefs] %1: %2; starting empty, and it could not be moved aside, "
                              "so changes will not be saved")
                   .arg(name, reason));
  } else {
    debugPrint(QStringLiteral("[prefs] %1: %2; starting empty, kept as %3")
                   .arg(name, reason, QFileInfo(badPath(path_)).fileName()));
  }
}

void JsonFilePreferences::keepOriginalAside(const QByteArray &original,
                                            const std::vector<UnreadablePreference> &unreadable) {
  const QString name = QFileInfo(path_).fileName();
  const QString copy = QFileInfo(badPath(path_)).fileName();
  for (const UnreadablePreference &entry : unreadable) {
    debugPrint(QStringLiteral("[prefs] %1: %2; left out, the other values apply").arg(name, entry.reason));
  }
  const QString error = replaceFileContent(badPath(path_), original);
  if (error.isEmpty()) {
    debugPrint(QStringLiteral("[prefs] %1: kept as it was as %2").arg(name, copy));
  } else {
    // Held in memory until persist() manages to store it, as the next write to path_ would replace
    // the original.
    originalToKeep_ = original;
    debugPrint(QStringLiteral("[prefs] %1: could not be kept as it was as %2 (%3), so changes will not be saved "
                              "until it can")
                   .arg(name, copy, error));
  }
}

QCoro::Task<> JsonFilePreferences::persist() {
  // The local shared pointer keeps the sequence alive across the suspensions below. After the
  // write has been awaited, the code uses locals and no members.
  const std::shared_ptr<WriteSequence> sequence = sequence_;
  // Taken before the first suspension, so tickets follow the order of the calls.
  const quint64 ticket = sequence->start();
  std::exception_ptr error;
  try {
    if (damagedFileInPlace_) {
      damagedFileInPlace_ = !moveAside(path_);
      if (damagedFileInPlace_) {
        throw PreferencesWriteError(
            QStringLiteral("Could not write preferences to %1: the damaged file there could not be "
                           "moved aside to %2")
                .arg(path_, badPath(path_)));
      }
    }
    if (originalToKeep_) {
      const QString failure = replaceFileContent(badPath(path_), *originalToKeep_);
      if (!failure.isEmpty()) {
        throw PreferencesWriteError(
            QStringLiteral("Could not write preferences to %1: the file as it was could not be kept as %2 (%3)")
                .arg(path_, badPath(path_), failure));
      }
      // Dropped once the copy is stored; otherwise each later write would store it again.
      originalToKeep_.reset();
    }
    // The values are encoded before this suspends, so changes made while the write is under way
    // are not part of it.
    co_await writer_->write(encodePreferences(values()));
  } catch (...) {
    // The error is held back because a failed call must still take its turn and finish its ticket,
    // or later calls would go on waiting. A handler cannot contain co_await, so the waiting
    // happens after it.
    error = std::current_exception();
  }
  // A write can finish before an earlier one has been seen to; callers
  // must still see them complete in call order.
  while (!sequence->isTurn(ticket)) co_await sequence->turn(ticket);
  sequence->finish();
  if (error) std::rethrow_exception(error);
}

}  // namespace frambo

