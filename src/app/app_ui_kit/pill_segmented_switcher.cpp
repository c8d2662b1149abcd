/*
 * Shows a row of labels on a rounded track, with a fill and a check on the selected one. compute
 * turns the options, a width and the layout direction into rectangles without changing the widget;
 * apply stores them and moves the ink surfaces and the badge dot, and painting reads the stored
 * result. A tap just reports its index through onChanged, and the selection moves when
 * setSelectedIndex is called. The track and fills are painted by the switcher itself, the labels
 * by the ink surfaces on top of it.
 */
#include "app/app_ui_kit/pill_segmented_switcher.h"

#include "app/app_ui_kit/ink.h"
#include "app/app_ui_kit/pulsing_dot.h"
#include "app/app_ui_kit/text_block.h"
#include "app/app_ui_kit/tokens.h"
#include "toolkit/icons/stock_icons.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace frambo {

namespace {

constexpr double kTrackPad = 4, kCheck = 16, kCheckGap = 6, kVPad = 10;

KitTextStyle labelStyle(const QWidget *w, QRgb color) {
  return themeOf(w).textTheme.bodyMedium.withWeight(500).withColor(color);
}

}  // namespace

PillSegmentedSwitcher::PillSegmentedSwitcher(PillSegmentedSwitcherOptions options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)), fade_(new QVariantAnimation(this)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  fade_->setDuration(180);
  fade_->setEasingCurve(QEasingCurve::OutCubic);
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  rebuild();
}

void PillSegmentedSwitcher::rebuild() {
  // Later, not now: a tap's own handler may be what rebuilds the switcher.
  for (InkWell *ink : inks_) {
    ink->hide();
    ink->deleteLater();
  }
  // The lists are refilled with one entry per label before apply runs, as apply pairs surface i
  // with segment i.
  inks_.clear();
  selection_.clear();
  for (int i = 0; i < options_.labels.size(); ++i) {
    auto *ink = new InkWell(this);
    ink->setBorderRadius(24);
    ink->setOnTap([this, i] {
      if (options_.onChanged) options_.onChanged(i);
    });
    ink->setContentPainter([this, i](QPainter &p) { paintSegment(p, i); });
    ink->show();
    inks_ << ink;
    selection_ << (i == options_.selectedIndex ? 1.0 : 0.0);
  }
  if (dot_) {
    dot_->deleteLater();
    dot_ = nullptr;
  }
  const int b = options_.badgeIndex.value_or(-1);
  // A dot exists only for a badge index that names a non-empty label. apply relies on this when it
  // reads badgeIndex and the segment without a check of its own.
  if (b >= 0 && b < options_.labels.size() && !options_.labels[b].isEmpty()) {
    dot_ = new PulsingDot(badgeDotColor(), options_.badgePulses, 8, this);
    dot_->show();
  }
  updateGeometry();
  apply();
}

// The index is not limited to the labels: one outside them, such as -1, leaves no segment
// selected.
void PillSegmentedSwitcher::setSelectedIndex(int index) {
  if (index == options_.selectedIndex) return;
  options_.selectedIndex = index;
  // The fade starts from the strengths now on screen, so a change during a running fade does not
  // jump: a segment at 0.4 that is no longer selected is at 0.2 when t is 0.5.
  const QList<double> from = selection_;
  // The handler of the previous change goes first; otherwise both would write selection_ on each
  // step.
  disconnect(fade_, nullptr, this, nullptr);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this, from](const QVariant &v) {
    const double t = v.toDouble();
    for (int i = 0; i < selection_.size(); ++i) {
      const double target = i == options_.selectedIndex ? 1.0 : 0.0;
      selection_[i] = from.value(i) + (target - from.value(i)) * t;
    }
    update();
  });
  fade_->stop();
  // Without motion, or while hidden, the strengths take their final values at once.
  if (reduceMotion() || !isVisible()) {
    for (int i = 0; i < selection_.size(); ++i) selection_[i] = i == index ? 1.0 : 0.0;
  } else {
    fade_->start();
  }
  // The dot's colour depends on whether its segment is selected.
  if (dot_) dot_->setColor(badgeDotColor());
  updateGeometry();
  // In the content layout the check takes 22 pixels in the selected segment alone, so a new
  // selection shifts the segments.
  apply();
  update();
}

void PillSegmentedSwitcher::setBadge(std::optional<int> index, QColor color, bool pulses) {
  options_.badgeIndex = index;
  options_.badgeColor = color;
  options_.badgePulses = pulses;
  rebuild();
}

QColor PillSegmentedSwitcher::badgeDotColor() const {
  const bool onSelected = options_.badgeIndex == options_.selectedIndex;
  // A dot in the primary colour would vanish on the selected segment's fill, which has the same
  // colour, so it turns white there.
  if (onSelected && options_.badgeColor.rgba() == AppColors::primaryOf(this).rgba()) return Qt::white;
  return options_.badgeColor;
}

