/*
 * Builds a settings row whose whole layout comes from one function, compute, which turns options
 * and a width into rectangles and laid-out text blocks. apply stores that result and places the
 * child widgets by it, and paintContent later draws the stored blocks, so whatever changes the
 * layout must end in apply. heightForWidth runs the same computation without storing it, which
 * keeps the announced height equal to the drawn one. The main ink surface hosts the drawn content;
 * a second one and a divider show in the split layout.
 */
#include "app/app_ui_kit/settings.h"

#include "app/app_ui_kit/ink.h"
#include "app/app_ui_kit/tokens.h"
#include "toolkit/icons/stock_icons.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace frambo {

namespace {

// With a leading part the text starts at 16 + 24 + 12 = 52 px, and the minimum height of 48 is one
// 24 px icon plus 12 px above and below.
constexpr double kPadH = 16, kPadV = 12, kLeading = 24, kLeadingGap = 12, kEndIcon = 24, kEndGap = 8;
constexpr double kTrailingGap = 12, kMinHeight = 48;

// Dynamic property that holds a widget's focus policy while the widget is inert; its presence
// marks the widget as already saved.
constexpr char kOwnFocusPolicy[] = "_frambo_own_focus_policy";

// A split row's trailing view is part of the trailing tap area: it takes
// neither pointer input nor keyboard focus, so Space reaches the area's
// action and never the view's own (a switch's onChanged). Off again, each
// widget gets back the focus policy it had.
void makeInert(QWidget *view, bool on) {
  // findChildren returns descendants without the view itself, hence the prepend.
  QList<QWidget *> all = view->findChildren<QWidget *>();
  all.prepend(view);
  for (QWidget *w : all) {
    w->setAttribute(Qt::WA_TransparentForMouseEvents, on);
    const QVariant own = w->property(kOwnFocusPolicy);
    if (on) {
      // Saved just the first time: a second call with on set would otherwise store NoFocus as the
      // widget's own policy.
      if (!own.isValid()) w->setProperty(kOwnFocusPolicy, int(w->focusPolicy()));
      w->setFocusPolicy(Qt::NoFocus);
      if (w->hasFocus()) w->clearFocus();
    } else if (own.isValid()) {
      w->setFocusPolicy(Qt::FocusPolicy(own.toInt()));
      // An invalid QVariant removes the property, so the next time on is set the policy is saved
      // afresh.
      w->setProperty(kOwnFocusPolicy, QVariant());
    }
  }
}

// First-strong isolation: a value such as "~/Pictures" keeps its own reading
// order in a right-to-left row instead of having its neutral characters
// resolved by the row's direction.
QString isolated(const QString &text) { return QChar(0x2068) + text + QChar(0x2069); }

QSizeF naturalSize(const QWidget *w) { return QSizeF(preferredSize(w)); }

// In a 320 px row a box from 16 to 40 moves to 280..304. Null rectangles stay null, because an
// absent part is recognised by that.
QRectF mirrored(const QRectF &r, double width, bool rtl) {
  if (!rtl || r.isNull()) return r;
  return QRectF(width - r.right(), r.top(), r.width(), r.height());
}

void paintIcon(QPainter &p, const QRectF &box, const QString &name, const QColor &color, bool mirror) {
  if (!mirror) return StockIcons::paint(p, box, name, color);
  // Flips the icon about the centre of its box, so it stays in place; save and restore keep the
  // flip from later drawing.
  p.save();
  p.translate(box.center());
  p.scale(-1, 1);
  p.translate(-box.center());
  StockIcons::paint(p, box, name, color);
  p.restore();
}

// The vertical line between a split row's parts.
class SplitDivider : public QWidget {
 public:
  // Presses on the line pass through to the row instead of stopping here.
  explicit SplitDivider(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), ListColors::separator(this));
  }
};

}  // namespace

