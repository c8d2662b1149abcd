/*
 * Paints a sheet's background, adds a shadow for a card, and clips one child to the rounded shape.
 * The widget can be larger than what it shows: setVisibleRect stores the visible rectangle, grows
 * the geometry by shadowMargin() and insets the child by the same amount, and painting and mouse
 * handling derive the body from that stored rectangle. childWidthFor and childHeightFor only
 * measure, so the owner calls them before it sets the rectangle.
 */
#include "app/app_ui_kit/sheet_surface.h"

#include "app/app_ui_kit/sheets.h"
#include "toolkit/nav/route.h"
#include "toolkit/paint/shadow.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace frambo {

namespace {
constexpr double cardElevation = 6;
constexpr QRgb cardShadow = 0x42000000;  // black at 26 %

QPainterPath shapeOf(SheetSurface::Mode mode, QRectF r) {
  QPainterPath path;
  if (mode == SheetSurface::Mode::card) {
    path.addRoundedRect(r, 14, 14);
    return path;
  }
  const double k = 16;
  // Runs clockwise from the bottom left. Qt counts arc angles counter-clockwise from three
  // o'clock, so 180 with a sweep of -90 goes from the left side to the top. The bottom corners
  // stay square.
  path.moveTo(r.left(), r.bottom());
  path.lineTo(r.left(), r.top() + k);
  path.arcTo(QRectF(r.left(), r.top(), 2 * k, 2 * k), 180, -90);
  path.lineTo(r.right() - k, r.top());
  path.arcTo(QRectF(r.right() - 2 * k, r.top(), 2 * k, 2 * k), 90, -90);
  path.lineTo(r.right(), r.bottom());
  path.closeSubpath();
  return path;
}
}  // namespace

SheetSurface::SheetSurface(Mode mode, QWidget *parent) : QWidget(parent), mode_(mode) {
  // Mouse events that the surface leaves unhandled stop here instead of going on to the parent.
  setAttribute(Qt::WA_NoMousePropagation);
  setObjectName(QStringLiteral("sheetSurface"));
}

void SheetSurface::setMode(Mode mode) {
  if (mode_ == mode) return;
  mode_ = mode;
  // The shadow margin depends on the mode, so the same visible rectangle needs a new outer
  // geometry.
  setVisibleRect(visible_);
  update();
}

void SheetSurface::setChild(QWidget *child) {
  child_ = child;
  child_->setParent(this);
  // setParent hides a widget, so the child has to be shown again.
  child_->show();
}

int SheetSurface::shadowMargin() const {
  return mode_ == Mode::card ? int(std::ceil(elevationShadowExtent(cardElevation))) : 0;
}

void SheetSurface::setVisibleRect(const QRect &rect) {
  visible_ = rect;
  const int m = shadowMargin();
  setGeometry(rect.adjusted(-m, -m, m, m));
  if (!child_) return;
  child_->setGeometry(m, m, rect.width(), rect.height());
  // Content (and a nested sheet over it) stays inside the rounded shape.
  const QPainterPath shape = shapeOf(mode_, QRectF(0, 0, rect.width(), rect.height()));
  // The mask is in the child's own coordinates, so its shape starts at 0, 0 and not at the margin
  // as in paintEvent.
  child_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

int SheetSurface::childHeightFor(int width) const {
  if (!child_) return 0;
  if (QLayout *l = child_->layout()) {
    // Brings pending layout changes up to date, so that the measured height is not a stale one.
    l->activate();
    return l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
  }
  return child_->hasHeightForWidth() ? child_->heightForWidth(width) : child_->sizeHint().height();
}

int SheetSurface::childWidthFor(int maxWidth) const {
  if (!child_) return maxWidth;
  QLayout *l = child_->layout();
  if (l) l->activate();
  const Qt::Orientations grows = l ? l->expandingDirections() : child_->sizePolicy().expandingDirections();
  const int hint = l ? l->totalSizeHint().width() : child_->sizeHint().width();
  // Content that grows (rows, full-width buttons) or names no width fills
  // the card.
  if ((grows & Qt::Horizontal) || hint <= 0) return maxWidth;
  // With maxWidth 480, a hint of 320 gives 320 and a hint of 600 gives 480.
  return std::clamp(hint, 0, maxWidth);
}

void SheetSurface::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int m = shadowMargin();
  const QRectF body(m, m, visible_.width(), visible_.height());
  const QPainterPath path = shapeOf(mode_, body);
  if (mode_ == Mode::card) {
    QPainterPath local;
    // The shadow's shape starts at the origin because the offset m, m passed below moves it onto
    // the body.
    local.addRoundedRect(QRectF(0, 0, body.width(), body.height()), 14, 14);
    paintElevationShadow(p, local, Offset(m, m), cardShadow, cardElevation, false);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(appBottomSheetColor(this));
  p.drawPath(path);
}

void SheetSurface::mousePressEvent(QMouseEvent *event) {
  event->accept();
  // The shadow is outside the sheet: a press there is on the barrier.
  const int m = shadowMargin();
  const QRect body(m, m, visible_.width(), visible_.height());
  if (body.contains(event->position().toPoint())) return;
  Route *route = Route::of(this);
  // Only a dismissible route that is the current one reacts; one covered by another route ignores
  // the press.
  if (route && route->settings().barrierDismissible && route->isCurrent()) route->maybePop();
}

}  // namespace frambo
