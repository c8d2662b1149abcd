#include "app/utils/app_logger.h"

#include "app/app_log_kit/core/log_label.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/errors.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace frambo {
namespace {

// What the toolkit's error reports are introduced with in the log.
const QString kToolkitErrorPrefix = QStringLiteral("ToolkitError: ");

// The level of a printed line, from its lower-cased text, tag included. None
// is recorded as info.
std::optional<AppLogLevel> _levelOf(const QString &line) {
  const QString t = line.toLower();
  if (t.startsWith(kToolkitErrorPrefix.trimmed().toLower())) return AppLogLevel::error;
  if (t.startsWith(QLatin1String("uncaught:"))) return AppLogLevel::error;
  if (t.contains(QLatin1String("failed"))) return AppLogLevel::warning;
  if (t.contains(QLatin1String("is taken"))) return AppLogLevel::warning;
  if (t.contains(QLatin1String("has no keys from the desktop"))) return AppLogLevel::warning;
  if (t.contains(QLatin1String("bad "))) return AppLogLevel::warning;
  return std::nullopt;
}

QString labelOf(const QString &line) { return LogLabel::fromMessage(line).tag(); }

// Qt's warnings and errors (the toolkit tags them so): Qt may end the
// process right after one, as when the display connection breaks.
bool writtenAtOnce(const QString &line) {
  return line.startsWith(QLatin1String("[qt] warning: ")) || line.startsWith(QLatin1String("[qt] error: "));
}

AppLogger *fatalLogger = nullptr;
QtMessageHandler previousQtHandler = nullptr;

// Qt aborts right after a fatal message, possibly on any thread: the entry is
// written before the handler that aborts runs.
void fatalWritingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (type == QtFatalMsg && fatalLogger) {
    const QString line = QStringLiteral("[qt] fatal: ") + message;
    fatalLogger->writeNow(LogEntry(labelOf(line), AppLogLevel::error, line));
  }
  if (previousQtHandler) {
    previousQtHandler(type, context, message);
    return;
  }
  debugPrintToStderr(qFormatLogMessage(type, context, message));
  if (type == QtFatalMsg) std::abort();
}

void chainToolkitErrors(AppLogger &logger) {
  const QString toolkitTag = LogLabel(LogLabel::toolkit).tag();

  auto keptError = std::make_shared<ToolkitErrors::ErrorHook>();
  *keptError = ToolkitErrors::setOnError([&logger, keptError, toolkitTag](const ToolkitErrorDetails &details) {
    if (*keptError) {
      (*keptError)(details);
    } else {
      // The toolkit's own output when nothing else handled it. Straight to
      // the console: the entry below already records the report.
      QString line = QStringLiteral("[toolkit] error");
      if (!details.context.isEmpty()) line += QLatin1Char(' ') + details.context;
      debugPrintToStderr(line + QStringLiteral(": ") + details.message);
    }
    logger.error(toolkitTag, kToolkitErrorPrefix + details.message, details.message, std::nullopt);
  });

  auto keptUncaught = std::make_shared<ToolkitErrors::UncaughtHook>();
  *keptUncaught = ToolkitErrors::setOnUncaught([&logger, keptUncaught, toolkitTag](const QString &error) {
    logger.error(toolkitTag, QStringLiteral("Uncaught: ") + error, error, std::nullopt);
    if (*keptUncaught) (*keptUncaught)(error);
    // Not handled: the toolkit's default treatment still follows.
    return false;
  });
}

QCoro::Task<> install(AppLogger &logger, bool writeFatalMessages) {
  co_await logger.restoreEnabled();
  co_await logger.ensureInit();
  co_await logger.replayPersisted();
  logger.captureDebugPrint(labelOf, _levelOf, writtenAtOnce);
  chainToolkitErrors(logger);
  if (writeFatalMessages) {
    fatalLogger = &logger;
    previousQtHandler = qInstallMessageHandler(fatalWritingHandler);
  }
  debugPrint(QStringLiteral("[app] log started"));
}

}  // namespace

AppLogger &appLogger() {
  static AppLogger *logger = new AppLogger([](const LogEntry &) {}, std::make_shared<LogFileSink>());
  return *logger;
}

QCoro::Task<> installAppLogger(AppLogger &logger) { return install(logger, false); }

QCoro::Task<> installAppLogger() { return install(appLogger(), true); }

}  // namespace frambo