SettingsListRow::SettingsListRow(SettingsListRowOptions options, QWidget *parent)
    : QWidget(parent), main_(new InkWell(this)), trailingInk_(new InkWell(this)), dividerLine_(new SplitDivider(this)) {
  // Preferred, not Fixed: a fixed policy would cap the height at sizeHint's.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The height depends on how the texts wrap, so layouts have to ask heightForWidth.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  main_->setContentPainter([this](QPainter &p) { paintContent(p); });
  setOptions(std::move(options));
}

// Replaces all options at once and can be called repeatedly. A widget from the previous options is
// deleted unless the new ones use it again, in either slot, so a caller may pass the same switch
// again or move it from leading to trailing. The kind is read after the assignment, since it
// depends on the new options.
void SettingsListRow::setOptions(SettingsListRowOptions options) {
  const QPointer<QWidget> oldLeading = options_.leading, oldTrailing = options_.trailing;
  options_ = std::move(options);
  // deleteLater rather than delete, so that a handler of the old widget that led to this call can
  // still return.
  if (oldLeading && oldLeading != options_.leading && oldLeading != options_.trailing) oldLeading->deleteLater();
  if (oldTrailing && oldTrailing != options_.trailing && oldTrailing != options_.leading) oldTrailing->deleteLater();

  const Kind k = kind();
  main_->setOnTap(options_.onTap);
  trailingInk_->setOnTap(k == Kind::split ? options_.onTrailingTap : nullptr);
  trailingInk_->setVisible(k == Kind::split);
  dividerLine_->setVisible(k == Kind::split);
  if (QWidget *lead = options_.leading) {
    // setParent hides the widget, so visibility is set after it. A leading widget stays hidden
    // while an icon name is given, because the icon is painted in the same place.
    lead->setParent(main_);
    lead->setVisible(options_.icon.isEmpty());
  }
  if (QWidget *trail = options_.trailing) {
    trail->setParent(k == Kind::split ? static_cast<QWidget *>(trailingInk_) : main_);
    // A split row's trailing part answers taps and keys as a whole.
    makeInert(trail, k == Kind::split);
    // The value layout has no place for a trailing widget.
    trail->setVisible(k != Kind::value);
  }
  updateGeometry();
  // New options may leave the row's size unchanged, in which case no resize event would redo the
  // layout.
  apply();
  update();
}

// A value text wins over splitTrailing. An empty but present value text still selects the value
// layout.
SettingsListRow::Kind SettingsListRow::kind() const {
  if (options_.valueText) return Kind::value;
  if (options_.splitTrailing) return Kind::split;
  return Kind::plain;
}

QColor SettingsListRow::titleColor() const {
  return options_.danger ? QColor::fromRgba(AppColors::danger) : ListItemTextColors::itemText(this);
}

QColor SettingsListRow::secondaryColor() const {
  return options_.danger ? QColor::fromRgba(AppColors::danger) : ListColors::secondary(this);
}

QColor SettingsListRow::subtitleColor() const {
  return options_.danger ? QColor::fromRgba(withOpacity(AppColors::danger, 0.65)) : ListColors::secondary(this);
}

KitTextStyle SettingsListRow::titleStyle() const {
  // The caller's override is merged last, on top of the theme style and the danger colour.
  return themeOf(this).textTheme.titleMedium.withWeight(400).withColor(titleColor().rgba()).merged(options_.titleStyle);
}

KitTextStyle SettingsListRow::valueStyle() const {
  return themeOf(this).textTheme.bodyMedium.withColor(secondaryColor().rgba()).merged(options_.valueStyle);
}

KitTextStyle SettingsListRow::subtitleStyle() const {
  return themeOf(this).textTheme.bodyMedium.withColor(subtitleColor().rgba());
}

// Title, a 12 px gap and value must fit with half a pixel to spare. With 250 available, 100 + 12 +
// 130 = 242 stays on one line, while 100 + 12 + 138 = 250 exceeds 249.5 and goes below. A subtitle
// forces the stacked form.
bool SettingsListRow::valueFitsInline(double titleWidth, double valueWidth, double available, bool hasSubtitle) {
  return !hasSubtitle && titleWidth + 12 + valueWidth <= available - 0.5;
}

