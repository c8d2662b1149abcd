/*
 * Provides an in-memory Preferences store whose slow, ordered or failing writes a test can
 * control. Reads see memory_, which a setter changes at once. The setters and remove all go
 * through write(), which takes a ticket, waits for its turn and only then updates written_ and the
 * log. Waiting uses timers, so an event loop must run for writes to finish.
 */
#pragma once

#include "toolkit/prefs/preferences.h"

#include <QCoro/QCoroTimer>
#include <chrono>
#include <map>
#include <stdexcept>
#include <variant>

namespace frambo::testing {

// A preferences store in memory with a separate "written" copy (what a
// reopened store would read). Writes finish in call order; they can be held
// back to observe ordering, or made to fail.
class FakePreferences : public Preferences {
 public:
  using Value = std::variant<bool, qint64, double, QString, QStringList>;
  using Values = std::map<QString, Value>;

  // The order matters: memory_ is declared first and so copies initial before written_ moves it
  // away. Swapping the two fields would leave memory_ reading a moved-from map.
  explicit FakePreferences(Values initial = {}) : memory_(initial), written_(std::move(initial)) {}

  std::optional<bool> getBool(const QString &key) const override { return get<bool>(key); }
  std::optional<qint64> getInt(const QString &key) const override { return get<qint64>(key); }
  std::optional<double> getDouble(const QString &key) const override { return get<double>(key); }
  std::optional<QString> getString(const QString &key) const override { return get<QString>(key); }
  std::optional<QStringList> getStringList(const QString &key) const override {
    return get<QStringList>(key);
  }
  bool contains(const QString &key) const override { return memory_.count(key) > 0; }
  QStringList keys() const override {
    QStringList result;
    for (const auto &entry : memory_) result.append(entry.first);
    return result;
  }

  QCoro::Task<> setBool(const QString &key, bool value) override { return write(key, value); }
  QCoro::Task<> setInt(const QString &key, qint64 value) override { return write(key, value); }
  QCoro::Task<> setDouble(const QString &key, double value) override { return write(key, value); }
  QCoro::Task<> setString(const QString &key, const QString &value) override {
    return write(key, value);
  }
  QCoro::Task<> setStringList(const QString &key, const QStringList &value) override {
    return write(key, value);
  }
  QCoro::Task<> remove(const QString &key) override { return write(key, std::nullopt); }

  void holdWrites() { held_ = true; }
  void releaseWrites() { held_ = false; }
  void failNextWrites(int count) { failuresLeft_ = count; }

  const Values &written() const { return written_; }
  // "set key" / "remove key", in the order the writes finished.
  const QStringList &log() const { return log_; }
  int pendingWrites() const { return started_ - finished_; }

 private:
  template <typename T>
  std::optional<T> get(const QString &key) const {
    const auto it = memory_.find(key);
    if (it == memory_.end()) return std::nullopt;
    // The stored type must match exactly. An integer asked for as a bool gives nullopt, while
    // contains() still reports the key.
    if (const T *value = std::get_if<T>(&it->second)) return *value;
    return std::nullopt;
  }

  // Key and value are taken by value because the coroutine suspends and may outlive the caller's
  // arguments. Without a value it removes the key.
  QCoro::Task<> write(QString key, std::optional<Value> value) {
    if (value) {
      memory_[key] = *value;
    } else {
      memory_.erase(key);
    }
    // The ticket and the failure are settled before the first suspension, so they follow call
    // order. The first comparison stops the counter from dropping below zero.
    const int ticket = started_++;
    const bool fail = failuresLeft_ > 0 && failuresLeft_-- > 0;
    // Always suspend at least once, as a real store does.
    do {
      // Polls until writes are released and the earlier tickets are done. With tickets 0 and 1
      // waiting, ticket 1 goes on looping until finished_ is 1.
      co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    } while (held_ || ticket != finished_);
    // Counted before the throw, so a failed write also passes the turn on; otherwise later tickets
    // would wait for ever. A failure leaves written_ and the log alone, but memory_ keeps the new
    // value.
    ++finished_;
    if (fail) throw std::runtime_error("disk full");
    if (value) {
      written_[key] = *value;
    } else {
      written_.erase(key);
    }
    log_.append((value ? QStringLiteral("set ") : QStringLiteral("remove ")) + key);
  }

  Values memory_;
  Values written_;
  QStringList log_;
  bool held_ = false;
  int failuresLeft_ = 0;
  int started_ = 0;
  int finished_ = 0;
};

}  // namespace frambo::testing
