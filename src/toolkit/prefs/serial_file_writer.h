#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace frambo {

// Replaces path's whole content through QSaveFile, so that a crash leaves
// the old content or the new, never a part; the file is its owner's alone.
// Returns the error text, empty on success.
QString replaceFileContent(const QString &path, const QByteArray &content);

// Replaces one file's whole content on a thread of its own, so that the
// disk sync of QSaveFile never stalls the UI thread. Writes land in the
// order given; each future finishes when its content (or a later one that
// supersedes it) is on disk, or fails with a PreferencesWriteError.
class SerialFileWriter {
 public:
  explicit SerialFileWriter(QString path);
  // Finishes every queued write before returning, so nothing is lost at exit.
  ~SerialFileWriter();

  SerialFileWriter(const SerialFileWriter &) = delete;
  SerialFileWriter &operator=(const SerialFileWriter &) = delete;

  QFuture<void> write(QByteArray content);

  // Blocks until every write queued so far has finished.
  void waitUntilIdle();

 private:
  struct Job;
  void run();

  const QString path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace frambo
