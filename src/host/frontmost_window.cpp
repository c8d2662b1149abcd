#include "host/frontmost_window.h"

#include "host/display_lookup.h"

#include <QCoreApplication>
#include <QRectF>
#include <cmath>

namespace frambo {
namespace {

// Smaller windows are tool tips, badges and the like, never what the user
// means by "the active window".
constexpr double kMinWindowSide = 40.0;
// How close a window must be to a display's frame to stand for the whole
// display (full-screen windows are often a point off).
constexpr double kWholeDisplaySlack = 1.0;

// An application's ordinary window, big enough and not invisible.
bool isOrdinary(const WindowRecord &w) {
  if (w.layer != 0) return false;
  if (w.alpha && !(*w.alpha > 0.0)) return false;
  return w.width && w.height && *w.width >= kMinWindowSide && *w.height >= kMinWindowSide;
}

bool isCandidate(const WindowRecord &w, qint64 ownPid, std::optional<qint64> wanted) {
  if (!isOrdinary(w)) return false;
  if (!w.ownerPid || *w.ownerPid == ownPid) return false;
  return !wanted || *w.ownerPid == *wanted;
}

std::optional<QRectF> boundsOf(const WindowRecord &w) {
  if (!w.x || !w.y || !w.width || !w.height) return std::nullopt;
  return QRectF(*w.x, *w.y, *w.width, *w.height);
}

// Half-open like the pointer test: left <= x < right, top <= y < bottom.
bool holds(const QRect &frame, const QPointF &p) {
  return p.x() >= frame.x() && p.x() < frame.x() + frame.width() && p.y() >= frame.y() &&
         p.y() < frame.y() + frame.height();
}

// The display holding the rectangle's midpoint, else the first it
// overlaps; -1 for none.
int displayIndexFor(const QRectF &rect, const QList<HostDisplay> &displays) {
  for (int i = 0; i < displays.size(); ++i) {
    if (holds(displays[i].geometry, rect.center())) return i;
  }
  for (int i = 0; i < displays.size(); ++i) {
    if (QRectF(displays[i].geometry).intersects(rect)) return i;
  }
  return -1;
}

bool coversDisplay(const QRectF &window, const QRect &frame) {
  return std::abs(window.x() - frame.x()) <= kWholeDisplaySlack &&
         std::abs(window.y() - frame.y()) <= kWholeDisplaySlack &&
         std::abs(window.width() - frame.width()) <= kWholeDisplaySlack;
}

// The map of `front` on the display it is on. A window of the same
// application (`family`, front included) that fills that display (its top
// window may be a small panel) makes the capture the whole display. Only
// that display counts: a same-application window on another display must
// not take the capture away from it.
std::optional<ChannelValue::Map> placedWindowMap(const WindowRecord &front, const QList<const WindowRecord *> &family,
                                                 const DisplaySource &displays, const QList<HostDisplay> &screens) {
  std::optional<QRectF> rect = boundsOf(front);
  if (!rect) return std::nullopt;
  const int index = displayIndexFor(*rect, screens);
  if (index < 0) return std::nullopt;
  const HostDisplay &display = screens[index];
  for (const WindowRecord *w : family) {
    const std::optional<QRectF> b = boundsOf(*w);
    if (b && coversDisplay(*b, display.geometry)) {
      rect = QRectF(display.geometry);
      break;
    }
  }

  if (!display.displayId) return std::nullopt;
  ChannelValue::Map map = geometryMap(display, displays);
  map.insert(QStringLiteral("winX"), rect->x() - display.geometry.x());
  map.insert(QStringLiteral("winY"), rect->y() - display.geometry.y());
  map.insert(QStringLiteral("winW"), rect->width());
  map.insert(QStringLiteral("winH"), rect->height());
  return map;
}

}  // namespace

std::optional<ChannelValue::Map> frontmostWindowMap(const std::optional<QList<WindowRecord>> &windows,
                                                    const DisplaySource &displays, qint64 ownPid,
                                                    std::optional<qint64> frontPid) {
  if (!windows) return std::nullopt;
  const QList<HostDisplay> screens = displays.displays();
  if (screens.isEmpty()) return std::nullopt;
  // With this program in front (or nothing), any other application's
  // window qualifies.
  std::optional<qint64> wanted;
  if (frontPid && *frontPid != ownPid) wanted = *frontPid;

  QList<const WindowRecord *> candidates;
  for (const WindowRecord &w : *windows) {
    if (isCandidate(w, ownPid, wanted)) candidates.append(&w);
  }
  if (candidates.isEmpty()) return std::nullopt;
  const qint64 owner = *candidates.first()->ownerPid;
  QList<const WindowRecord *> family;
  for (const WindowRecord *w : candidates) {
    if (*w->ownerPid == owner) family.append(w);
  }
  return placedWindowMap(*candidates.first(), family, displays, screens);
}

std::optional<ChannelValue::Map> activeWindowMap(const ActiveWindowRecord &active, const DisplaySource &displays) {
  if (active.own || !isOrdinary(active.window)) return std::nullopt;
  const QList<HostDisplay> screens = displays.displays();
  if (screens.isEmpty()) return std::nullopt;
  return placedWindowMap(active.window, {&active.window}, displays, screens);
}

std::optional<ChannelValue::Map> wholeDisplayMap(const DisplaySource &displays) {
  const std::optional<HostDisplay> display = displayUnderCursor(displays);
  if (!display || !display->displayId) return std::nullopt;
  ChannelValue::Map map = geometryMap(*display, displays);
  map.insert(QStringLiteral("winX"), 0.0);
  map.insert(QStringLiteral("winY"), 0.0);
  map.insert(QStringLiteral("winW"), double(display->geometry.width()));
  map.insert(QStringLiteral("winH"), double(display->geometry.height()));
  return map;
}

std::optional<ChannelValue::Map> SystemFrontmostWindow::untold() const {
  return untold_ == Untold::wholeDisplay ? wholeDisplayMap(*displays_) : std::nullopt;
}

std::optional<ChannelValue::Map> SystemFrontmostWindow::activeWindow() {
  if (active_ != nullptr) {
    // Only the active window is known: when that is none, not an ordinary
    // window or this program's own, no other application's window is.
    const std::optional<ActiveWindowRecord> active = active_->activeWindow();
    std::optional<ChannelValue::Map> map = active ? activeWindowMap(*active, *displays_) : std::nullopt;
    return map ? map : untold();
  }
  std::optional<ChannelValue::Map> map = frontmostWindowMap(windows_->windows(), *displays_,
                                                            QCoreApplication::applicationPid(), windows_->frontmostPid());
  return map ? map : untold();
}

}  // namespace frambo
