/*
 * Fits the window's height to the tallest page on record. Each scroll area measures its content
 * after layout and reports it to a shared registry, then asks for a sync, which moves the window
 * by the difference between the tallest content and the viewport, within the display's bounds. The
 * resize causes another report, and the loop ends when the difference falls inside the dead band.
 * A hidden window is retried on a timer, a limited number of times.
 */
#include "app/ui/window_height_sync.h"

#include "toolkit/core/async.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/plugin_registry.h"

#include <QCoro/QCoroTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace frambo {

namespace {

struct State {
  // Keyed by page address, used purely as an identity and not dereferenced. The two heights below
  // come from the latest report, whichever page made it.
  std::map<const void *, double> contents;
  double viewportHeight = 0;
  double windowHeight = 0;
  bool syncing = false;
  bool retryPending = false;
};

State &state() {
  static State s;
  return s;
}

// Nearest whole number, halves away from zero.
QString whole(double value) { return QString::number(static_cast<long long>(std::llround(value))); }

// Clears the flag on each way out of sync, including an exception from an awaited window call; a
// flag left set would block later syncs.
struct SyncingGuard {
  ~SyncingGuard() { state().syncing = false; }
};

}  // namespace

void WindowHeightRegistry::report(const void *page, double contentHeight, double viewportHeight,
                                  double windowHeight) {
  state().contents[page] = contentHeight;
  state().viewportHeight = viewportHeight;
  state().windowHeight = windowHeight;
}

void WindowHeightRegistry::forget(const void *page) { state().contents.erase(page); }

// Leaves 60 pixels of the display free, up to a ceiling of 1400: a display of 1600 gives 1540,
// capped to 1400. An unknown height of 0 gives 1400 as well.
double WindowHeightRegistry::maxHeightFor(double displayHeight) {
  if (displayHeight > kMinHeight) return std::clamp(displayHeight - 60, kMinHeight, 1400.0);
  // A display this small bounds the window by itself.
  return displayHeight > 0 ? displayHeight : 1400.0;
}

// Never above the maximum, which the clamp in sync requires of its bounds.
double WindowHeightRegistry::minHeightFor(double displayHeight) {
  return std::min(kMinHeight, maxHeightFor(displayHeight));
}

QCoro::Task<> WindowHeightRegistry::sync(QPointer<QWidget> context) {
  State &s = state();
  if (s.syncing || s.contents.empty() || s.viewportHeight <= 0) co_return;
  double tallest = 0;
  for (const auto &[page, height] : s.contents) tallest = std::max(tallest, height);
  const double delta = tallest - s.viewportHeight;
  if (std::abs(delta) < kDeadBand) co_return;
  const auto window = PluginRegistry::get<WindowManager>();
  if (!window) co_return;
  const double display = window->displayHeight();
  const double maxHeight = maxHeightFor(display);
  const double minHeight = minHeightFor(display);

  // Set before the first await, so a second call arriving while this one is suspended returns at
  // the top.
  s.syncing = true;
  SyncingGuard guard;
  const bool visible = co_await window->isVisible();
  if (!context) co_return;
  if (!visible) {
    // Detached, not awaited: awaiting would keep the syncing flag set through the retries, and the
    // sync at their end would return at once.
    detach(retryWhenVisible(context));
    co_return;
  }
  const QSize size = co_await window->size();
  const double h = size.height();
  // Measured for another window: the overlay has it now, or a report at the
  // new height follows.
  if (s.windowHeight > 0 && std::abs(s.windowHeight - h) >= kDeadBand) co_return;
  // Content of 700 in a viewport of 600 makes a window of 650 grow to 750, if the bounds allow it.
  // At a bound the target can equal the present height, and the next check then stops.
  const double target = std::clamp(h + delta, minHeight, maxHeight);
  if (std::abs(target - h) < kDeadBand) co_return;
  debugPrint(QStringLiteral("[WindowHeight] content=") + whole(tallest) + QStringLiteral(" viewport=") +
             whole(s.viewportHeight) + QStringLiteral(" window ") + whole(h) + QStringLiteral(" -> ") +
             whole(target));
  co_await window->setSize(QSize(size.width(), static_cast<int>(std::llround(target))));
}

