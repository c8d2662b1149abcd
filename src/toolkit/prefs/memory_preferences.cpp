#include "toolkit/prefs/memory_preferences.h"

#include <QCoroTimer>
#include <QObject>
#include <coroutine>
#include <map>

namespace frambo {

// Writes take tickets and run one at a time in ticket order. Only the
// write whose turn it is gets woken, through the event loop, so a write
// never resumes inside the one before it.
class MemoryPreferences::WriteQueue : public QObject {
 public:
  quint64 issued = 0;
  quint64 completed = 0;
  int failed = 0;
  bool held = false;
  PreferenceValues written;

  bool mayRun(quint64 ticket) const { return !held && completed == ticket; }

  auto turn(quint64 ticket) {
    struct Awaiter {
      WriteQueue *queue;
      quint64 ticket;
      bool await_ready() const { return queue->mayRun(ticket); }
      void await_suspend(std::coroutine_handle<> handle) { queue->waiting_[ticket] = handle; }
      void await_resume() const {}
    };
    return Awaiter{this, ticket};
  }

  void wakeNext() {
    if (held) return;
    const auto it = waiting_.find(completed);
    if (it == waiting_.end()) return;
    const std::coroutine_handle<> handle = it->second;
    waiting_.erase(it);
    QMetaObject::invokeMethod(this, [handle] { handle.resume(); }, Qt::QueuedConnection);
  }

 private:
  std::map<quint64, std::coroutine_handle<>> waiting_;
};

MemoryPreferences::MemoryPreferences(PreferenceValues initial)
    : MapBackedPreferences(initial), queue_(std::make_shared<WriteQueue>()) {
  queue_->written = std::move(initial);
}

// Held writes would otherwise wait forever and keep their frames alive.
MemoryPreferences::~MemoryPreferences() { releaseWrites(); }

void MemoryPreferences::failNextWrites(int count) { failuresLeft_ = count; }
void MemoryPreferences::setWriteFailure(bool fail) { alwaysFail_ = fail; }
void MemoryPreferences::setWriteDelay(std::chrono::milliseconds delay) { delay_ = delay; }
void MemoryPreferences::holdWrites() { queue_->held = true; }

void MemoryPreferences::releaseWrites() {
  queue_->held = false;
  queue_->wakeNext();
}

const PreferenceValues &MemoryPreferences::writtenValues() const { return queue_->written; }
int MemoryPreferences::completedWrites() const { return static_cast<int>(queue_->completed); }
int MemoryPreferences::failedWrites() const { return queue_->failed; }
int MemoryPreferences::pendingWrites() const {
  return static_cast<int>(queue_->issued - queue_->completed);
}

QCoro::Task<> MemoryPreferences::persist() {
  // Everything from `this` is taken now; the rest runs on the shared queue.
  const std::shared_ptr<WriteQueue> queue = queue_;
  const quint64 ticket = queue->issued++;
  const PreferenceValues snapshot = values();
  const std::chrono::milliseconds delay = delay_;
  bool fail = alwaysFail_;
  if (!fail && failuresLeft_ > 0) {
    --failuresLeft_;
    fail = true;
  }

  // Holding again while a wake-up is on its way sends the write back to wait.
  while (!queue->mayRun(ticket)) co_await queue->turn(ticket);
  if (delay.count() > 0) co_await QCoro::sleepFor(delay);

  if (fail) {
    ++queue->failed;
  } else {
    queue->written = snapshot;
  }
  ++queue->completed;
  queue->wakeNext();
  if (fail) throw PreferencesWriteError(QStringLiteral("Could not write preferences: injected failure"));
}

}  // namespace frambo
