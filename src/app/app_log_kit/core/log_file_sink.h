#pragma once

#include "app/app_log_kit/core/log_entry.h"
#include "app/app_log_kit/core/serial_writer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace frambo {

// Appends entries' lines to one UTF-8 text file. Debug and info lines wait in
// a buffer for at most flushDelay; warnings, errors and a full buffer are
// handed over at once. Every file operation runs on the sink's own writer
// thread, in the order queued. No operation fails towards its caller.
class LogFileSink : public QObject {
  Q_OBJECT
 public:
  // Gives the directory of the file; an empty text or a throw means it
  // cannot be found now. Called on the writer thread.
  using DirectoryProvider = std::function<QString()>;

  struct Options {
    DirectoryProvider directoryProvider;  // the application-support directory when empty
    QString fileName = QStringLiteral("app_log.log");
    qint64 trimThresholdBytes = 5 * 1024 * 1024;
    qint64 tailBytes = 1024 * 1024;
    std::chrono::milliseconds flushDelay{500};
    qsizetype bufferLimitChars = 65536;
  };

  static constexpr int kReplayLines = 1000;

  LogFileSink();
  explicit LogFileSink(Options options, QObject *parent = nullptr);
  ~LogFileSink() override;

  // Finds the directory, once; a failed lookup is tried again next time.
  QCoro::Task<> ensureInit();
  // The file's path, or none while the directory has not been found.
  std::optional<QString> path() const;
  QCoro::Task<std::optional<QString>> filePath();

  void append(const LogEntry &entry);
  // Writes what is buffered and completes once every queued write is done.
  QCoro::Task<> flush();
  // Drops the buffer and deletes the file behind the queued writes. False
  // when there is no directory or the deletion failed.
  QCoro::Task<bool> clear();
  // The previous run's last lines, oldest first; cuts an oversized file.
  QCoro::Task<LogEntries> replayTail();

  // Writes the buffer (when called on the sink's thread) and then this entry,
  // and returns once both are on disk. Callable from any thread; for a
  // message that ends the process.
  void writeNow(const LogEntry &entry);

 private:
  void _flushPending();
  // Writer-thread side.
  void _resolveDirectory();
  void _appendToFile(const QByteArray &bytes);
  bool _deleteFile();
  LogEntries _readTail();

  Options options_;
  QString buffer_;
  QTimer flushTimer_;
  mutable std::mutex pathMutex_;
  std::optional<QString> directoryPath_;
  // Last, so that it is destroyed first: queued jobs still find the members.
  SerialWriter writer_;
};

}  // namespace frambo