QCoro::Task<> WindowHeightRegistry::retryWhenVisible(QPointer<QWidget> context, int attempt) {
  State &s = state();
  // Only a fresh call, with attempt 0, is dropped while a chain is pending; the chain's own later
  // steps pass. Each exit that ends the chain clears the flag, or no new chain could start.
  if (s.retryPending && attempt == 0) co_return;
  if (attempt >= kMaxRetries) {
    s.retryPending = false;
    co_return;
  }
  s.retryPending = true;
  co_await QCoro::sleepFor(std::chrono::milliseconds(kRetryMs));
  if (!context) {
    s.retryPending = false;
    co_return;
  }
  const auto window = PluginRegistry::get<WindowManager>();
  bool visible = false;
  if (window) visible = co_await window->isVisible();
  if (!context) {
    s.retryPending = false;
    co_return;
  }
  if (visible) {
    // Cleared before the sync, which may find the window hidden again and need to start a new
    // chain.
    s.retryPending = false;
    co_await sync(context);
    co_return;
  }
  co_await retryWhenVisible(context, attempt + 1);
}

bool WindowHeightRegistry::syncing() { return state().syncing; }
bool WindowHeightRegistry::retryPending() { return state().retryPending; }
size_t WindowHeightRegistry::pageCount() { return state().contents.size(); }

void WindowHeightRegistry::resetForTests() { state() = State{}; }

WindowHeightSyncScroll::WindowHeightSyncScroll(QWidget *child, QWidget *parent) : QScrollArea(parent), child_(child) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setWidget(child);
  // setWidget turns the content's background on; the page paints its own.
  child->setAutoFillBackground(false);
  child->installEventFilter(this);

  if (const auto window = PluginRegistry::get<WindowManager>()) window->addListener(this);
  _scheduleReport();
}

WindowHeightSyncScroll::~WindowHeightSyncScroll() {
  if (const auto window = PluginRegistry::get<WindowManager>()) window->removeListener(this);
  // Otherwise the height of a destroyed page could go on counting as the tallest.
  WindowHeightRegistry::forget(this);
}

void WindowHeightSyncScroll::onWindowFocus() {
  detach(WindowHeightRegistry::sync(this));
  // The second sync covers a size that settles only after the focus event. With this page as its
  // context, the timer is dropped if the page is destroyed first.
  QTimer::singleShot(WindowHeightRegistry::kRetryMs, this, [this] { detach(WindowHeightRegistry::sync(this)); });
}

bool WindowHeightSyncScroll::eventFilter(QObject *watched, QEvent *event) {
  if (watched == child_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
    _scheduleReport();
  }
  return QScrollArea::eventFilter(watched, event);
}

void WindowHeightSyncScroll::showEvent(QShowEvent *event) {
  QScrollArea::showEvent(event);
  _scheduleReport();
}

void WindowHeightSyncScroll::resizeEvent(QResizeEvent *event) {
  QScrollArea::resizeEvent(event);
  _scheduleReport();
}

void WindowHeightSyncScroll::_scheduleReport() {
  // Several layout events in one pass lead to a single report. The flag is cleared before _report
  // runs, so a change made during it can schedule the next one.
  if (reportScheduled_) return;
  reportScheduled_ = true;
  // After the layout pass has settled, as an end-of-frame callback would.
  QTimer::singleShot(0, this, [this] {
    reportScheduled_ = false;
    _report();
  });
}

void WindowHeightSyncScroll::_report() {
  // Qt lays pages out at a placeholder size until their window is shown;
  // a tab page hidden behind the other one is laid out with the window.
  if (!child_ || !window()->isVisible()) return;
  // Before its first real layout a page has Qt's placeholder size (100 x 30),
  // whose heights would stretch the window to its limit.
  if (!testAttribute(Qt::WA_Resized) || viewport()->width() < 200) return;
  // The content's own height at this width, not the stretched box.
  const int width = viewport()->width();
  // Wrapped text makes the height depend on the width, so the size hint serves only for content
  // without such a dependency.
  const int content = child_->hasHeightForWidth() ? child_->heightForWidth(width) : child_->sizeHint().height();
  if (content <= 0) return;
  WindowHeightRegistry::report(this, content, viewport()->height(), window()->height());
  detach(WindowHeightRegistry::sync(this));
}

}  // namespace frambo