// A 320 px row has 288 px inside its padding; a leading part takes 36 and an end icon 32, which
// leaves 220.
double SettingsListRow::valueTextWidth(double rowWidth, bool hasLeading, bool hasEndIcon) {
  const double inner = rowWidth - 2 * kPadH;
  const double l = hasLeading ? kLeading + kLeadingGap : 0;
  const double e = hasEndIcon ? kEndGap + kEndIcon : 0;
  // In a row narrower than its padding the upper bound is negative.
  return clampTolerant(inner - l - e, 0, inner);
}

bool SettingsListRow::valueInline() const { return geometry_.valueInline; }

// Changes nothing in the row, so it can be run for trial widths. Everything is laid out left to
// right and mirrored at the end, so the branches need not consider direction. The local names
// ending in an underscore refer to the blocks in the result, which keep their line breaks for
// painting.
SettingsListRow::Geometry SettingsListRow::compute(double width) const {
  Geometry g;
  TextBlock &title_ = g.title, &subtitle_ = g.subtitle, &value_ = g.value;
  title_ = TextBlock(options_.title, titleStyle());
  subtitle_ = TextBlock(options_.subtitle.value_or(QString()), subtitleStyle());
  value_ = TextBlock(isolated(options_.valueText.value_or(QString())), valueStyle());
  const bool lead = hasLeading();
  const bool end = hasEndIcon();
  const bool hasSub = options_.subtitle.has_value();
  const Kind k = kind();
  const Qt::LayoutDirection dir = layoutDirection();
  // A line limit of 0 means no limit: beside a subtitle the title may wrap freely, alone it stops
  // at two lines.
  title_.setOptions(TextBlockOptions{hasSub ? 0 : 2, true, Qt::AlignLeading, dir});
  subtitle_.setOptions(TextBlockOptions{options_.subtitleMaxLines.value_or(0), options_.subtitleMaxLines.has_value(),
                                        Qt::AlignLeading, dir});

  // The text block of the plain and split layouts: title, 2 px, subtitle.
  const auto textBlock = [&](double x, double w) {
    const QSizeF t = title_.layout(w);
    double h = t.height();
    g.titleRect = QRectF(x, 0, w, t.height());
    if (hasSub) {
      const QSizeF s = subtitle_.layout(w);
      g.subtitleRect = QRectF(x, h + 2, w, s.height());
      h += 2 + s.height();
    }
    return h;
  };
  // Moves a block laid out from y = 0 to start at top.
  const auto shiftText = [&](double dy) {
    g.titleRect.translate(0, dy);
    if (!g.subtitleRect.isNull()) g.subtitleRect.translate(0, dy);
    if (!g.valueRect.isNull()) g.valueRect.translate(0, dy);
  };

  if (k == Kind::value) {
    const double x0 = kPadH + (lead ? kLeading + kLeadingGap : 0);
    const double a = valueTextWidth(width, lead, end);
    const double tw = measureTextWidth(options_.title, titleStyle());
    const double vw = measureTextWidth(*options_.valueText, valueStyle());
    g.valueInline = valueFitsInline(tw, vw, a, hasSub);
    double textH;
    if (g.valueInline) {
      title_.setOptions(TextBlockOptions{1, true, Qt::AlignLeading, dir});
      // The value's box is rounded up and aligned to the end. With 220 px from x = 52 and a value
      // 60.4 wide, the title gets 147.6 and the value box starts at 272 - 61 = 211.
      const double titleW = std::max(0.0, a - 12 - vw);
      const QSizeF t = title_.layout(titleW);
      value_.setOptions(TextBlockOptions{1, true, Qt::AlignTrailing, dir});
      const QSizeF v = value_.layout(std::ceil(vw));
      textH = std::max(t.height(), v.height());
      g.titleRect = QRectF(x0, (textH - t.height()) / 2, titleW, t.height());
      g.valueRect = QRectF(x0 + a - std::ceil(vw), (textH - v.height()) / 2, std::ceil(vw), v.height());
    } else {
      // Stacked texts use the full width without a line limit, so a long value is shown whole.
      title_.setOptions(TextBlockOptions{0, false, Qt::AlignLeading, dir});
      value_.setOptions(TextBlockOptions{0, false, Qt::AlignLeading, dir});
      const QSizeF t = title_.layout(a);
      const QSizeF v = value_.layout(a);
      g.titleRect = QRectF(x0, 0, a, t.height());
      g.valueRect = QRectF(x0, t.height() + 2, a, v.height());
      textH = t.height() + 2 + v.height();
      if (hasSub) {
        const QSizeF s = subtitle_.layout(a);
        g.subtitleRect = QRectF(x0, textH + 2, a, s.height());
        textH += 2 + s.height();
      }
    }
    // The text is centred in a line of at least 24 px: a 20 px text gives a height of 48 and
    // starts at 12 + 2 = 14. Icons centre on the same line.
    const double line = std::max(24.0, textH);
    g.height = line + 2 * kPadV;
    shiftText(kPadV + (line - textH) / 2);
    if (lead) g.leading = QRectF(kPadH, kPadV + (line - kLeading) / 2, kLeading, kLeading);
    if (end) g.endIcon = QRectF(width - kPadH - kEndIcon, kPadV + (line - kEndIcon) / 2, kEndIcon, kEndIcon);
    g.main = QRectF(0, 0, width, g.height);
  } else if (k == Kind::split) {
    const QSizeF ts = options_.trailing ? naturalSize(options_.trailing) : QSizeF(0, 0);
    // For a 39 px switch in a 320 px row the trailing part is 12 + 39 + 16 = 67 wide, and one more
    // pixel goes to the divider, so the main part gets 252. With a leading part its text is 252 -
    // 52 - 12 = 188 wide.
    const double partW = 12 + ts.width() + kPadH;
    const double mainW = std::max(0.0, width - partW - 1);
    const double x0 = kPadH + (lead ? kLeading + kLeadingGap : 0);
    const double textW = std::max(0.0, mainW - x0 - 12);
    const double textH = textBlock(x0, textW);
    const double mainContent = std::max(lead ? kLeading : 0.0, textH);
    // The tallest of the main content and the trailing view decides, but never below 48.
    g.height = std::max({kMinHeight, mainContent + 2 * kPadV, ts.height() + 2 * kPadV});
    const double inner = g.height - 2 * kPadV;
    shiftText(kPadV + (inner - textH) / 2);
    if (lead) g.leading = QRectF(kPadH, kPadV + (inner - kLeading) / 2, kLeading, kLeading);
    g.main = QRectF(0, 0, mainW, g.height);
    g.divider = QRectF(mainW, (g.height - 24) / 2, 1, 24);
    g.trailingPart = QRectF(mainW + 1, 0, partW, g.height);
    g.trailing = QRectF(mainW + 1 + 12, (g.height - ts.height()) / 2, ts.width(), ts.height());
  } else {
    const QSizeF ts = options_.trailing ? naturalSize(options_.trailing) : QSizeF(0, 0);
    // Works inwards from the end edge. At 320 px with an end icon and a 39 px trailing view: 304,
    // then 272, then 221, so text after a leading part gets 169. The view sits at 233..272 and the
    // icon at 280..304.
    double right = width - kPadH;
    if (end) right -= kEndGap + kEndIcon;
    if (options_.trailing) right -= ts.width() + kTrailingGap;
    const double x0 = kPadH + (lead ? kLeading + kLeadingGap : 0);
    const double textW = std::max(0.0, right - x0);
    const double textH = textBlock(x0, textW);
    double content = textH;
    if (lead) content = std::max(content, kLeading);
    if (end) content = std::max(content, kEndIcon);
    if (options_.trailing) content = std::max(content, ts.height());
    g.height = std::max(kMinHeight, content + 2 * kPadV);
    const double inner = g.height - 2 * kPadV;
    shiftText(kPadV + (inner - textH) / 2);
    if (lead) g.leading = QRectF(kPadH, kPadV + (inner - kLeading) / 2, kLeading, kLeading);
    if (end) g.endIcon = QRectF(width - kPadH - kEndIcon, kPadV + (inner - kEndIcon) / 2, kEndIcon, kEndIcon);
    if (options_.trailing) {
      const double tx = right + kTrailingGap;
      g.trailing = QRectF(tx, kPadV + (inner - ts.height()) / 2, ts.width(), ts.height());
    }
    g.main = QRectF(0, 0, width, g.height);
  }
  const bool rtl = dir == Qt::RightToLeft;
  // Every rectangle must be in this list; one left out would stay on its left-to-right side.
  for (QRectF *r : {&g.main, &g.trailingPart, &g.divider, &g.leading, &g.titleRect, &g.valueRect, &g.subtitleRect, &g.endIcon,
                    &g.trailing})
    *r = mirrored(*r, width, rtl);
  return g;
}

