#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>

namespace frambo {

// The failure of a setter's task when its value could not be stored. The
// value stays changed in memory; only the stored copy is behind.
class PreferencesWriteError : public std::exception {
 public:
  explicit PreferencesWriteError(QString message)
      : message_(std::move(message)), bytes_(message_.toUtf8()) {}
  const char *what() const noexcept override { return bytes_.constData(); }
  const QString &message() const { return message_; }

 private:
  QString message_;
  QByteArray bytes_;
};

// A key-value preferences store. Reads are synchronous from the loaded
// values; a read of a key stored under another type answers none. Setters
// change the value at once and complete when it is written, in call order;
// a failed write fails the returned task.
class Preferences {
 public:
  virtual ~Preferences() = default;

  virtual std::optional<bool> getBool(const QString &key) const = 0;
  virtual std::optional<qint64> getInt(const QString &key) const = 0;
  virtual std::optional<double> getDouble(const QString &key) const = 0;
  virtual std::optional<QString> getString(const QString &key) const = 0;
  virtual std::optional<QStringList> getStringList(const QString &key) const = 0;
  virtual bool contains(const QString &key) const = 0;
  virtual QStringList keys() const = 0;

  virtual QCoro::Task<> setBool(const QString &key, bool value) = 0;
  virtual QCoro::Task<> setInt(const QString &key, qint64 value) = 0;
  virtual QCoro::Task<> setDouble(const QString &key, double value) = 0;
  virtual QCoro::Task<> setString(const QString &key, const QString &value) = 0;
  virtual QCoro::Task<> setStringList(const QString &key, const QStringList &value) = 0;
  virtual QCoro::Task<> remove(const QString &key) = 0;

  // The process-wide store: the JSON file store unless one was installed
  // (tests install a memory store).
  static std::shared_ptr<Preferences> instance();
  static void setInstance(std::shared_ptr<Preferences> store);
};

}  // namespace frambo
