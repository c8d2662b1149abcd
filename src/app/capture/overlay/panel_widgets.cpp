/*
 * Paints the panels' shared parts by hand: the tooltip box, the shadowed body, the separators and
 * the icon button, coloured from a PanelTheme that they refer to and that must outlive them. For
 * the button, pointer entry starts a single-shot timer whose timeout puts a PanelTooltip on the
 * window; leaving, pressing or destroying the button takes it away. A tap runs on release, after
 * the press state has been cleared. Without an action the button is drawn faint and its clicks do
 * nothing.
 */
#include "app/capture/overlay/panel_widgets.h"

#include "toolkit/icons/stock_icons.h"
#include "toolkit/paint/shadow.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace frambo {

namespace {

QFont tooltipFont() {
  QFont font;
  font.setPixelSize(int(PanelTheme::tooltipFontSize));
  return font;
}

constexpr int kTooltipPadH = 8;
constexpr int kTooltipPadV = 5;

}  // namespace

PanelTooltip::PanelTooltip(QWidget *window, const QString &text, const PanelTheme &theme)
    : QWidget(window), text_(text), theme_(theme) {
  // Without this, a tooltip lying over its own button would take the pointer from it, and the
  // resulting leave event would hide the tooltip at once.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const QFontMetrics metrics(tooltipFont());
  // No wrap flag is set, so the text breaks only at its own newlines; the large rectangle just
  // gives it room.
  const QRect textRect = metrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, text_);
  resize(textRect.width() + 2 * kTooltipPadH, textRect.height() + 2 * kTooltipPadV);
}

void PanelTooltip::showNear(const QRect &anchor) {
  const QWidget *window = parentWidget();
  const int w = window ? window->width() : width();
  const int h = window ? window->height() : height();
  int x = anchor.center().x() - width() / 2;
  // QRect::bottom() is the last row inside, hence the 1; the 4 is the gap. An anchor at y 10 with
  // height 40 has bottom 49, so the box starts at 54.
  int y = anchor.bottom() + 1 + 4;
  if (y + height() > h) y = anchor.top() - 4 - height();
  // A box wider than the window would make the upper bound negative, which std::clamp does not
  // allow; the inner max pins such a box to the left edge.
  x = std::clamp(x, 0, std::max(0, w - width()));
  // With too little room above as well, the box stays at the top edge and may cover the anchor.
  y = std::max(0, y);
  move(x, y);
  show();
  raise();
}

void PanelTooltip::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(theme_.background());
  p.drawRoundedRect(QRectF(rect()), PanelTheme::tooltipRadius, PanelTheme::tooltipRadius);
  p.setFont(tooltipFont());
  p.setPen(theme_.foreground());
  p.drawText(rect().adjusted(kTooltipPadH, kTooltipPadV, -kTooltipPadH, -kTooltipPadV),
             Qt::AlignLeft | Qt::AlignTop, text_);
}

PanelSurface::PanelSurface(QWidget *parent, const PanelTheme *theme)
    : QWidget(parent), theme_(theme ? theme : &PanelTheme::of(parent)) {}

// Rounded up, so a fractional extent is not cut off at the widget's edge.
int PanelSurface::shadowMargin() { return int(std::ceil(elevationShadowExtent(6))); }

QRect PanelSurface::bodyRect() const {
  const int m = shadowMargin();
  return rect().adjusted(m, m, -m, -m);
}

void PanelSurface::setBodySize(QSize body) {
  const int m = shadowMargin();
  setFixedSize(body.width() + 2 * m, body.height() + 2 * m);
}

void PanelSurface::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF body(bodyRect());
  QPainterPath outline;
  // The outline starts at the origin and its position is passed separately, so the same shape
  // serves wherever the body lies.
  outline.addRoundedRect(QRectF(QPointF(0, 0), body.size()), 8, 8);
  // Keyed by size: panels keep their size across repaints, so the blurred
  // shadow is made once.
  const std::uint64_t key = 0x50414e454cull ^ (std::uint64_t(body.width()) << 32) ^ std::uint64_t(body.height());
  paintElevationShadow(p, outline, Offset::fromQt(body.topLeft()), 0xFF000000, 6, false, key);
  p.setPen(Qt::NoPen);
  p.setBrush(theme_->background());
  p.drawRoundedRect(body, 8, 8);
}

void paintDropdownChevron(QPainter &painter, const QRectF &rect, const QColor &color) {
  // Scales the alpha the colour already has: content at 0.7 gets a chevron at about 0.49.
  StockIcons::paint(painter, rect, u"expand_more", colorWithOpacity(color, color.alphaF() * 0.7));
}

PanelDivider::PanelDivider(bool horizontal, const PanelTheme &theme, QWidget *parent)
    : QWidget(parent), horizontal_(horizontal), theme_(theme) {
  if (horizontal_) {
    setFixedSize(20, 5);
  } else {
    setFixedSize(5, 20);
  }
}

