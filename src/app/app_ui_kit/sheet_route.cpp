/*
 * Lays out and animates a modal sheet that is a card in a wide window and a bottom sheet in a
 * narrow one. All layout happens in applyProgress: the drag callback and the host's layout
 * requests call it with the current progress, and it works out form, size and position anew from
 * the window's size. Dragging has an effect only in the narrow form.
 */
#include "app/app_ui_kit/sheet_route.h"

#include "app/app_ui_kit/sheet_surface.h"
#include "app/app_ui_kit/tokens.h"
#include "toolkit/nav/curves.h"
#include "toolkit/nav/scale_fade_effect.h"

#include <QEvent>
#include <cmath>

namespace frambo {

namespace {
constexpr int maxCardWidth = 480;
constexpr double maxHeightFactor = 0.85;
constexpr QRgb barrier = 0x52000000;
}  // namespace

_AdaptiveSheetRoute::_AdaptiveSheetRoute(QWidget *content, std::optional<SheetAnchor> anchor)
    : Route(RouteSettings{sheetTransitionMs, QColor::fromRgba(barrier), true, QStringLiteral("Dismiss")}),
      anchor_(anchor),
      drag_(this, [this] { applyProgress(progress()); }) {
  host_ = new _CenteredSheetHost(content, 0);
  surface_ = new SheetSurface(SheetSurface::Mode::bottom, this);
  surface_->setChild(host_);
  effect_ = new ScaleFadeEffect(surface_);
  surface_->setGraphicsEffect(effect_);
  // Installed last, because the filter can call applyProgress, which uses the surface, the host
  // and the effect.
  host_->installEventFilter(this);
}

bool _AdaptiveSheetRoute::eventFilter(QObject *watched, QEvent *event) {
  // Content that grows or shrinks resizes the sheet.
  if (watched == host_ && event->type() == QEvent::LayoutRequest) applyProgress(progress());
  return Route::eventFilter(watched, event);
}

QRect _AdaptiveSheetRoute::sheetRect() const { return surface_->visibleRect(); }

int _AdaptiveSheetRoute::maxSheetHeight() const {
  const int maxHeight = int(maxHeightFactor * height());
  if (!twoPaneLayoutForWidth(width())) return maxHeight;
  const Size limit = cardMaxSize(anchor_, Size(width(), height()), {});
  return int(std::min<double>(maxHeight, limit.height));
}

void _AdaptiveSheetRoute::applyProgress(double progress) {
  if (width() <= 0 || height() <= 0) return;
  const bool wide = twoPaneLayoutForWidth(width());
  // wide_ starts as false, so without laidOut_ a first layout in a narrow window would skip this
  // setup.
  if (wide != wide_ || !laidOut_) {
    wide_ = wide;
    laidOut_ = true;
    surface_->setMode(wide ? SheetSurface::Mode::card : SheetSurface::Mode::bottom);
    host_->setTopInset(wide ? 12 : 0);
    host_->setHandleShown(!wide);
  }
  const Size window(width(), height());
  const double eased = easeOutCubic().valueForProgress(progress);
  const int maxHeight = int(maxHeightFactor * height());
  if (wide) {
    const Size limit = cardMaxSize(anchor_, window, {});
    // The width is settled first because the content's height can depend on it. In a 1000 x 800
    // window without an anchor, content of 400 x 300 is within the limits of 480 and 680 and lands
    // at 300, 250.
    const int w = surface_->childWidthFor(int(std::min<double>(maxCardWidth, limit.width)));
    const int h = int(std::min<double>({double(maxHeight), limit.height, double(surface_->childHeightFor(w))}));
    const Offset at = placeCard(anchor_, window, Size(w, h), {});
    surface_->setVisibleRect(QRect(int(std::round(at.dx)), int(std::round(at.dy)), w, h));
    const Offset align = sheetFocalAlignment(anchor_, window);
    const QPointF origin((align.dx + 1) / 2 * width(), (align.dy + 1) / 2 * height());
    // The origin is relative to the surface, so its position is subtracted, and that is valid only
    // after setVisibleRect has moved it.
    effect_->setState(eased, 0.95 + 0.05 * eased, origin - QPointF(surface_->pos()));
  } else {
    const int w = width();
    const int h = std::min(maxHeight, surface_->childHeightFor(w));
    // At eased 0 the sheet lies just below the window, at 1 it rests on the bottom edge. With
    // height 800, h 300, eased 0.5 and no drag, y is 500 + 150 = 650.
    const double y = height() - h + (1 - eased) * h + drag_.offset();
    surface_->setVisibleRect(QRect(0, int(std::round(y)), w, h));
    // Clears the state a card may have left in the effect before the window became narrow.
    effect_->setState(1, 1, QPointF());
  }
}

void _AdaptiveSheetRoute::sheetDragUpdate(double dy) {
  if (!wide_) drag_.update(dy);
}

void _AdaptiveSheetRoute::sheetDragEnd(double velocity) {
  if (!wide_) drag_.end(velocity, sheetRect().height());
}

}  // namespace frambo
