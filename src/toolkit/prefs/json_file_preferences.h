#pragma once

#include "toolkit/prefs/map_backed_preferences.h"
#include "toolkit/prefs/preferences_json.h"

#include <QByteArray>
#include <memory>
#include <optional>
#include <vector>

namespace frambo {

class SerialFileWriter;
class WriteSequence;

// The real store: "preferences.json" in the application-support folder,
// read once at construction and written whole after every change.
//
// A file that cannot be read as preferences is moved aside to
// "preferences.json.bad" for inspection, and the store starts empty. An
// entry of a kind the store does not hold is left out alone and the other
// values apply; the file as it was is then copied to the same name. Either
// way the file is never replaced without having been set aside.
class JsonFilePreferences final : public MapBackedPreferences {
 public:
  JsonFilePreferences();
  explicit JsonFilePreferences(QString path);
  ~JsonFilePreferences() override;

  const QString &path() const { return path_; }

  // Blocks until every change so far is on disk (or failed).
  void waitForWrites();

 protected:
  QCoro::Task<> persist() override;

 private:
  void setDamagedFileAside(const QString &reason);
  void keepOriginalAside(const QByteArray &original, const std::vector<UnreadablePreference> &unreadable);

  QString path_;
  // Set while a damaged file could not be moved aside; writing then would
  // destroy it.
  bool damagedFileInPlace_ = false;
  // The file as it was, held while its copy aside could not be made; the
  // next write makes it first.
  std::optional<QByteArray> originalToKeep_;
  std::unique_ptr<SerialFileWriter> writer_;
  // Shared with writes in flight, which may outlive the store.
  std::shared_ptr<WriteSequence> sequence_;
};

}  // namespace frambo
