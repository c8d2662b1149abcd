#pragma once

#include <QObject>
#include <coroutine>
#include <map>

namespace frambo {

// Lets writes that finish in any order complete in the order they were
// started. Each write takes a ticket, awaits its turn, then finishes; only
// the write whose turn has come is woken, through the event loop, so no
// write resumes inside another. Pausing keeps every turn from coming.
class WriteSequence : public QObject {
 public:
  quint64 start() { return started_++; }

  auto turn(quint64 ticket) {
    struct Awaiter {
      WriteSequence *sequence;
      quint64 ticket;
      bool await_ready() const { return sequence->isTurn(ticket); }
      void await_suspend(std::coroutine_handle<> handle) { sequence->waiting_[ticket] = handle; }
      void await_resume() const {}
    };
    return Awaiter{this, ticket};
  }

  bool isTurn(quint64 ticket) const { return !paused_ && finished_ == ticket; }

  // Called by the write whose turn it is.
  void finish();

  void setPaused(bool paused);

  quint64 started() const { return started_; }
  quint64 finished() const { return finished_; }

 private:
  void wakeNext();

  quint64 started_ = 0;
  quint64 finished_ = 0;
  bool paused_ = false;
  std::map<quint64, std::coroutine_handle<>> waiting_;
};

}  // namespace frambo
