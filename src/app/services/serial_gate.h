#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <deque>

namespace frambo {

// Lets asynchronous operations run one at a time, in the order they asked:
//   auto turn = gate.acquire(); co_await turn; SerialGate::Hold hold(gate);
// The next waiter resumes from the event loop, so releasing never nests.
class SerialGate {
 public:
  class Turn {
   public:
    explicit Turn(SerialGate &gate) : gate_(&gate) {}
    bool await_ready() {
      if (gate_->busy_) return false;
      gate_->busy_ = true;
      return true;
    }
    void await_suspend(std::coroutine_handle<> handle) { gate_->waiters_.push_back(handle); }
    void await_resume() const {}

   private:
    SerialGate *gate_;
  };

  class Hold {
   public:
    explicit Hold(SerialGate &gate) : gate_(gate) {}
    ~Hold() { gate_.release(); }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

   private:
    SerialGate &gate_;
  };

  Turn acquire() { return Turn(*this); }

  void release() {
    if (waiters_.empty()) {
      busy_ = false;
      return;
    }
    // The turn passes straight to the next waiter; busy_ stays set.
    const auto next = waiters_.front();
    waiters_.pop_front();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
  }

 private:
  bool busy_ = false;
  std::deque<std::coroutine_handle<>> waiters_;
};

}  // namespace frambo
