/*
 * Replaces a file's content on a worker thread fed by a queue. write() queues a job with a promise
 * and returns its future; run() takes everything queued, writes only the newest content and
 * settles every promise of the batch with that one result. The mutex guards the queue and both
 * flags, and is released during disk work so that write() does not wait for it.
 */
#include "toolkit/prefs/serial_file_writer.h"

#include "toolkit/core/directories.h"
#include "toolkit/prefs/preferences.h"

#include <QPromise>
#include <QSaveFile>
#include <sys/stat.h>
#include <vector>

namespace frambo {

struct SerialFileWriter::Job {
  QByteArray content;
  QPromise<void> promise;
};

QString replaceFileContent(const QString &path, const QByteArray &content) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  // The new file takes the mode of the temporary one, which follows the umask.
  if (::fchmod(file.handle(), kPrivateFileMode) != 0) {
    // Drops the temporary file, so the existing file stays as it was.
    file.cancelWriting();
    return QStringLiteral("cannot restrict the file to its owner");
  }
  if (file.write(content) != content.size()) {
    const QString error = file.errorString();
    file.cancelWriting();
    return error;
  }
  if (!file.commit()) return file.errorString();
  return {};
}

SerialFileWriter::SerialFileWriter(QString path) : path_(std::move(path)) {
  // Started in the body, when the mutex, conditions and flags that run() uses are already
  // constructed.
  thread_ = std::thread([this] { run(); });
}

SerialFileWriter::~SerialFileWriter() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the worker cannot miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

QFuture<void> SerialFileWriter::write(QByteArray content) {
  Job job{std::move(content), QPromise<void>()};
  job.promise.start();
  QFuture<void> future = job.promise.future();
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
  return future;
}

void SerialFileWriter::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough, since the batch being written has already left it. Writes added
  // during the wait extend it.
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void SerialFileWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and everything is written
    // Every content is the whole file, so the newest one stands for all
    // that queued up behind a slow write.
    std::vector<Job> batch;
    // With A, B and C queued, only C reaches the disk, and all three futures then finish in that
    // order.
    while (!queue_.empty()) {
      batch.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
    // Set before the lock is released, so no waiter sees an empty queue while its content is still
    // unwritten.
    busy_ = true;
    lock.unlock();

    const QString error = replaceFileContent(path_, batch.back().content);
    for (Job &job : batch) {
      if (!error.isEmpty()) {
        job.promise.setException(std::make_exception_ptr(PreferencesWriteError(
            QStringLiteral("Could not write preferences to %1: %2").arg(path_, error))));
      }
      // Needed after a failure too: setException() stores the error, finish() ends the future.
      job.promise.finish();
    }

    lock.lock();
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

}  // namespace frambo
