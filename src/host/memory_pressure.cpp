#include "host/memory_pressure.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace frambo {

std::unique_ptr<MemoryPressureWatch> MemoryPressureWatch::openSystem(Callback fired, QString *why, const char *path) {
  int lastError = 0;
  for (const char *trigger : kTriggers) {
    // Each trigger needs a descriptor of its own: a refused write leaves
    // the file unarmed, and an armed one takes no second trigger.
    const int fd = ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (why) *why = QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(errno)));
      return nullptr;
    }
    // The kernel wants the terminating NUL with the text.
    if (::write(fd, trigger, std::strlen(trigger) + 1) >= 0) {
      return std::unique_ptr<MemoryPressureWatch>(
          new MemoryPressureWatch(fd, POLLPRI, std::move(fired), QString::fromLatin1(trigger)));
    }
    lastError = errno;
    ::close(fd);
    if (lastError != EPERM && lastError != EINVAL) break;
  }
  if (why) *why = QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(lastError)));
  return nullptr;
}

std::unique_ptr<MemoryPressureWatch> MemoryPressureWatch::fromFd(int fd, Callback fired) {
  return std::unique_ptr<MemoryPressureWatch>(new MemoryPressureWatch(fd, POLLIN, std::move(fired), {}));
}

MemoryPressureWatch::MemoryPressureWatch(int fd, short events, Callback fired, QString trigger)
    : fd_(fd), events_(events), stop_(::eventfd(0, EFD_CLOEXEC)), fired_(std::move(fired)), trigger_(std::move(trigger)) {
  thread_ = std::thread([this] { run(); });
}

MemoryPressureWatch::~MemoryPressureWatch() {
  const uint64_t one = 1;
  if (stop_ >= 0) (void)!::write(stop_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  if (stop_ >= 0) ::close(stop_);
  if (fd_ >= 0) ::close(fd_);
}

void MemoryPressureWatch::run() {
  for (;;) {
    pollfd fds[2] = {{fd_, events_, 0}, {stop_, POLLIN, 0}};
    const int n = ::poll(fds, stop_ >= 0 ? 2 : 1, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    // A trigger whose file went away (POLLERR) fires no more.
    if (fds[0].revents & (POLLERR | POLLNVAL)) return;
    if (fds[0].revents & events_ & POLLIN) {
      // A pipe or an eventfd: drain it, or the next poll returns at once.
      char drain[64];
      const ssize_t got = ::read(fd_, drain, sizeof drain);
      if (got == 0) return;  // the writer closed: no more events
    }
    if (fds[0].revents & events_) fired_();
    if (fds[0].revents & POLLHUP) return;
  }
}

}  // namespace frambo