SegmentLayout PillSegmentedSwitcher::chooseLayout(double offered, double natural) {
  if (!std::isfinite(offered) || natural <= offered) return SegmentLayout::content;
  return SegmentLayout::wrap;
}

// Room for a check is counted for each non-empty label, not just the selected one, so the choice
// of layout does not depend on the selection. Two labels 50 and 70 wide need 8 + 88 + 44 + 120 =
// 260.
double PillSegmentedSwitcher::contentWidth() const {
  double w = 2 * kTrackPad;
  const KitTextStyle style = labelStyle(this, 0);
  for (const QString &label : options_.labels) {
    w += 44;
    if (!label.isEmpty()) w += kCheck + kCheckGap + measureTextWidth(label, style);
  }
  return w;
}

// Works in two passes: the first sizes the segments from left to right at y 0, the second places
// them once the tallest is known. Right-to-left layouts are mirrored at the very end.
PillSegmentedSwitcher::Geometry PillSegmentedSwitcher::compute(double width) const {
  Geometry g;
  const int n = options_.labels.size();
  g.layout = chooseLayout(width, contentWidth());
  const KitTextStyle style = labelStyle(this, 0);
  const Qt::LayoutDirection dir = layoutDirection();
  double x = kTrackPad;
  double maxH = 0;
  // For the wrap layout: a width of 308 with three labels gives (308 - 8) / 3 = 100 each.
  const double share = n > 0 ? std::max(0.0, width - 2 * kTrackPad) / n : 0;
  for (int i = 0; i < n; ++i) {
    const QString &label = options_.labels[i];
    const bool selected = i == options_.selectedIndex;
    Segment s;
    if (g.layout == SegmentLayout::content) {
      // The two sides make up the 44 per label in contentWidth; change them together.
      const double pad = 22;
      const double check = (!label.isEmpty() && selected) ? kCheck + kCheckGap : 0;
      double labelW = 0, labelH = 0;
      if (!label.isEmpty()) {
        labelW = std::ceil(measureTextWidth(label, style));
        TextBlock block(label, style, TextBlockOptions{2, false, Qt::AlignLeading, dir});
        const QSizeF size = block.layout(labelW);
        labelH = size.height();
        s.lines = block.lineCount();
      }
      const double w = 2 * pad + check + labelW;
      const double h = 2 * kVPad + labelH;
      s.box = QRectF(x, 0, w, h);
      if (check > 0) s.check = QRectF(x + pad, 0, kCheck, kCheck);
      s.label = QRectF(x + pad + check, kVPad, labelW, labelH);
      x += w;
    } else {
      const double pad = 12;
      const double inner = std::max(0.0, share - 2 * pad);
      double labelW = 0, labelH = 0;
      if (!label.isEmpty()) {
        // The check's room is kept on both sides of the label, so the label stays centred and does
        // not move when its segment is selected. A share of 100 leaves 76 inside the padding and
        // 32 for the text.
        const double room = std::max(0.0, inner - 2 * (kCheck + kCheckGap));
        TextBlock block(label, style, TextBlockOptions{4, true, Qt::AlignHCenter, dir});
        const QSizeF size = block.layout(room);
        labelW = std::min(room, std::ceil(size.width()));
        labelH = size.height();
        s.lines = block.lineCount();
        s.elided = block.elided();
      }
      s.box = QRectF(x, 0, share, 2 * kVPad + labelH);
      // Content centred: [check or space] label [space].
      const double contentW = label.isEmpty() ? 0 : 2 * (kCheck + kCheckGap) + labelW;
      const double left = x + (share - contentW) / 2;
      if (!label.isEmpty() && selected) s.check = QRectF(left, 0, kCheck, kCheck);
      s.label = QRectF(left + kCheck + kCheckGap, kVPad, labelW, labelH);
      x += share;
    }
    maxH = std::max(maxH, s.box.height());
    g.segments << s;
  }
  const double lineW = x - kTrackPad;
  const double trackW = g.layout == SegmentLayout::wrap ? width : lineW + 2 * kTrackPad;
  // The content row can be narrower than contentWidth, as one check is shown and not one per
  // label. In the example of 260 the track is 238 wide and starts at 11.
  const double trackX = g.layout == SegmentLayout::wrap ? 0 : std::max(0.0, (width - trackW) / 2);
  g.height = maxH + 2 * kTrackPad;
  g.track = QRectF(trackX, 0, trackW, g.height);
  for (Segment &s : g.segments) {
    const double segH = g.layout == SegmentLayout::wrap ? maxH : s.box.height();
    const double dy = kTrackPad + (maxH - segH) / 2;
    // Must be taken before the box gets its new height. With wrapping, a segment 40 high beside
    // one of 60 is stretched to 60 and its label moves down by 10 to stay centred.
    const double labelDy = (segH - s.box.height()) / 2;
    s.box = QRectF(s.box.x() + trackX, dy, s.box.width(), segH);
    s.label.translate(trackX, dy + labelDy);
    if (!s.check.isNull()) {
      s.check.translate(trackX, 0);
      // The check follows the label's middle, so the label has to be in place first.
      s.check.moveTop(s.label.center().y() - kCheck / 2);
    }
  }
  // At width 200 a box from 4 to 80 moves to 120 to 196. The track needs no mirroring, as it is
  // centred or fills the width.
  if (dir == Qt::RightToLeft) {
    for (Segment &s : g.segments)
      for (QRectF *r : {&s.box, &s.label, &s.check})
        if (!r->isNull()) r->moveLeft(width - r->right());
  }
  return g;
}

