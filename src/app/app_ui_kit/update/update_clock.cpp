/*
 * Supplies real time to the update check: the system's wall and steady clocks, and one-shot Qt
 * timers whose handle cancels them when destroyed.
 */
#include "app/app_ui_kit/update/update_clock.h"

#include <QDateTime>
#include <QTimer>

namespace frambo {

namespace {

class QtUpdateTimer : public UpdateTimer {
 public:
  QtUpdateTimer(std::chrono::milliseconds delay, std::function<void()> fire) : timer_(new QTimer) {
    timer_->setSingleShot(true);
    // The timer is also the connection's context, so the callback goes away with it.
    QObject::connect(timer_, &QTimer::timeout, timer_, std::move(fire));
    timer_->start(delay);
  }
  // Later, because the callback may drop this handle while the timer is
  // still delivering its signal.
  ~QtUpdateTimer() override {
    // Stopping at once matters because the deferred deletion alone would leave time for one more
    // firing.
    timer_->stop();
    timer_->deleteLater();
  }

 private:
  QTimer *timer_;
};

}  // namespace

qint64 SystemUpdateClock::wallMs() const { return QDateTime::currentMSecsSinceEpoch(); }

// The starting point is arbitrary, so only differences between two readings mean anything.
std::chrono::microseconds SystemUpdateClock::monotonic() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

std::unique_ptr<UpdateTimer> SystemUpdateClock::startTimer(std::chrono::milliseconds delay, std::function<void()> fire) {
  return std::make_unique<QtUpdateTimer>(delay, std::move(fire));
}

}  // namespace frambo
