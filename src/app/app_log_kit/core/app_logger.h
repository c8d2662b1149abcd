#pragma once

#include "app/app_log_kit/core/log_file_sink.h"
#include "app/app_log_kit/core/log_store.h"
#include "toolkit/core/notifiers.h"
#include "toolkit/prefs/preferences.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace frambo {

// The logging kit's front: records printed lines and error reports as
// entries, keeps the newest in a LogStore and appends them to the log file.
// Lives on the UI thread; entries made on other threads are handed over to
// it.
class AppLogger : public QObject {
  Q_OBJECT
 public:
  using EntryCallback = std::function<void(const LogEntry &)>;
  using LabelOf = std::function<QString(const QString &line)>;
  using LevelOf = std::function<std::optional<AppLogLevel>(const QString &line)>;
  using LinePredicate = std::function<bool(const QString &line)>;
  using PreferencesSource = std::function<std::shared_ptr<Preferences>()>;

  static inline const QString kEnabledKey = QStringLiteral("app_log_kit.enabled");

  AppLogger(EntryCallback onEntry, std::shared_ptr<LogFileSink> sink,
            QHash<QString, std::shared_ptr<LogFileSink>> labelSinks = {},
            PreferencesSource preferences = &Preferences::instance, QObject *parent = nullptr);
  ~AppLogger() override;

  LogStore &store() { return store_; }
  LogFileSink &sink() { return *sink_; }
  // Listen here; change it through setEnabled, which also stores it.
  ValueNotifier<bool> &enabled() { return enabled_; }
  bool replaying() const { return replaying_; }

  QCoro::Task<> restoreEnabled();
  QCoro::Task<> setEnabled(bool value);
  QCoro::Task<> ensureInit();
  QCoro::Task<> replayPersisted();

  // Takes over the toolkit's debug output; the hook it replaces still gets
  // every line first. A line `writtenAtOnce` accepts is in the file before
  // the print returns, on whatever thread it comes: the process may end
  // right after it.
  void captureDebugPrint(LabelOf labelOf, LevelOf levelOf, LinePredicate writtenAtOnce = {});

  void add(const LogEntry &entry);
  void error(const QString &label, const QString &message, std::optional<QString> error,
             std::optional<QString> stack);

  QCoro::Task<bool> clear();
  QCoro::Task<> flush();
  QCoro::Task<std::optional<QString>> filePath();

  // Writes an entry to the main file before returning, from any thread, for
  // a message after which the process aborts. Follows the enabled switch.
  void writeNow(const LogEntry &entry);

  // The tag at the very start of a line: "[capture] x" gives "capture".
  static std::optional<QString> bracketPrefix(QStringView message);

 private:
  struct Capture;

  bool _onOwnThread() const;
  void _recordPrinted(const LogEntry &entry);
  void _recordAtOnce(const LogEntry &entry);

  EntryCallback onEntry_;
  std::shared_ptr<LogFileSink> sink_;
  QHash<QString, std::shared_ptr<LogFileSink>> labelSinks_;
  PreferencesSource preferences_;
  LogStore store_;
  ValueNotifier<bool> enabled_{true};
  // Read by writeNow on threads other than the UI thread.
  std::atomic<bool> enabledMirror_{true};
  bool replaying_ = false;
  std::shared_ptr<Capture> capture_;
};

}  // namespace frambo