void PillSegmentedSwitcher::apply() {
  geometry_ = compute(width());
  // The aligned rectangle encloses the fractional box, so the surface does not cut off its edge.
  for (int i = 0; i < inks_.size(); ++i) inks_[i]->setGeometry(geometry_.segments[i].box.toAlignedRect());
  if (dot_) {
    const int b = *options_.badgeIndex;
    const QRectF label = geometry_.segments[b].label;
    // 3 pixels above the label's top, reaching 8 pixels past its right edge.
    dot_->move(static_cast<int>(std::lround(label.right())), static_cast<int>(std::lround(label.top() - 3)));
    dot_->raise();
  }
}

int PillSegmentedSwitcher::labelLines(int i) const { return geometry_.segments.value(i).lines; }
bool PillSegmentedSwitcher::labelElided(int i) const { return geometry_.segments.value(i).elided; }

int PillSegmentedSwitcher::heightForWidth(int width) const {
  return static_cast<int>(std::ceil(compute(width).height));
}

QSize PillSegmentedSwitcher::sizeHint() const {
  // Rounded up, so that compute at this width still picks the content layout.
  const int w = static_cast<int>(std::ceil(contentWidth()));
  return QSize(w, heightForWidth(w));
}

void PillSegmentedSwitcher::resizeEvent(QResizeEvent *) { apply(); }

bool PillSegmentedSwitcher::event(QEvent *e) {
  if (e->type() == QEvent::LayoutDirectionChange) apply();
  // The dot keeps the colour it was given, so it needs the new one here; fills and labels look up
  // the theme when they paint.
  if (e->type() == ThemeScope::changeEventType() && dot_) dot_->setColor(badgeDotColor());
  return QWidget::event(e);
}

void PillSegmentedSwitcher::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = themeOf(this).colorScheme.isDark();
  p.setPen(Qt::NoPen);
  p.setBrush(dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 20));
  p.drawRoundedRect(geometry_.track, 28, 28);
  const QColor primary = AppColors::primaryOf(this);
  for (int i = 0; i < geometry_.segments.size(); ++i) {
    const double s = selection_.value(i);
    if (s <= 0) continue;
    // During a fade two segments can be partly filled, each by its own strength.
    p.setBrush(withAlpha(primary, primary.alphaF() * s));
    p.drawRoundedRect(geometry_.segments[i].box, 24, 24);
  }
}

// Runs as the content painter of ink surface i, above its ripple. The text colour follows the
// selected index at once, while the fill behind it fades.
void PillSegmentedSwitcher::paintSegment(QPainter &p, int i) {
  const QString &label = options_.labels.value(i);
  if (label.isEmpty()) return;
  const Segment &s = geometry_.segments[i];
  const bool selected = i == options_.selectedIndex;
  const QRgb color = selected ? 0xFFFFFFFF : themeOf(this).colorScheme.roles.onSurface;
  p.save();
  // The stored rectangles are in the switcher's coordinates and the painter in the surface's: with
  // the surface at (84, 4), a label at (106, 14) is painted at (22, 10).
  p.translate(-inks_[i]->pos());
  if (!s.check.isNull()) StockIcons::paint(p, s.check, QStringLiteral("check"), Qt::white);
  const bool wrap = geometry_.layout == SegmentLayout::wrap;
  // These options and the width must match those in compute, or the lines would break differently
  // from the measured ones.
  TextBlock block(label, labelStyle(this, color),
                  TextBlockOptions{wrap ? 4 : 2, wrap, wrap ? Qt::AlignHCenter : Qt::AlignLeading, layoutDirection()});
  block.layout(s.label.width());
  p.setClipRect(s.label.adjusted(-1, 0, 1, 0));
  block.paint(p, s.label.topLeft());
  p.restore();
}

}  // namespace frambo
