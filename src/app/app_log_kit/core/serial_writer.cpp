#include "app/app_log_kit/core/serial_writer.h"

namespace frambo {

SerialWriter::SerialWriter() : thread_([this] { _loop(); }) {}

SerialWriter::~SerialWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SerialWriter::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void SerialWriter::postAndWait(std::function<void()> job) {
  if (std::this_thread::get_id() == thread_.get_id()) {
    job();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  post([&] {
    try {
      job();
    } catch (...) {
    }
    std::lock_guard lock(doneMutex);
    done = true;
    doneSignal.notify_one();
  });
  std::unique_lock lock(doneMutex);
  doneSignal.wait(lock, [&] { return done; });
}

void SerialWriter::_loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and nothing left to run
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Jobs swallow their own failures; this keeps a stray one from ending
    // the thread and stalling every later write.
    try {
      job();
    } catch (...) {
    }
  }
}

}  // namespace frambo
