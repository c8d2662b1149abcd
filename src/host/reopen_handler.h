#pragma once

#include <QDateTime>
#include <QPointer>
#include <functional>

namespace frambo {

class MainWindow;

// The user opens the program again while it runs (on Linux: a second launch
// of the same build). With no window on screen, the settings window comes to
// the front 0.3 s later, unless a notification was clicked less than 1.5 s
// before: that click already led the user somewhere.
class ReopenHandler {
 public:
  using Scheduler = std::function<void(int ms, std::function<void()> step)>;
  using Clock = std::function<QDateTime()>;

  ReopenHandler(MainWindow *window, Clock lastResponseAt, Scheduler schedule, Clock now = &QDateTime::currentDateTimeUtc);

  // Always true.
  bool applicationShouldHandleReopen(bool hasVisibleWindows);
  // The same, with the window's own visibility.
  void reopen();

 private:
  void step();

  QPointer<MainWindow> window_;
  Clock lastResponseAt_;
  Scheduler schedule_;
  Clock now_;
};

}  // namespace frambo
