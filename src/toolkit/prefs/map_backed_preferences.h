#pragma once

#include "toolkit/prefs/preference_value.h"
#include "toolkit/prefs/preferences.h"

namespace frambo {

// The part both stores share: typed reads from the values in memory, and
// setters that change memory first and then ask the store to persist.
class MapBackedPreferences : public Preferences {
 public:
  std::optional<bool> getBool(const QString &key) const override;
  std::optional<qint64> getInt(const QString &key) const override;
  std::optional<double> getDouble(const QString &key) const override;
  std::optional<QString> getString(const QString &key) const override;
  std::optional<QStringList> getStringList(const QString &key) const override;
  bool contains(const QString &key) const override;
  QStringList keys() const override;

  QCoro::Task<> setBool(const QString &key, bool value) override;
  QCoro::Task<> setInt(const QString &key, qint64 value) override;
  QCoro::Task<> setDouble(const QString &key, double value) override;
  QCoro::Task<> setString(const QString &key, const QString &value) override;
  QCoro::Task<> setStringList(const QString &key, const QStringList &value) override;
  QCoro::Task<> remove(const QString &key) override;

 protected:
  explicit MapBackedPreferences(PreferenceValues values = {});

  const PreferenceValues &values() const { return values_; }
  void replaceValues(PreferenceValues values) { values_ = std::move(values); }

  // Persists values() as they are now. Implementations must take their
  // snapshot before the first suspension; later changes belong to later
  // writes. Completes when written; completions follow call order.
  virtual QCoro::Task<> persist() = 0;

 private:
  template <typename T>
  std::optional<T> get(const QString &key) const;
  QCoro::Task<> store(QString key, PreferenceValue value);

  PreferenceValues values_;
};

}  // namespace frambo
