/*
 * Gives update tests a clock that moves only on request, package data that can be made to fail,
 * and readable printing of Qt strings and URLs. Advancing the clock runs due callbacks
 * synchronously, on the caller's stack. A timer's entry and its handle share one flag, so
 * destroying the handle cancels the callback.
 */
#pragma once

#include "app/app_ui_kit/update/update_clock.h"
#include "plugins/package_info/package_info.h"
#include "toolkit/core/errors.h"

#include <QUrl>
#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

// Readable failure messages.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QUrl &url, std::ostream *out) { *out << '<' << url.toString().toStdString() << '>'; }

namespace frambo::testing {

// A clock moved by hand; its timers fire when `advance` passes them.
class FakeUpdateClock : public UpdateClock {
 public:
  qint64 wall = 1'780'000'000'000;  // an afternoon in 2026
  // Deadlines are measured on this clock, so changing wall alone makes no timer due.
  std::chrono::microseconds mono{5'000'000'000};

  qint64 wallMs() const override { return wall; }
  std::chrono::microseconds monotonic() const override { return mono; }

  std::unique_ptr<UpdateTimer> startTimer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    auto alive = std::make_shared<bool>(true);
    timers_.push_back({mono + delay, std::move(fire), alive});
    return std::make_unique<Handle>(alive);
  }

  // Both clocks jump to the end before anything fires. After advancing 10 s, a 1 s timer that
  // restarts itself has fired once, not ten times, as its new deadline counts from the final time.
  void advance(std::chrono::milliseconds by) {
    wall += by.count();
    mono += by;
    for (;;) {
      auto due = std::find_if(timers_.begin(), timers_.end(), [&](const Pending &p) { return *p.alive && p.due <= mono; });
      if (due == timers_.end()) break;
      // Moved out and erased before the call, because the callback may start timers and reallocate
      // the vector. The search then begins afresh for the same reason.
      auto fire = std::move(due->fire);
      timers_.erase(due);
      fire();
    }
  }

  int pendingTimers() const {
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(), [](const Pending &p) { return *p.alive; }));
  }

 private:
  struct Pending {
    std::chrono::microseconds due;
    std::function<void()> fire;
    std::shared_ptr<bool> alive;
  };
  struct Handle : UpdateTimer {
    explicit Handle(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
    ~Handle() override { *alive_ = false; }
    std::shared_ptr<bool> alive_;
  };
  std::vector<Pending> timers_;
};

class FakePackageInfo : public PackageInfoSource {
 public:
  PackageInfo info{QStringLiteral("Frambo"), QStringLiteral("1.3.0"), QStringLiteral("34"),
                   QStringLiteral("app.frambo.Frambo")};
  bool failing = false;
  QCoro::Task<PackageInfo> read() override {
    // Thrown inside a coroutine, so the error surfaces where the task is awaited, not at the call
    // to read.
    if (failing) throw StateError(QStringLiteral("no bundle information"));
    // A copy: QCoro 0.8's return_value moves from any lvalue given to co_return.
    co_return PackageInfo(info);
  }
};

}  // namespace frambo::testing
