#pragma once

#include <QSemaphore>
#include <QThreadPool>
#include <memory>

namespace frambo::testing {

// Keeps every thread of Qt's global pool busy until released, so work handed
// to the pool meanwhile waits: a test sees the state while that work is
// pending. (Unheld, a small job can finish before its caller first
// suspends, and the caller never sees it pending.)
class HeldWorkers {
 public:
  HeldWorkers() : gates_(std::make_shared<Gates>()) {
    QThreadPool *pool = QThreadPool::globalInstance();
    held_ = pool->maxThreadCount();
    for (int i = 0; i < held_; ++i) {
      pool->start([gates = gates_] {
        gates->started.release();
        gates->open.acquire();
      });
    }
    gates_->started.acquire(held_);
  }
  ~HeldWorkers() { release(); }
  HeldWorkers(const HeldWorkers &) = delete;
  HeldWorkers &operator=(const HeldWorkers &) = delete;

  void release() {
    gates_->open.release(held_);
    held_ = 0;
  }

 private:
  struct Gates {
    QSemaphore started, open;
  };
  std::shared_ptr<Gates> gates_;
  int held_ = 0;
};

}  // namespace frambo::testing
