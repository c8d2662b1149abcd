#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace frambo {

// A failure the toolkit caught itself (in an event handler, a paint, a
// listener), with where it happened.
struct ToolkitErrorDetails {
  QString message;
  QString library;  // the toolkit area that caught it, such as "widgets"
  QString context;  // what it was doing, such as "while dispatching an event"
};

// Thrown where a caller breaks an operation's precondition (a state error).
class StateError : public std::exception {
 public:
  explicit StateError(QString message) : message_(std::move(message)), bytes_(message_.toUtf8()) {}
  const char *what() const noexcept override { return bytes_.constData(); }
  const QString &message() const { return message_; }

 private:
  QString message_;
  QByteArray bytes_;
};

// Data that does not have the expected form (a malformed reply, a bad file).
class FormatError : public StateError {
 public:
  using StateError::StateError;
};

// The toolkit's two error hooks: errors it caught, and errors that nobody
// caught (a detached task, a failed callback).
class ToolkitErrors {
 public:
  using ErrorHook = std::function<void(const ToolkitErrorDetails &)>;
  // Returns true when the error was handled.
  using UncaughtHook = std::function<bool(const QString &error)>;

  static ErrorHook setOnError(ErrorHook hook);
  static UncaughtHook setOnUncaught(UncaughtHook hook);

  static void reportError(const ToolkitErrorDetails &details);
  static void reportUncaught(const QString &error);
  static void reportUncaught(std::exception_ptr error);

  // A readable text for any exception, for log lines.
  static QString describe(std::exception_ptr error);
};

}  // namespace frambo