void SettingsListRow::apply() {
  geometry_ = compute(width());
  // The surfaces are placed before the views, whose positions below are taken relative to them.
  main_->setGeometry(geometry_.main.toAlignedRect());
  trailingInk_->setGeometry(geometry_.trailingPart.toAlignedRect());
  dividerLine_->setGeometry(geometry_.divider.toAlignedRect());
  if (QWidget *lead = options_.leading) {
    const QSizeF s = naturalSize(lead).boundedTo(QSizeF(kLeading, kLeading));
    // The geometry is in row coordinates but the widget is a child of the main surface. In a
    // right-to-left split row that surface does not start at 0.
    const QPointF c = geometry_.leading.center() - main_->pos();
    lead->setGeometry(QRectF(c - QPointF(s.width() / 2, s.height() / 2), s).toRect());
  }
  if (QWidget *trail = options_.trailing) {
    // The parent is the trailing surface in a split row and the main surface otherwise.
    QWidget *host = trail->parentWidget();
    trail->setGeometry(geometry_.trailing.translated(-host->pos()).toRect());
  }
  main_->update();
}

int SettingsListRow::heightForWidth(int width) const { return static_cast<int>(std::ceil(compute(width).height)); }

QSize SettingsListRow::sizeHint() const {
  // Asks for at least 320 px, so a row still narrow before its first layout does not report the
  // height of heavily wrapped text.
  const int w = std::max(width(), 320);
  return QSize(w, heightForWidth(w));
}

