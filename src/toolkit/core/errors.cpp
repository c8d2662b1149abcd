/*
 * Keeps the two process-wide error hooks and turns exceptions into text. The setters swap a hook
 * under one mutex and hand back the old one; the reporters copy the hook under that mutex and call
 * the copy after releasing it. With no error hook installed, a caught error goes to debugPrint; an
 * uncaught one goes to standard error unless its hook returns true.
 */
#include "toolkit/core/errors.h"

#include "toolkit/core/debug_print.h"

#include <mutex>

namespace frambo {
namespace {

struct Hooks {
  std::mutex mutex;
  ToolkitErrors::ErrorHook onError;
  ToolkitErrors::UncaughtHook onUncaught;
};

Hooks &hooks() {
  static Hooks h;
  return h;
}

}  // namespace

ToolkitErrors::ErrorHook ToolkitErrors::setOnError(ErrorHook hook) {
  std::lock_guard lock(hooks().mutex);
  ErrorHook previous = std::move(hooks().onError);
  hooks().onError = std::move(hook);
  return previous;
}

ToolkitErrors::UncaughtHook ToolkitErrors::setOnUncaught(UncaughtHook hook) {
  std::lock_guard lock(hooks().mutex);
  UncaughtHook previous = std::move(hooks().onUncaught);
  hooks().onUncaught = std::move(hook);
  return previous;
}

void ToolkitErrors::reportError(const ToolkitErrorDetails &details) {
  // A copy, so that the hook runs unlocked: the mutex is not recursive, and a hook that installs
  // another hook would otherwise deadlock.
  ErrorHook hook;
  {
    std::lock_guard lock(hooks().mutex);
    hook = hooks().onError;
  }
  if (hook) {
    hook(details);
    return;
  }
  QString line = QStringLiteral("[toolkit] error");
  if (!details.context.isEmpty()) line += QLatin1Char(' ') + details.context;
  debugPrint(line + QStringLiteral(": ") + details.message);
}

void ToolkitErrors::reportUncaught(const QString &error) {
  UncaughtHook hook;
  {
    std::lock_guard lock(hooks().mutex);
    hook = hooks().onUncaught;
  }
  if (hook && hook(error)) return;
  // Straight to the console: a logger that captures printed lines has
  // already recorded the error through its hook and would record it twice.
  debugPrintToStderr(QStringLiteral("uncaught: ") + error);
}

void ToolkitErrors::reportUncaught(std::exception_ptr error) { reportUncaught(describe(error)); }

QString ToolkitErrors::describe(std::exception_ptr error) {
  if (!error) return QStringLiteral("(no error)");
  try {
    std::rethrow_exception(error);
  } catch (const FormatError &e) {
    return QStringLiteral("Format error: ") + e.message();
  } catch (const StateError &e) {
    return QStringLiteral("Bad state: ") + e.message();
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (const QString &s) {
    return s;
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace frambo
