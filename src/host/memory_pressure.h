#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace frambo {

// Tells when the system runs short of memory, through a Linux pressure-stall
// trigger, so that buffers kept for speed can be given back. A thread of its
// own waits on the trigger; `fired` runs on that thread, once per event.
class MemoryPressureWatch {
 public:
  using Callback = std::function<void()>;

  // Some task stalled on memory for 150 ms of a second. Kernels refuse a
  // window that is not a multiple of 2 s to an unprivileged process, so the
  // same share over 2 s is the second choice.
  static constexpr const char *kTriggers[] = {"some 150000 1000000", "some 300000 2000000"};

  // Arms a trigger on /proc/pressure/memory. None, with the reason in *why,
  // when the kernel has no PSI or refuses every trigger.
  static std::unique_ptr<MemoryPressureWatch> openSystem(Callback fired, QString *why,
                                                         const char *path = "/proc/pressure/memory");
  // Any descriptor that becomes readable or signals priority data when the
  // system is short of memory (a pipe or an eventfd in tests); owned from
  // now on. Each event is drained before the next wait.
  static std::unique_ptr<MemoryPressureWatch> fromFd(int fd, Callback fired);

  ~MemoryPressureWatch();
  MemoryPressureWatch(const MemoryPressureWatch &) = delete;
  MemoryPressureWatch &operator=(const MemoryPressureWatch &) = delete;

  // The trigger that was armed ("" for fromFd()).
  const QString &trigger() const { return trigger_; }

 private:
  MemoryPressureWatch(int fd, short events, Callback fired, QString trigger);
  void run();

  int fd_ = -1;
  // POLLPRI for a trigger (its file always reads as readable), POLLIN for
  // a pipe or an eventfd.
  short events_ = 0;
  int stop_ = -1;  // an eventfd that ends the wait
  Callback fired_;
  QString trigger_;
  std::thread thread_;
};

}  // namespace frambo
