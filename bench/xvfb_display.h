// An Xvfb display of the benchmark's own, ended with the program.
#pragma once

#include <QByteArray>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace frambo::bench {

class XvfbDisplay {
 public:
  // Starts Xvfb with one screen of that size at 24 bits and exports its
  // DISPLAY. Runs before the application object exists, so it forks itself.
  bool start(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      ::close(fds[0]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp",
             static_cast<char *>(nullptr));
      _exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes the number and the newline apart, and dies when the pipe
    // closes in between: read up to the newline.
    QByteArray number;
    char c;
    ssize_t n;
    while ((n = ::read(fds[0], &c, 1)) != 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.isEmpty()) {
      std::fprintf(stderr, "Xvfb gave no display number\n");
      return false;
    }
    qputenv("DISPLAY", ":" + number);
    return true;
  }

  ~XvfbDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace frambo::bench
