/*
 * Takes log entries from direct calls and from captured debug prints, and passes them to a store
 * and to file sinks. Entries from another thread are queued to the logger's own thread to be
 * stored; only the write-at-once path goes to the file from the calling thread. The enabled flag
 * gates both store and files, and the replay flag keeps entries that arrive during a replay out of
 * the files.
 */
#include "app/app_log_kit/core/app_logger.h"

#include "toolkit/core/debug_print.h"

#include <QThread>

namespace frambo {

// What the installed debug-print hook holds. It outlives a logger that goes
// away (tests make several): the hook then only passes lines on.
struct AppLogger::Capture {
  DebugPrintHook previous;
  LabelOf labelOf;
  LevelOf levelOf;
  LinePredicate writtenAtOnce;
  // Atomic because the hook reads it on whichever thread prints, while the logger sets it to null
  // from its own code.
  std::atomic<AppLogger *> logger;
};

AppLogger::AppLogger(EntryCallback onEntry, std::shared_ptr<LogFileSink> sink,
                     QHash<QString, std::shared_ptr<LogFileSink>> labelSinks,
                     PreferencesSource preferences, QObject *parent)
    : QObject(parent),
      onEntry_(std::move(onEntry)),
      sink_(std::move(sink)),
      labelSinks_(std::move(labelSinks)),
      preferences_(std::move(preferences)) {
  // writeNow may run on any thread through _recordAtOnce, so it reads this copy instead of the
  // observable value.
  enabled_.addListener(this, [this] { enabledMirror_ = enabled_.value(); });
}

AppLogger::~AppLogger() {
  if (capture_) capture_->logger = nullptr;
}

// With no saved choice, logging is on.
QCoro::Task<> AppLogger::restoreEnabled() {
  enabled_.setValue(preferences_()->getBool(kEnabledKey).value_or(true));
  co_return;
}

// The new value takes effect before the save is awaited; an unchanged value is not saved again.
QCoro::Task<> AppLogger::setEnabled(bool value) {
  if (value == enabled_.value()) co_return;
  enabled_.setValue(value);
  co_await preferences_()->setBool(kEnabledKey, value);
}

QCoro::Task<> AppLogger::ensureInit() {
  // Started together (tasks run eagerly), awaited in turn.
  std::vector<QCoro::Task<>> pending;
  pending.push_back(sink_->ensureInit());
  for (const auto &labelSink : std::as_const(labelSinks_)) pending.push_back(labelSink->ensureInit());
  for (auto &task : pending) co_await std::move(task);
}

QCoro::Task<> AppLogger::replayPersisted() {
  // Label sinks are replayed only for their trim; their entries are not shown.
  for (const auto &labelSink : std::as_const(labelSinks_)) co_await labelSink->replayTail();
  const LogEntries entries = co_await sink_->replayTail();
  if (entries.isEmpty()) co_return;
  // addAll may set off new log calls; while this is set they reach the store but not the sinks. It
  // must be reset on failure too, or later entries would stay out of the files.
  replaying_ = true;
  try {
    store_.addAll(entries);
  } catch (...) {
    replaying_ = false;
    throw;
  }
  replaying_ = false;
}

void AppLogger::captureDebugPrint(LabelOf labelOf, LevelOf levelOf, LinePredicate writtenAtOnce) {
  // An earlier hook of this logger stays in the chain as `previous`. Detaching it makes it only
  // pass lines on; otherwise each line would be recorded twice.
  if (capture_) capture_->logger = nullptr;
  capture_ = std::make_shared<Capture>();
  capture_->labelOf = std::move(labelOf);
  capture_->levelOf = std::move(levelOf);
  capture_->writtenAtOnce = std::move(writtenAtOnce);
  capture_->logger = this;
  capture_->previous = setDebugPrintHook([capture = capture_](const QString &line) {
    // Passed on first, so the earlier hook gets the line even when the logger is gone or switched
    // off.
    if (capture->previous) capture->previous(line);
    AppLogger *logger = capture->logger;
    if (!logger || line.isNull()) return;
    const std::optional<AppLogLevel> level = capture->levelOf ? capture->levelOf(line) : std::nullopt;
    LogEntry entry(capture->labelOf ? capture->labelOf(line) : QString(),
                   level.value_or(AppLogLevel::info), line);
    if (capture->writtenAtOnce && capture->writtenAtOnce(line)) {
      logger->_recordAtOnce(entry);
    } else if (logger->_onOwnThread()) {
      logger->_recordPrinted(entry);
    } else {
      // The store and the sink belong to the UI thread; the entry keeps the
      // time it was printed.
      QMetaObject::invokeMethod(logger, [logger, entry] { logger->_recordPrinted(entry); },
                                Qt::QueuedConnection);
    }
  });
}

// Printed lines skip onEntry_ and the label sinks, unlike those given to add. For a queued line,
// the enabled flag counts as it stands on arrival, not when it was printed.
void AppLogger::_recordPrinted(const LogEntry &entry) {
  if (!enabled_.value()) return;
  store_.add(entry);
  if (!replaying_) sink_->append(entry);
}

void AppLogger::_recordAtOnce(const LogEntry &entry) {
  if (!_onOwnThread()) {
    writeNow(entry);
    // The store belongs to the UI thread; the file has the entry already.
    QMetaObject::invokeMethod(
        this, [this, entry] { if (enabled_.value()) store_.add(entry); }, Qt::QueuedConnection);
    return;
  }
  if (!enabled_.value()) return;
  store_.add(entry);
  if (!replaying_) sink_->writeNow(entry);
}

// A call from another thread queues itself again, so everything below runs on the logger's thread.
// onEntry_ is told of the entry even when logging is off.
void AppLogger::add(const LogEntry &entry) {
  if (!_onOwnThread()) {
    QMetaObject::invokeMethod(this, [this, entry] { add(entry); }, Qt::QueuedConnection);
    return;
  }
  if (onEntry_) onEntry_(entry);
  if (!enabled_.value()) return;
  store_.add(entry);
  if (replaying_) return;
  sink_->append(entry);
  // An entry with a label sink goes to both files, the main one and the label's.
  if (const auto it = labelSinks_.constFind(entry.label()); it != labelSinks_.constEnd()) {
    (*it)->append(entry);
  }
}

void AppLogger::error(const QString &label, const QString &message, std::optional<QString> error,
                      std::optional<QString> stack) {
  add(LogEntry(label, AppLogLevel::error, message,
               {.error = std::move(error), .stack = std::move(stack)}));
}

QCoro::Task<bool> AppLogger::clear() {
  store_.clear();
  for (const auto &labelSink : std::as_const(labelSinks_)) co_await labelSink->clear();
  co_return co_await sink_->clear();
}

// Every flush is started before the first is awaited, as in ensureInit.
QCoro::Task<> AppLogger::flush() {
  std::vector<QCoro::Task<>> pending;
  pending.push_back(sink_->flush());
  for (const auto &labelSink : std::as_const(labelSinks_)) pending.push_back(labelSink->flush());
  for (auto &task : pending) co_await std::move(task);
}

// Flushes the main sink before reading its path; the label sinks are left alone.
QCoro::Task<std::optional<QString>> AppLogger::filePath() {
  co_await sink_->flush();
  co_return sink_->path();
}

void AppLogger::writeNow(const LogEntry &entry) {
  if (!enabledMirror_) return;
  sink_->writeNow(entry);
}

// "[Net.http] ok" gives "Net.http". "[]", "[a b]" and the unclosed "[abc" give none.
std::optional<QString> AppLogger::bracketPrefix(QStringView message) {
  if (!message.startsWith(u'[')) return std::nullopt;
  qsizetype i = 1;
  for (; i < message.size(); ++i) {
    const char16_t c = message[i].unicode();
    const bool allowed = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                         (c >= u'0' && c <= u'9') || c == u'_' || c == u'.' || c == u'-';
    if (!allowed) break;
  }
  // The loop stops at the first character not allowed in a label, which must be the closing
  // bracket. The size test comes before the index, since an unclosed label runs to the end.
  if (i == 1 || i >= message.size() || message[i] != u']') return std::nullopt;
  return message.sliced(1, i - 1).toString();
}

bool AppLogger::_onOwnThread() const { return QThread::currentThread() == thread(); }

}  // namespace frambo
