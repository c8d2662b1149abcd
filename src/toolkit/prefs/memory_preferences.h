#pragma once

#include "toolkit/prefs/map_backed_preferences.h"

#include <chrono>
#include <memory>

namespace frambo {

// A store that keeps its "written" copy in memory, for tests. Writes can be
// made to fail, to take time, or to wait until released, so that callers'
// error paths and ordering can be exercised. Writes complete in call order
// whatever their delays.
class MemoryPreferences final : public MapBackedPreferences {
 public:
  explicit MemoryPreferences(PreferenceValues initial = {});
  ~MemoryPreferences() override;

  // The next `count` writes fail (counted from the call that starts them).
  void failNextWrites(int count);
  // Every write fails until this is cleared.
  void setWriteFailure(bool fail);
  // Each write takes this long (measured once its turn comes).
  void setWriteDelay(std::chrono::milliseconds delay);
  // While held, no write completes; releasing lets them finish in order.
  void holdWrites();
  void releaseWrites();

  // What a reopened store would see: the values of the last good write.
  const PreferenceValues &writtenValues() const;
  int completedWrites() const;  // good and failed
  int failedWrites() const;
  int pendingWrites() const;

 protected:
  QCoro::Task<> persist() override;

 private:
  struct WriteQueue;

  int failuresLeft_ = 0;
  bool alwaysFail_ = false;
  std::chrono::milliseconds delay_{0};
  // Shared with writes in flight, which may outlive the store.
  std::shared_ptr<WriteQueue> queue_;
};

}  // namespace frambo
