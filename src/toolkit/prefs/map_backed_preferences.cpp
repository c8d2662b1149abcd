/*
 * Answers typed reads from a map in memory and turns every setter but remove into a call of
 * store(), which changes the map and then awaits the derived store's persist(). A change is
 * therefore visible to reads even when writing it later fails. Reads never convert between types:
 * a key set through setInt gives none from getDouble.
 */
#include "toolkit/prefs/map_backed_preferences.h"

#include <cmath>
#include <stdexcept>

namespace frambo {

MapBackedPreferences::MapBackedPreferences(PreferenceValues values) : values_(std::move(values)) {}

template <typename T>
std::optional<T> MapBackedPreferences::get(const QString &key) const {
  // A missing key and a key held under another type both end as nullopt; contains() tells the two
  // apart.
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (const T *value = std::get_if<T>(&it->second)) return *value;
  return std::nullopt;
}

std::optional<bool> MapBackedPreferences::getBool(const QString &key) const { return get<bool>(key); }
std::optional<qint64> MapBackedPreferences::getInt(const QString &key) const { return get<qint64>(key); }
std::optional<double> MapBackedPreferences::getDouble(const QString &key) const { return get<double>(key); }
std::optional<QString> MapBackedPreferences::getString(const QString &key) const {
  return get<QString>(key);
}
std::optional<QStringList> MapBackedPreferences::getStringList(const QString &key) const {
  return get<QStringList>(key);
}

bool MapBackedPreferences::contains(const QString &key) const { return values_.count(key) != 0; }

QStringList MapBackedPreferences::keys() const {
  QStringList result;
  result.reserve(static_cast<qsizetype>(values_.size()));
  for (const auto &entry : values_) result << entry.first;
  return result;
}

QCoro::Task<> MapBackedPreferences::setBool(const QString &key, bool value) { return store(key, value); }
QCoro::Task<> MapBackedPreferences::setInt(const QString &key, qint64 value) { return store(key, value); }
QCoro::Task<> MapBackedPreferences::setString(const QString &key, const QString &value) {
  return store(key, value);
}
QCoro::Task<> MapBackedPreferences::setStringList(const QString &key, const QStringList &value) {
  return store(key, value);
}

QCoro::Task<> MapBackedPreferences::setDouble(const QString &key, double value) {
  // JSON has no NaN or infinity; a file holding one would not read back.
  if (!std::isfinite(value)) {
    // The key is a parameter and not a capture because the lambda object dies with this statement,
    // while a parameter is copied into the coroutine's frame. The co_return, though never reached,
    // makes the body a coroutine, so the exception fails the returned task instead of leaving
    // setDouble directly. The map is not touched.
    return [](QString key) -> QCoro::Task<> {
      throw std::invalid_argument(
          QStringLiteral("Preference \"%1\" cannot hold a non-finite number").arg(key).toStdString());
      co_return;
    }(key);
  }
  return store(key, value);
}

// Takes key and value by value, so the coroutine owns them and does not depend on the caller's
// references while it is suspended.
QCoro::Task<> MapBackedPreferences::store(QString key, PreferenceValue value) {
  values_.insert_or_assign(std::move(key), std::move(value));
  co_await persist();
}

// Persists even when the key was absent. The key is used only before the return, so the reference
// need not outlive the call.
QCoro::Task<> MapBackedPreferences::remove(const QString &key) {
  values_.erase(key);
  return persist();
}

}  // namespace frambo
