#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace frambo {

// One thread that runs file jobs one after the other, in the order they were
// posted, so that log file I/O never blocks the UI thread and never overlaps.
// The destructor runs the jobs still queued, then ends the thread.
class SerialWriter {
 public:
  SerialWriter();
  ~SerialWriter();
  SerialWriter(const SerialWriter &) = delete;
  SerialWriter &operator=(const SerialWriter &) = delete;

  void post(std::function<void()> job);

  // Runs the job and blocks the caller until it and everything before it has
  // run. On the writer's own thread the job runs at once.
  void postAndWait(std::function<void()> job);

  // Runs the job on the writer; the task completes on the awaiting thread's
  // event loop with the job's result or its failure.
  template <typename T>
  QCoro::Task<T> run(std::function<T()> job) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    post([promise, job = std::move(job)] {
      try {
        if constexpr (std::is_void_v<T>) {
          job();
        } else {
          promise->addResult(job());
        }
      } catch (...) {
        promise->setException(std::current_exception());
      }
      promise->finish();
    });
    co_return co_await future;
  }

 private:
  void _loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace frambo
