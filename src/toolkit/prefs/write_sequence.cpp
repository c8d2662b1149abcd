/*
 * Passes the turn from one write to the next by resuming the coroutine that waits under the ticket
 * equal to the finished count.
 */
#include "toolkit/prefs/write_sequence.h"

namespace frambo {

void WriteSequence::finish() {
  ++finished_;
  wakeNext();
}

void WriteSequence::setPaused(bool paused) {
  paused_ = paused;
  wakeNext();
}

void WriteSequence::wakeNext() {
  if (paused_) return;
  const auto it = waiting_.find(finished_);
  if (it == waiting_.end()) return;
  const std::coroutine_handle<> handle = it->second;
  // Erased before the wake-up is queued, so a second call cannot resume the same handle twice.
  waiting_.erase(it);
  QMetaObject::invokeMethod(this, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

}  // namespace frambo
