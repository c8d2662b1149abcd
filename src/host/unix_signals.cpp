/*
 * Carries SIGTERM and SIGINT from the signal handler to the event loop through one non-blocking
 * pipe shared by the whole process. onSignal writes the signal's number, the notifier wakes
 * onReadable, and that emits terminationRequested. The handler is installed only once the pipe
 * exists, so it has an open end to write to.
 */
#include "host/unix_signals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace frambo {
namespace {

int pipeFds[2] = {-1, -1};

void onSignal(int signal) {
  const unsigned char byte = static_cast<unsigned char>(signal);
  // Nothing else is async-signal-safe here; a full pipe drops the byte,
  // which is fine since one is enough to quit.
  [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
}

}  // namespace

UnixSignals::UnixSignals(QObject *parent) : QObject(parent) {
  if (pipeFds[0] < 0) {
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  }
  notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &UnixSignals::onReadable);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

UnixSignals::~UnixSignals() {
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
}

// Polls with a zero timeout, so it returns at once and leaves the byte for onReadable.
bool UnixSignals::pending() const {
  if (pipeFds[0] < 0) return false;
  pollfd p{pipeFds[0], POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

// Empties the pipe and emits once: SIGINT followed by SIGTERM gives a single 15.
void UnixSignals::onReadable() {
  unsigned char byte = 0;
  int last = 0;
  while (::read(pipeFds[0], &byte, 1) == 1) last = byte;
  if (last != 0) Q_EMIT terminationRequested(last);
}

}  // namespace frambo
