/*
 * Holds preferences in a public map, so a test can plant values and inspect what was stored
 * without going through the interface. The typed getters share get(), which insists on the exact
 * stored type; the setters and remove() change the map first and then finish in written().
 */
#pragma once

#include "toolkit/prefs/preferences.h"

#include <QMap>
#include <QVariant>
#include <stdexcept>

namespace frambo::testing {

// Preferences in memory, with a count of writes and an optional failure of
// every setter (the value still changes first, as in the real stores).
class FakePreferences : public Preferences {
 public:
  QMap<QString, QVariant> values;
  // Counts removals too, and also writes that then fail, since the count goes up before the throw.
  int writes = 0;
  bool failWrites = false;
  // Affects the typed getters only; contains() and keys() go on working.
  bool failReads = false;

  std::optional<bool> getBool(const QString &key) const override { return get<bool>(key, QMetaType::Bool); }
  std::optional<qint64> getInt(const QString &key) const override {
    return get<qint64>(key, QMetaType::LongLong);
  }
  std::optional<double> getDouble(const QString &key) const override {
    return get<double>(key, QMetaType::Double);
  }
  std::optional<QString> getString(const QString &key) const override {
    return get<QString>(key, QMetaType::QString);
  }
  std::optional<QStringList> getStringList(const QString &key) const override {
    return get<QStringList>(key, QMetaType::QStringList);
  }
  bool contains(const QString &key) const override { return values.contains(key); }
  QStringList keys() const override { return values.keys(); }

  QCoro::Task<> setBool(const QString &key, bool value) override { return set(key, value); }
  QCoro::Task<> setInt(const QString &key, qint64 value) override { return set(key, value); }
  QCoro::Task<> setDouble(const QString &key, double value) override { return set(key, value); }
  QCoro::Task<> setString(const QString &key, const QString &value) override { return set(key, value); }
  QCoro::Task<> setStringList(const QString &key, const QStringList &value) override {
    return set(key, value);
  }
  QCoro::Task<> remove(const QString &key) override {
    values.remove(key);
    return written();
  }

 private:
  // Never converts: a missing key and a value of another type both give nullopt. An int planted
  // directly in values is not found by getInt, which asks for LongLong.
  template <typename T>
  std::optional<T> get(const QString &key, QMetaType::Type type) const {
    if (failReads) throw std::runtime_error("preferences unreadable");
    const auto it = values.constFind(key);
    if (it == values.constEnd() || it->typeId() != type) return std::nullopt;
    return it->value<T>();
  }
  // Not a coroutine itself, so the map has changed before the task of written() even exists.
  QCoro::Task<> set(const QString &key, QVariant value) {
    values[key] = std::move(value);
    return written();
  }
  // The co_return makes this a coroutine, so the exception is kept in the task and comes out where
  // the task is awaited, not at the call of the setter.
  QCoro::Task<> written() {
    ++writes;
    if (failWrites) throw std::runtime_error("preferences not writable");
    co_return;
  }
};

}  // namespace frambo::testing