void PanelDivider::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRectF line = horizontal_ ? QRectF((width() - 20) / 2.0, 2, 20, 1) : QRectF(2, (height() - 20) / 2.0, 1, 20);
  p.fillRect(line, theme_.fg24());
}

IconButton::IconButton(Options options, const PanelTheme &theme, QWidget *parent)
    : QWidget(parent), options_(std::move(options)), theme_(theme) {
  // A plain icon of 20 gives a width of 40. A dropdown gives 50 for content of 32 (the chevron
  // takes 12), which leaves 9 on each side instead of 10.
  setFixedSize(int(std::round(options_.iconWidth + 20 + (options_.dropdown ? 10 : 0))), 40);
  setAttribute(Qt::WA_Hover);
  tooltipTimer_.setSingleShot(true);
  tooltipTimer_.setInterval(tooltipDelayMs);
  QObject::connect(&tooltipTimer_, &QTimer::timeout, this, [this] { _showTooltip(); });
}

// The tooltip is a child of the window, not of the button, so it would stay on screen if it were
// not removed here.
IconButton::~IconButton() { _hideTooltip(); }

QColor IconButton::contentColor() const {
  if (!options_.onTap) return theme_.fg38();
  if (options_.selected) return theme_.foreground();
  return theme_.fg70();
}

void IconButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF padded = QRectF(rect()).adjusted(4, 4, -4, -4);
  p.setPen(Qt::NoPen);
  if (options_.selected) {
    p.setBrush(theme_.selection());
    p.drawRoundedRect(padded, 6, 6);
  }
  // The layers are translucent and add up: a selected button under the pointer looks stronger than
  // in either state alone.
  if (hovered_ && options_.onTap) {
    p.setBrush(theme_.hover());
    p.drawRoundedRect(padded, 6, 6);
  }
  if (pressed_ && options_.onTap) {
    // Stands in for the press ripple: one more hover layer while held.
    p.setBrush(theme_.hover());
    p.drawRoundedRect(padded, 6, 6);
  }
  const QColor color = contentColor();
  const double contentWidth = options_.iconWidth + (options_.dropdown ? 12 : 0);
  const double left = (width() - contentWidth) / 2;
  const QRectF content(left, (height() - 20) / 2.0, options_.iconWidth, 20);
  if (options_.iconBuilder) {
    options_.iconBuilder(p, content, color);
  } else {
    StockIcons::paint(p, content, options_.icon, color);
  }
  if (options_.dropdown) {
    paintDropdownChevron(p, QRectF(content.right(), (height() - 12) / 2.0, 12, 12), color);
  }
}

void IconButton::enterEvent(QEnterEvent *event) {
  hovered_ = true;
  tooltipTimer_.start();
  update();
  QWidget::enterEvent(event);
}

void IconButton::leaveEvent(QEvent *event) {
  hovered_ = false;
  // A leave also drops a press in progress, so the release that follows does not tap.
  pressed_ = false;
  tooltipTimer_.stop();
  _hideTooltip();
  update();
  QWidget::leaveEvent(event);
}

void IconButton::mousePressEvent(QMouseEvent *event) {
  tooltipTimer_.stop();
  _hideTooltip();
  if (event->button() == Qt::LeftButton && options_.onTap) {
    pressed_ = true;
    update();
  }
  // Accepted for other mouse buttons and without an action too, so the press does not go on to the
  // parent widget.
  event->accept();
}

void IconButton::mouseReleaseEvent(QMouseEvent *event) {
  // Kept before the reset, because the release of any mouse button ends the press. A tap needs a
  // left press and a left release inside the button.
  const bool wasPressed = pressed_;
  pressed_ = false;
  update();
  event->accept();
  if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      options_.onTap) {
    // A copy: the action may rebuild the panel and delete this button.
    const auto tap = options_.onTap;
    tap();
  }
}

bool IconButton::event(QEvent *event) {
  // Our own tooltip replaces Qt's popup window.
  if (event->type() == QEvent::ToolTip) return true;
  return QWidget::event(event);
}

void IconButton::_showTooltip() {
  if (options_.tooltip.isEmpty() || tooltipWidget_) return;
  QWidget *host = window();
  // A button that is its own window has no host: a child tooltip would be clipped to the button.
  if (!host || host == this) return;
  tooltipWidget_ = new PanelTooltip(host, options_.tooltip, theme_);
  tooltipWidget_->showNear(QRect(mapTo(host, QPoint(0, 0)), size()));
}

void IconButton::_hideTooltip() {
  // The pointer is cleared at once while the deletion waits for the event loop, so a new hover can
  // make a new tooltip.
  if (tooltipWidget_) tooltipWidget_->deleteLater();
  tooltipWidget_ = nullptr;
}

QWidget *overlayOf(QWidget *widget) {
  // The search starts at the widget itself, so passing the overlay returns the overlay.
  for (QWidget *w = widget; w; w = w->parentWidget()) {
    if (w->objectName() == QStringLiteral("capture-overlay")) return w;
  }
  return widget ? widget->window() : nullptr;
}

}  // namespace frambo
