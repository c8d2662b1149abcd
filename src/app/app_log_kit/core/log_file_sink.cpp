#include "app/app_log_kit/core/log_file_sink.h"

#include "toolkit/core/directories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace frambo {
namespace {

QString applicationSupportDirectory() {
  const QString dir = Directories::applicationSupport();
  // Directories creates the folder but does not report a failure to do so.
  return QFileInfo(dir).isDir() ? dir : QString();
}

}  // namespace

LogFileSink::LogFileSink() : LogFileSink(Options{}) {}

LogFileSink::LogFileSink(Options options, QObject *parent)
    : QObject(parent), options_(std::move(options)) {
  if (!options_.directoryProvider) options_.directoryProvider = applicationSupportDirectory;
  flushTimer_.setSingleShot(true);
  flushTimer_.setInterval(options_.flushDelay);
  connect(&flushTimer_, &QTimer::timeout, this, [this] { _flushPending(); });
}

LogFileSink::~LogFileSink() = default;

QCoro::Task<> LogFileSink::ensureInit() {
  co_await writer_.run<void>([this] { _resolveDirectory(); });
}

std::optional<QString> LogFileSink::path() const {
  std::lock_guard lock(pathMutex_);
  if (!directoryPath_) return std::nullopt;
  return QDir(*directoryPath_).filePath(options_.fileName);
}

QCoro::Task<std::optional<QString>> LogFileSink::filePath() {
  co_await ensureInit();
  co_return path();
}

void LogFileSink::append(const LogEntry &entry) {
  buffer_ += entry.formatLine();
  buffer_ += QLatin1Char('\n');
  if (entry.level() >= AppLogLevel::warning || buffer_.size() >= options_.bufferLimitChars) {
    flushTimer_.stop();
    _flushPending();
  } else if (!flushTimer_.isActive()) {
    // A pending timer is left alone: a burst goes out at most flushDelay
    // after its first line.
    flushTimer_.start();
  }
}

void LogFileSink::_flushPending() {
  flushTimer_.stop();
  if (buffer_.isEmpty()) return;
  QByteArray bytes = buffer_.toUtf8();
  buffer_.clear();
  writer_.post([this, bytes = std::move(bytes)] { _appendToFile(bytes); });
}

QCoro::Task<> LogFileSink::flush() {
  _flushPending();
  co_await writer_.run<void>([] {});
}

QCoro::Task<bool> LogFileSink::clear() {
  flushTimer_.stop();
  buffer_.clear();
  // The deletion is queued behind the writes already handed over, so none of
  // them can recreate the file after it.
  co_return co_await writer_.run<bool>([this] {
    try {
      return _deleteFile();
    } catch (...) {
      return false;
    }
  });
}

QCoro::Task<LogEntries> LogFileSink::replayTail() {
  co_return co_await writer_.run<LogEntries>([this] {
    try {
      return _readTail();
    } catch (...) {
      return LogEntries();
    }
  });
}

void LogFileSink::writeNow(const LogEntry &entry) {
  if (QThread::currentThread() == thread()) _flushPending();
  const QByteArray bytes = (entry.formatLine() + QLatin1Char('\n')).toUtf8();
  writer_.postAndWait([this, &bytes] { _appendToFile(bytes); });
}

void LogFileSink::_resolveDirectory() {
  {
    std::lock_guard lock(pathMutex_);
    if (directoryPath_) return;
  }
  QString dir;
  try {
    dir = options_.directoryProvider();
  } catch (...) {
    return;  // not found this time; the next ensureInit asks again
  }
  if (dir.isEmpty()) return;
  std::lock_guard lock(pathMutex_);
  directoryPath_ = dir;
}

void LogFileSink::_appendToFile(const QByteArray &bytes) {
  _resolveDirectory();
  const std::optional<QString> file = path();
  if (!file) return;  // no directory yet: this batch is dropped
  // Every line the program printed is in here: the user's alone. Opened
  // for reading too, to look at the last byte.
  const int fd = ::open(QFile::encodeName(*file).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC,
                        kPrivateFileMode);
  if (fd < 0) return;
  QFile out;
  if (!out.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return;
  }
  ::fchmod(fd, kPrivateFileMode);  // a file from an earlier run may be open to others
  // A crash can leave the last line without its line feed; the next line
  // would then be glued to it and both be lost to the reader.
  QByteArray text;
  struct stat info {};
  char last = '\n';
  if (::fstat(fd, &info) == 0 && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n') {
    text.reserve(bytes.size() + 1);
    text += '\n';
    text += bytes;
  }
  const QByteArray &written = text.isEmpty() ? bytes : text;
  if (out.write(written) != written.size()) return;
  if (out.flush()) ::fdatasync(fd);
}

bool LogFileSink::_deleteFile() {
  _resolveDirectory();
  const std::optional<QString> file = path();
  if (!file) return false;
  if (!QFileInfo::exists(*file)) return true;
  return QFile::remove(*file);
}

LogEntries LogFileSink::_readTail() {
  _resolveDirectory();
  const std::optional<QString> file = path();
  if (!file) return {};
  QFile in(*file);
  if (!in.exists() || !in.open(QIODevice::ReadOnly)) return {};
  const qint64 length = in.size();

  QString text;
  if (length <= options_.tailBytes) {
    text = QString::fromUtf8(in.readAll());
  } else {
    if (!in.seek(length - options_.tailBytes)) return {};
    text = QString::fromUtf8(in.read(options_.tailBytes));
    // The stretch may begin inside a line.
    const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
    text = firstBreak < 0 ? QString() : text.mid(firstBreak + 1);
  }
  in.close();

  QStringList lines;
  for (const QStringView line : QStringView(text).split(u'\n')) {
    if (!line.trimmed().isEmpty()) lines.append(line.toString());
  }
  if (lines.size() > kReplayLines) lines = lines.sliced(lines.size() - kReplayLines);

  LogEntries entries;
  entries.reserve(lines.size());
  for (const QString &line : lines) {
    if (std::optional<LogEntry> entry = LogEntry::tryParseLine(line)) entries.append(*entry);
  }

  if (length > options_.trimThresholdBytes) {
    // Written beside the old file and renamed over it, so a crash during the
    // cut leaves one whole file or the other.
    QSaveFile cut(*file);
    if (cut.open(QIODevice::WriteOnly) && ::fchmod(cut.handle(), kPrivateFileMode) == 0) {
      QByteArray bytes = lines.join(QLatin1Char('\n')).toUtf8();
      if (!lines.isEmpty()) bytes += '\n';
      cut.write(bytes);
      cut.commit();
    }
  }
  return entries;
}

}  // namespace frambo