// Width 0 lets a layout squeeze the row; the text widths are held at 0 or above for that case.
QSize SettingsListRow::minimumSizeHint() const { return QSize(0, static_cast<int>(kMinHeight)); }

void SettingsListRow::resizeEvent(QResizeEvent *) { apply(); }

bool SettingsListRow::event(QEvent *event) {
  // Both changes affect the stored geometry, whose blocks carry fonts, colours and direction, and
  // neither has to come with a resize.
  if (event->type() == QEvent::LayoutDirectionChange || event->type() == ThemeScope::changeEventType()) {
    updateGeometry();
    apply();
  }
  return QWidget::event(event);
}

void SettingsListRow::paintContent(QPainter &p) {
  p.save();
  // The painter starts at the main surface's corner; the shift makes the stored row coordinates
  // usable.
  p.translate(-main_->pos());
  const QColor secondary = secondaryColor();
  if (!options_.icon.isEmpty()) StockIcons::paint(p, geometry_.leading, options_.icon, secondary);
  geometry_.title.paint(p, geometry_.titleRect.topLeft());
  if (options_.subtitle) geometry_.subtitle.paint(p, geometry_.subtitleRect.topLeft());
  if (options_.valueText) geometry_.value.paint(p, geometry_.valueRect.topLeft());
  // A split row gets no box for an end icon. Otherwise the chevron wins over trailingIcon, and it
  // alone is flipped in right-to-left rows, since it points along the reading direction.
  if (kind() != Kind::split && hasEndIcon()) {
    const bool chevron = options_.showChevron;
    paintIcon(p, geometry_.endIcon, chevron ? QStringLiteral("chevron_right") : options_.trailingIcon, secondary,
              chevron && layoutDirection() == Qt::RightToLeft);
  }
  p.restore();
}

}  // namespace frambo
