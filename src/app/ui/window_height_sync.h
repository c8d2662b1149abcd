#pragma once

#include "plugins/window/window_manager.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <map>

namespace frambo {

// Fits the settings window to the tallest tab page that reported its height.
// Process-wide: the window is one, and so is its set of reporting pages.
class WindowHeightRegistry {
 public:
  static constexpr double kDeadBand = 4.0;
  static constexpr double kMinHeight = 480;
  static constexpr int kRetryMs = 250;
  static constexpr int kMaxRetries = 20;

  // `windowHeight`: the window's height the page was measured in; 0 when
  // unknown. A sync that finds the window at another height since (the
  // capture overlay took it over) leaves it alone.
  static void report(const void *page, double contentHeight, double viewportHeight, double windowHeight = 0);
  static void forget(const void *page);
  // `context` is the reporting page; gone means the page is no longer shown.
  static QCoro::Task<> sync(QPointer<QWidget> context);
  static QCoro::Task<> retryWhenVisible(QPointer<QWidget> context, int attempt = 0);

  // The window's height limits on a display `displayHeight` logical pixels
  // high; the window never grows past its display.
  static double maxHeightFor(double displayHeight);
  static double minHeightFor(double displayHeight);

  static bool syncing();
  static bool retryPending();
  static size_t pageCount();
  static void resetForTests();
};

// A tab page's vertical scroll view, which reports its content's height after
// each layout and fits the window again when it gains the focus.
class WindowHeightSyncScroll : public QScrollArea, public WindowListener {
  Q_OBJECT
 public:
  explicit WindowHeightSyncScroll(QWidget *child, QWidget *parent = nullptr);
  ~WindowHeightSyncScroll() override;

  void onWindowFocus() override;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  void _scheduleReport();
  void _report();

  QPointer<QWidget> child_;
  bool reportScheduled_ = false;
};

}  // namespace frambo
