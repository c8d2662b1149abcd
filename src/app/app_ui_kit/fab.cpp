/*
 * Draws a rounded floating button with its shadow and keeps it in a page's bottom corner. The
 * shadow is a sibling widget that watches the button's events and copies its parent, place,
 * visibility and stacking. setBusy swaps the icon for a spinner, whose angle an endless animation
 * advances, and clicks are ignored meanwhile. Placement is separate: attach puts the button on a
 * page and creates a placer, which asks getOffset for the corner when the page resizes or requests
 * a layout. The placer's moves then reach the shadow through its event filter.
 */
#include "app/app_ui_kit/fab.h"

#include "app/app_ui_kit/tokens.h"
#include "toolkit/icons/stock_icons.h"
#include "toolkit/paint/shadow.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>
#include <cmath>

namespace frambo {

namespace {

constexpr double kElevation = 6;

// The button's elevation shadow, a sibling just below it: the body keeps the
// full regular size, and the button's geometry (placement, menus anchored
// to it) stays the body's. Drawn outside the button because a child cannot
// paint beyond its own rectangle.
class FabShadow : public QWidget {
 public:
  explicit FabShadow(QWidget *fab) : fab_(fab) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    fab->installEventFilter(this);
    follow();
  }

  bool eventFilter(QObject *, QEvent *event) override {
    switch (event->type()) {
      case QEvent::ParentChange:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ZOrderChange:
        follow();
        break;
      default:
        break;
    }
    return false;
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(fab_->size())), PrimaryFab::kRadius, PrimaryFab::kRadius);
    // Keyed by size: the blurred shadow is made once.
    const std::uint64_t key = 0x464142ull << 40 ^ std::uint64_t(fab_->width()) << 20 ^ std::uint64_t(fab_->height());
    // The shadow widget is m larger than the button on each side, so the button's corner lies at
    // (m, m) here.
    const double m = extent();
    paintElevationShadow(p, shape, Offset(m, m), 0xFF000000, kElevation, false, key);
  }

 private:
  static int extent() { return int(std::ceil(elevationShadowExtent(kElevation))); }

  // Reparenting comes first: the geometry is in the parent's coordinates and stackUnder needs a
  // sibling. setParent also hides the widget, so the visibility is set after it.
  void follow() {
    QWidget *parent = fab_->parentWidget();
    if (parentWidget() != parent) setParent(parent);
    if (!parent) return hide();
    const int m = extent();
    setGeometry(fab_->geometry().adjusted(-m, -m, m, m));
    // isVisibleTo ignores whether the page itself is on screen, so the shadow is ready before the
    // page is first shown.
    setVisible(fab_->isVisibleTo(parent));
    stackUnder(fab_);
  }

  QWidget *fab_;
};

}  // namespace

PrimaryFab::PrimaryFab(std::function<void()> onPressed, const QString &tooltip, const QString &icon, bool busy,
                       const QString &heroTag, QWidget *parent)
    : QAbstractButton(parent), onPressed_(std::move(onPressed)), icon_(icon), heroTag_(heroTag),
      spin_(new QVariantAnimation(this)) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setFixedSize(kSize, kSize);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  // The shadow is the parent's child, so the parent may delete it first; the QPointer then turns
  // null and the destructor deletes nothing.
  shadow_ = new FabShadow(this);
  spin_->setStartValue(0.0);
  spin_->setEndValue(360.0);
  spin_->setDuration(1400);
  spin_->setLoopCount(-1);
  connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    angle_ = v.toDouble();
    update();
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    // The button stays enabled while busy, so the callback is held back here.
    if (!busy_ && onPressed_) onPressed_();
  });
  setBusy(busy);
}

PrimaryFab::~PrimaryFab() {
  // The shadow belongs to the parent; it goes with the button.
  delete shadow_.data();
}

void PrimaryFab::setBusy(bool busy) {
  busy_ = busy;
  // With reduced motion the arc is still drawn while busy, but it stands still at its last angle.
  if (busy && !reduceMotion()) spin_->start();
  else spin_->stop();
  setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
  update();
}

void PrimaryFab::enterEvent(QEnterEvent *e) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(e);
}

void PrimaryFab::leaveEvent(QEvent *e) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void PrimaryFab::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The body is the whole 56 x 56 widget; its shadow is the effect's.
  const QRectF body(rect());
  p.setPen(Qt::NoPen);
  p.setBrush(AppColors::primaryOf(this));
  p.drawRoundedRect(body, kRadius, kRadius);
  if (!busy_ && (isDown() || hovered_)) {
    // A press wins over hover: about 10% white (26 of 255) against about 8% (20 of 255).
    p.setBrush(QColor(255, 255, 255, isDown() ? 26 : 20));
    p.drawRoundedRect(body, kRadius, kRadius);
  }
  const QRectF box(body.center() - QPointF(12, 12), QSizeF(24, 24));
  if (busy_) {
    QPen pen(Qt::white, 2.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Half the pen's width is taken off each side, so the stroke stays inside the 24-pixel box.
    const QRectF arc = box.adjusted(1.25, 1.25, -1.25, -1.25);
    // QPainter counts sixteenths of a degree, counterclockwise; the minus sign makes the
    // three-quarter arc turn clockwise.
    p.drawArc(arc, static_cast<int>(-angle_ * 16), 270 * 16);
  } else {
    StockIcons::paint(p, box, icon_, Qt::white);
  }
}

QPointF SymmetricEndFloatFabLocation::getOffset(const FabPageGeometry &g) {
  const double bottomGap = g.pageSize.height() - g.contentBottom;
  // On a 400 x 800 page with content ending at 744, the gap is 56 and the margin 72, so a 56-pixel
  // button goes to (328, 672). Without a gap the margin is 16, or the window's bottom inset if
  // that is larger.
  const double margin = bottomGap > 0 ? bottomGap + 16 : std::max(16.0, g.minViewPaddingBottom);
  return QPointF(g.pageSize.width() - 16 - g.fabSize.width(), g.pageSize.height() - margin - g.fabSize.height());
}

namespace {

class FabPlacer : public QObject {
 public:
  // The placer is the button's child and dies with it.
  FabPlacer(QWidget *fab, QWidget *page, std::function<double()> contentBottom)
      : QObject(fab), fab_(fab), page_(page), contentBottom_(std::move(contentBottom)) {
    page->installEventFilter(this);
    place();
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    // A new answer from contentBottom_ alone moves nothing; the button follows at the page's next
    // resize or layout request.
    if (watched == page_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) place();
    return false;
  }

 private:
  void place() {
    if (!fab_ || !page_) return;
    FabPageGeometry g;
    g.pageSize = page_->size();
    g.fabSize = fab_->size();
    g.contentBottom = contentBottom_ ? contentBottom_() : page_->height();
    const QPointF at = SymmetricEndFloatFabLocation::getOffset(g);
    fab_->move(at.toPoint());
    fab_->raise();
  }

  QPointer<QWidget> fab_;
  QPointer<QWidget> page_;
  std::function<double()> contentBottom_;
};

}  // namespace

void SymmetricEndFloatFabLocation::attach(QWidget *fab, QWidget *page, std::function<double()> contentBottom) {
  if (fab->parentWidget() != page) fab->setParent(page);
  new FabPlacer(fab, page, std::move(contentBottom));
  // setParent hides a widget, so the button must be shown again.
  fab->show();
}

}  // namespace frambo
