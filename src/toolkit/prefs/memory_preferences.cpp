#include "toolkit/prefs/memory_preferences.h"

#include "toolkit/prefs/write_sequence.h"

#include <QCoroTimer>

namespace frambo {

struct MemoryPreferences::WriteQueue {
  WriteSequence sequence;
  int failed = 0;
  PreferenceValues written;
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
void MemoryPreferences::holdWrites() { queue_->sequence.setPaused(true); }
void MemoryPreferences::releaseWrites() { queue_->sequence.setPaused(false); }

const PreferenceValues &MemoryPreferences::writtenValues() const { return queue_->written; }
int MemoryPreferences::completedWrites() const { return static_cast<int>(queue_->sequence.finished()); }
int MemoryPreferences::failedWrites() const { return queue_->failed; }
int MemoryPreferences::pendingWrites() const {
  return static_cast<int>(queue_->sequence.started() - queue_->sequence.finished());
}

QCoro::Task<> MemoryPreferences::persist() {
  // Everything from `this` is taken now; the rest runs on the shared queue.
  const std::shared_ptr<WriteQueue> queue = queue_;
  const quint64 ticket = queue->sequence.start();
  const PreferenceValues snapshot = values();
  const std::chrono::milliseconds delay = delay_;
  bool fail = alwaysFail_;
  if (!fail && failuresLeft_ > 0) {
    --failuresLeft_;
    fail = true;
  }

  // Holding again while a wake-up is on its way sends the write back to wait.
  while (!queue->sequence.isTurn(ticket)) co_await queue->sequence.turn(ticket);
  if (delay.count() > 0) co_await QCoro::sleepFor(delay);

  if (fail) {
    ++queue->failed;
  } else {
    queue->written = snapshot;
  }
  queue->sequence.finish();
  if (fail) throw PreferencesWriteError(QStringLiteral("Could not write preferences: injected failure"));
}

}  // namespace frambo
