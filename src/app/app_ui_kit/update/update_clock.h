#pragma once

#include <QtGlobal>
#include <chrono>
#include <functional>
#include <memory>

namespace frambo {

// A pending one-shot timer; destroying the handle cancels it, also from
// inside its own callback.
class UpdateTimer {
 public:
  virtual ~UpdateTimer() = default;
};

// The update check's sense of time: the wall clock for what is stored
// across restarts, a monotonic clock for the throttles within a run (a
// clock set back or forward must not hold off or flood checks), and its
// retry timer. Tests install a clock they move by hand.
class UpdateClock {
 public:
  virtual ~UpdateClock() = default;
  virtual qint64 wallMs() const = 0;  // milliseconds since the epoch
  virtual std::chrono::microseconds monotonic() const = 0;
  virtual std::unique_ptr<UpdateTimer> startTimer(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};

class SystemUpdateClock : public UpdateClock {
 public:
  qint64 wallMs() const override;
  std::chrono::microseconds monotonic() const override;
  std::unique_ptr<UpdateTimer> startTimer(std::chrono::milliseconds delay, std::function<void()> fire) override;
};

}  // namespace frambo
