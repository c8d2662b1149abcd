/*
 * Builds a row of buttons for one tool from the session's style and turns each pick into a changed
 * style for the session. Toggles apply a change prepared in advance; the other buttons open a
 * popover on tap, and openPopover awaits the chosen value and hands it to the button's change
 * action. The widgets capture the values they show when they are built, so they do not follow
 * later changes of the style. A custom colour takes one more step: the picker runs apart from the
 * panel and writes to the session directly.
 */
#include "app/capture/overlay/style_panel.h"

#include "app/capture/capture_session.h"
#include "app/capture/overlay/color_picker.h"
#include "app/capture/overlay/option_samples.h"
#include "app/capture/overlay/panel_popover.h"
#include "app/capture/tool_icons.h"
#include "app/l10n/app_localizations.h"
#include "toolkit/core/async.h"
#include "toolkit/icons/stock_icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

namespace frambo {

namespace {

QColor rgba(QRgb c) { return QColor::fromRgba(c); }

Rect overlayRectOf(QWidget *w) {
  // mapTo needs an ancestor, which overlayOf finds: the overlay or else the window. Popovers and
  // the colour picker take their anchors in these coordinates.
  const QPoint at = w->mapTo(overlayOf(w), QPoint(0, 0));
  return Rect::fromLTWH(at.x(), at.y(), w->width(), w->height());
}

// Opens a popover of `content` under `button` and hands a chosen value on;
// a dismissal changes nothing. The popover goes with the button, and so
// with its panel: the change actions act on the panel that was built.
template <typename T>
void openPopover(QWidget *button, QWidget *content, const PanelTheme &theme, std::function<void(T)> onChanged) {
  QWidget *overlay = overlayOf(button);
  const Rect anchor = overlayRectOf(button);
  // The lambda captures nothing on purpose: captures live in the lambda object, which is gone once
  // openPopover returns, while parameters are kept in the coroutine's frame across the wait. The
  // theme is still only a reference there and must outlive the popover.
  auto task = [](QWidget *overlay, QPointer<QWidget> button, Rect anchor, QWidget *content, const PanelTheme &theme,
                 std::function<void(T)> onChanged) -> QCoro::Task<> {
    const std::optional<T> value = co_await showPanelPopover<T>(overlay, anchor, content, theme, button.data());
    // The button may have been deleted during the wait. The QPointer is then null and the value is
    // dropped, since onChanged may refer to the deleted panel.
    if (value && button) onChanged(*value);
  };
  detach(task(overlay, QPointer<QWidget>(button), anchor, content, theme, std::move(onChanged)));
}

// A circle swatch of 24 with 3 on each side.
class Swatch : public QWidget {
 public:
  // Without a fill only the ring is drawn. The current swatch has a ring of 2 in the foreground,
  // the others a faint one of 1.
  Swatch(std::optional<QColor> fill, bool current, const PanelTheme &theme, QString glyph = {},
         QColor glyphColor = {})
      : fill_(fill), current_(current), theme_(theme), glyph_(std::move(glyph)), glyphColor_(glyphColor) {
    setFixedSize(30, 24);
    // Clicks go through to the popover item that holds the swatch.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = current_ ? 2 : 1;
    p.setPen(QPen(current_ ? theme_.foreground() : theme_.fg38(), w));
    p.setBrush(fill_ ? QBrush(*fill_) : QBrush(Qt::NoBrush));
    // A pen is centred on its path, so the circle shrinks by half the pen: a ring of 2 is drawn on
    // a circle of 22 and its outer edge still measures 24.
    p.drawEllipse(QRectF(3, 0, 24, 24).adjusted(w / 2, w / 2, -w / 2, -w / 2));
    if (!glyph_.isEmpty()) StockIcons::paint(p, QRectF(6, 3, 18, 18), glyph_, glyphColor_);
  }

 private:
  std::optional<QColor> fill_;
  bool current_;
  const PanelTheme &theme_;
  QString glyph_;
  QColor glyphColor_;
};

// The layout reparents the children, so the returned row owns them; the row itself has no parent
// until the caller places it.
QWidget *rowOf(std::vector<QWidget *> children, QMargins margins, int spacing = 0) {
  auto *row = new QWidget;
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(margins);
  layout->setSpacing(spacing);
  for (QWidget *child : children) layout->addWidget(child);
  return row;
}

// A line of `size`; a width of 0 spans the popover, less the margins.
QWidget *separator(QSize size, QColor color, QMargins margins) {
  auto *line = new QWidget;
  if (size.width() > 0) {
    line->setFixedSize(size);
  } else {
    line->setFixedHeight(size.height());
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // A plain widget paints no background by itself; with this it fills itself with the Window
  // colour set below.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, color);
  line->setPalette(palette);
  // The wrapping row holds the margins, so the coloured widget is no larger than the line.
  return rowOf({line}, margins);
}

}  // namespace

// Undoes the gamma of each channel and weights the results, from 0 for black to 1 for white; alpha
// is ignored. A grey of 128 gives about 0.22, well below half, so thresholds must be chosen on
// this scale and not on the channel values.
double relativeLuminance(QRgb color) {
  const auto channel = [](int v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(color)) + 0.7152 * channel(qGreen(color)) + 0.0722 * channel(qBlue(color));
}

QString StylePanel::pxLabel(double points, double scale) {
  // Converts points to whole pixels: 16 points at a scale of 1.5 read "24 px".
  return QString::number(std::llround(points * scale)) + QStringLiteral(" px");
}

namespace {

struct Row {
  QWidget *leading = nullptr;
  QString label;
};

// A button whose action needs the button itself, as the popover's anchor.
IconButton *selfAnchored(IconButton::Options options, const PanelTheme &theme,
                         std::function<void(IconButton *)> onTap) {
  // The action must be in the options before the button exists, so it holds a shared slot that is
  // filled after construction. The slot holds a QPointer, which does not own the button and turns
  // null when the button is deleted.
  auto self = std::make_shared<QPointer<IconButton>>();
  options.onTap = [self, onTap] {
    if (*self) onTap(self->data());
  };
  // Made without a parent; _add gives it one.
  auto *button = new IconButton(std::move(options), theme);
  *self = button;
  return button;
}

// An option button: a sample of the value on it, the choices as rows of its
// popover; a row is selected when it equals the value exactly.
template <typename T>
IconButton *optionButton(const QString &label, double contentWidth, IconButton::ContentBuilder sample,
                         std::vector<T> choices, T current, std::function<Row(T)> rowFor,
                         std::function<void(T)> onChanged, const PanelTheme &theme, int rowHeight = 36) {
  // The button paints the sample in place of this icon, which still answers icon().
  return selfAnchored({.icon = QStringLiteral("tune"),
                       .iconWidth = contentWidth,
                       .iconBuilder = std::move(sample),
                       .tooltip = label,
                       .dropdown = true},
                      theme, [=, &theme](IconButton *button) {
                        // The rows are made anew at each tap, so a button that is not opened
                        // creates none.
                        std::vector<QWidget *> rows;
                        for (const T &choice : choices) {
                          const Row row = rowFor(choice);
                          // A current value outside the choices marks no row: with a width of 5
                          // and the choices 2, 4, 6 and 8, the popover opens with nothing
                          // selected.
                          rows.push_back(popoverRow(choice, choice == current,
                                                    {.leading = row.leading, .label = row.label, .height = rowHeight},
                                                    theme));
                        }
                        openPopover<T>(button, popoverList(rows), theme, onChanged);
                      });
}

template <typename P>
IconButton::ContentBuilder sampleOf(QSizeF box, std::function<P(QRgb)> make) {
  // The painter is made at each paint with the colour the button passes in, so the sample dims or
  // brightens with the button's state.
  return [box, make](QPainter &p, const QRectF &r, const QColor &c) { paintCentred(p, r, box, make(c.rgba())); };
}

// The colour button's popover: the palette, a divider, then the custom cell
// (its last colour, or empty with the dots in the foreground).
QWidget *paletteContent(QRgb current, std::optional<QRgb> custom, const QString &customTitle, const PanelTheme &t) {
  std::vector<QWidget *> cells;
  for (QRgb c : paletteColors) {
    // The item's own selected flag stays false; the swatch's thicker ring marks the current colour
    // instead.
    cells.push_back(new PopoverItem<PaletteChoice>(PaletteChoice{c}, false, new Swatch(rgba(c), c == current, t), t));
    cells.back()->setObjectName(QStringLiteral("palette-") + ColorPicker::hexOf(c).mid(1));
  }
  // The dots must stand out from the fill: pure yellow has a luminance of about 0.93 and gets dark
  // dots, pure red about 0.21 and gets white ones.
  const QColor dots = !custom                             ? t.foreground()
                      : relativeLuminance(*custom) > 0.4 ? rgba(0xE6000000)
                                                         : QColor(Qt::white);
  // An empty PaletteChoice is the signal to open the picker. If the custom colour equals a palette
  // colour and is current, both swatches are ringed.
  auto *customCell = new PopoverItem<PaletteChoice>(
      PaletteChoice{}, false,
      new Swatch(custom ? std::optional(rgba(*custom)) : std::nullopt, custom && *custom == current, t,
                 QStringLiteral("keyboard_control"), dots),
      t);
  customCell->setObjectName(QStringLiteral("palette-custom"));
  customCell->setPanelTooltip(customTitle);
  cells.push_back(separator({1, 20}, t.fg38(), QMargins(4, 2, 4, 2)));
  cells.push_back(customCell);
  return rowOf(cells, QMargins(4, 4, 4, 4));
}

// The colour picker opened from the custom cell; the colour it returns
// becomes the custom colour and the style's.
QCoro::Task<> pickCustomColorFlow(QWidget *overlay, CaptureSession *session, Rect anchor, QRgb initial) {
  // The overlay may close while the picker is open. It is the only thing checked after the wait,
  // so the session must live at least as long as the overlay.
  QPointer<QWidget> guard(overlay);
  const auto c = co_await pickCustomColor(overlay, anchor, initial);
  if (!c || !guard) co_return;
  // Stored before the style changes, so a panel built in answer to setStyle already finds the new
  // custom colour.
  session->setCustomColor(*c);
  // Starts from the session's style at this moment, so changes made while the picker was open are
  // kept.
  session->setStyle(session->currentStyle().copyWith({.color = *c}));
}

}  // namespace

StylePanel::StylePanel(CaptureSession &session, Tool tool, const AppLocalizations &l10n, const PanelTheme &theme,
                       QWidget *parent)
    : PanelSurface(parent, &theme), session_(session), tool_(tool), style_(session.currentStyle()) {
  setObjectName(QStringLiteral("style-panel"));
  const ToolStyle &s = style_;
  const std::vector<double> strokeWidths{2, 4, 6, 8};

  // The order of the _add calls is the order on screen, from left to right. Tool::none adds
  // nothing and ends with an empty body.
  switch (tool) {
    case Tool::none:
      break;
    case Tool::text:
      _add(_colorButton(l10n));
      _add(_fontSizeButton(l10n));
      // Each toggle carries the opposite of the value it shows: with bold on, a tap sends bold =
      // false. The other fields stay unset and so unchanged.
      _add(_toggle(QStringLiteral("format_bold"), l10n.styleBold(), s.bold(), {.bold = !s.bold()}));
      _add(_toggle(QStringLiteral("format_italic"), l10n.styleItalic(), s.italic(), {.italic = !s.italic()}));
      _add(_toggle(QStringLiteral("format_underline"), l10n.styleUnderline(), s.underline(),
                   {.underline = !s.underline()}));
      _add(_toggle(QStringLiteral("format_strikethrough"), l10n.styleStrike(), s.strike(), {.strike = !s.strike()}));
      _add(new PanelDivider(false, theme));
      _add(_bubbleButton(l10n));
      break;
    case Tool::number:
      _add(_colorButton(l10n));
      _add(_fontSizeButton(l10n));
      break;
    case Tool::marker:
      _add(_colorButton(l10n));
      // Marker strokes are too thick for the samples, so they are drawn at 0.4: 12, 18 and 24
      // appear as 4.8, 7.2 and 9.6.
      _add(_widthButton(l10n, {12, 18, 24}, 0.4));
      _add(_opacityButton(l10n));
      break;
    case Tool::mask:
      _add(_maskLookButton(l10n));
      // A mosaic has a block size where the other looks have a colour. The choice is made once,
      // here, so another look needs a newly built panel.
      _add(s.look() == MaskLook::mosaic ? _pixelBlockButton(l10n) : _colorButton(l10n));
      _add(_captionButton(l10n));
      break;
    case Tool::arrow:
      _add(_colorButton(l10n));
      _add(_widthButton(l10n, strokeWidths, 1));
      _add(_lineButton(l10n));
      _add(_arrowHeadsButton(l10n));
      break;
    case Tool::line:
      _add(_colorButton(l10n));
      _add(_widthButton(l10n, strokeWidths, 1));
      _add(_lineButton(l10n));
      break;
    case Tool::polyline:
    case Tool::rect:
    case Tool::ellipse:
      _add(_colorButton(l10n));
      _add(_widthButton(l10n, strokeWidths, 1));
      _add(_lineButton(l10n));
      _add(_toggle(QStringLiteral("format_color_fill"), l10n.styleFill(), s.fill(), {.fill = !s.fill()}));
      // Offered only while the shape is filled, so turning the fill on or off also changes the set
      // of buttons.
      if (s.fill()) _add(_opacityButton(l10n));
      break;
    case Tool::cross:
    case Tool::check:
      _add(_colorButton(l10n));
      _add(_widthButton(l10n, strokeWidths, 1));
      _add(_lineButton(l10n));
      _add(_toggle(QStringLiteral("crop_square"), l10n.styleBox(), s.box(), {.box = !s.box()}));
      break;
  }
  // Runs last, because the body's size is the sum of the controls added above.
  _layOutControls();
}

void StylePanel::_add(QWidget *control) {
  controls_.push_back(control);
  // From here on the panel owns the control and deletes it with itself.
  control->setParent(this);
}

// The controls in a row, vertically centred in a body of 40.
void StylePanel::_layOutControls() {
  int width = 0;
  for (QWidget *c : controls_) width += c->width();
  // The 8 is a padding of 4 at each end. The line tool has three dropdown buttons of 50, so its
  // body is 158 by 40; an empty panel keeps only the shadow margins.
  setBodySize(controls_.empty() ? QSize(0, 0) : QSize(width + 8, 40));
  const QRect body = bodyRect();
  int x = body.left() + 4;
  for (QWidget *c : controls_) {
    // Buttons are 40 high and sit at the top of the body; the divider is 20 high and moves down by
    // 10.
    c->move(x, body.top() + (40 - c->height()) / 2);
    x += c->width();
  }
}

// Each change from the panel's own controls ends here; only the custom colour reaches the session
// by another way.
void StylePanel::_restyle(const ToolStyle::Changes &changes) { session_.setStyle(style_.copyWith(changes)); }

// Falls back to 1 when the session has no target, so the labels then show points as pixels.
double StylePanel::_rowScale() const { return session_.target() ? session_.target()->scale : 1.0; }

// Row samples are not drawn by a button and get no state colour, so they use the tone of an
// enabled, unselected one.
QRgb StylePanel::_rowColor() const { return theme().fg70().rgba(); }

IconButton *StylePanel::_toggle(const QString &glyph, const QString &label, bool on,
                                const ToolStyle::Changes &flipped) {
  return new IconButton({.icon = glyph,
                         .iconWidth = 20,
                         .tooltip = label,
                         .onTap = [this, flipped] { _restyle(flipped); },
                         .selected = on},
                        theme());
}

IconButton *StylePanel::_colorButton(const AppLocalizations &l10n) {
  const PanelTheme &t = theme();
  const std::optional<QRgb> custom = session_.customColor();
  const QRgb current = style_.color();
  // The picker flow gets this pointer and not the panel, so it can finish after the panel is gone.
  CaptureSession *session = &session_;
  auto *button = selfAnchored(
      {.icon = QStringLiteral("palette"),
       .iconWidth = 20,
       .iconBuilder =
           [current, &t](QPainter &p, const QRectF &r, const QColor &) {
             // The state colour passed in is ignored: the disc shows the style's own colour, 18
             // across in the middle of the content box.
             p.setPen(QPen(t.fg70(), 1.5));
             p.setBrush(rgba(current));
             p.drawEllipse(QRectF(r.center() - QPointF(9, 9), QSizeF(18, 18)));
           },
       .tooltip = l10n.toolColor(),
       .dropdown = true},
      t, [this, custom, current, session, customTitle = l10n.colorPickerTitle(), &t](IconButton *anchorWidget) {
        // Measured at the tap, while the button exists. The picker uses the same rectangle later,
        // after the palette has closed.
        const Rect anchor = overlayRectOf(anchorWidget);
        QWidget *overlay = overlayOf(this);
        openPopover<PaletteChoice>(anchorWidget, paletteContent(current, custom, customTitle, t), t,
                                   [this, session, anchor, custom, current, overlay](PaletteChoice choice) {
                                     // A palette cell carries a colour and is applied at once; the
                                     // custom cell carries none and falls through to the picker.
                                     if (choice.color) {
                                       _restyle({.color = *choice.color});
                                       return;
                                     }
                                     // The picker starts at the last custom colour, or at the
                                     // style's colour when none has been chosen yet.
                                     detach(pickCustomColorFlow(overlay, session, anchor, custom.value_or(current)));
                                   });
      });
  button->setObjectName(QStringLiteral("style-color"));
  return button;
}

// The sample scale affects drawing only. At 0.4 a width of 18 is drawn 7.2 thick, but its label
// reads 18 and 18 is what the style receives.
IconButton *StylePanel::_widthButton(const AppLocalizations &l10n, std::vector<double> widths, double sampleScale) {
  const double w = style_.width();
  const QRgb rowColor = _rowColor();
  return optionButton<double>(
      l10n.styleWidth(), 20,
      sampleOf<StrokeIconPainter>(
          StrokeIconPainter::sizeFor(20, w * sampleScale),
          [w, sampleScale](QRgb c) { return StrokeIconPainter{c, w * sampleScale, LineStyle::solid}; }),
      std::move(widths), w,
      [rowColor, sampleScale](double v) {
        return Row{sampleWidget(StrokeIconPainter::sizeFor(72, v * sampleScale),
                                StrokeIconPainter{rowColor, v * sampleScale, LineStyle::solid}),
                   QString::number(std::llround(v))};
      },
      [this](double v) { _restyle({.width = v}); }, theme());
}

// The samples are drawn in the style's colour at each opacity, so the rows show the result and not
// just a grey scale. Rounding keeps floating-point error out of the label: 0.55 reads 55%.
IconButton *StylePanel::_opacityButton(const AppLocalizations &l10n) {
  const double o = style_.opacity();
  const QRgb color = style_.color();
  const QRgb rowColor = _rowColor();
  return optionButton<double>(
      l10n.styleOpacity(), 20,
      sampleOf<OpacityIconPainter>(OpacityIconPainter::sizeFor(20),
                                   [o, color](QRgb c) { return OpacityIconPainter{c, color, o}; }),
      {0.25, 0.4, 0.55, 0.75, 1.0}, o,
      [rowColor, color](double v) {
        return Row{sampleWidget(OpacityIconPainter::sizeFor(72), OpacityIconPainter{rowColor, color, v}),
                   QString::number(std::llround(v * 100)) + QLatin1Char('%')};
      },
      [this](double v) { _restyle({.opacity = v}); }, theme());
}

// The samples have a fixed stroke of 2.5 whatever the style's width, so that the rows differ in
// their dash pattern alone.
IconButton *StylePanel::_lineButton(const AppLocalizations &l10n) {
  const LineStyle line = style_.line();
  const QRgb rowColor = _rowColor();
  return optionButton<LineStyle>(
      l10n.styleLine(), 20,
      sampleOf<StrokeIconPainter>(StrokeIconPainter::sizeFor(20, 2.5),
                                  [line](QRgb c) { return StrokeIconPainter{c, 2.5, line}; }),
      {LineStyle::solid, LineStyle::dashed, LineStyle::dashDot, LineStyle::dotted}, line,
      [rowColor](LineStyle v) {
        return Row{sampleWidget(StrokeIconPainter::sizeFor(72, 2.5), StrokeIconPainter{rowColor, 2.5, v}), {}};
      },
      [this](LineStyle v) { _restyle({.line = v}); }, theme());
}

// Only the heads vary between the samples; the stroke is fixed as in the line button. These rows
// have no text, so the drawing alone tells them apart.
IconButton *StylePanel::_arrowHeadsButton(const AppLocalizations &l10n) {
  const ArrowHeads heads = style_.heads();
  const QRgb rowColor = _rowColor();
  return optionButton<ArrowHeads>(
      l10n.styleArrowHeads(), 20,
      sampleOf<ArrowIconPainter>(ArrowIconPainter::sizeFor(22),
                                 [heads](QRgb c) { return ArrowIconPainter{c, 2.5, heads}; }),
      {ArrowHeads::end, ArrowHeads::both}, heads,
      [rowColor](ArrowHeads v) {
        return Row{sampleWidget(ArrowIconPainter::sizeFor(72), ArrowIconPainter{rowColor, 2.5, v}), {}};
      },
      [this](ArrowHeads v) { _restyle({.heads = v}); }, theme());
}

// The style keeps points, while the labels show pixels of the target: at a scale of 2 the choice
// 16 reads "32 px" and still sets 16. The content is 36 wide to fit that text, which makes the
// button 66 wide.
IconButton *StylePanel::_fontSizeButton(const AppLocalizations &l10n) {
  const double size = style_.fontSize();
  const double scale = _rowScale();
  return optionButton<double>(
      l10n.styleFontSize(), 36,
      [size, scale](QPainter &p, const QRectF &r, const QColor &c) {
        QFont font;
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(c);
        p.drawText(r, Qt::AlignCenter, pxLabel(size, scale));
      },
      {16, 20, 28, 36}, size, [scale](double v) { return Row{nullptr, pxLabel(v, scale)}; },
      [this](double v) { _restyle({.fontSize = v}); }, theme());
}

IconButton *StylePanel::_maskLookButton(const AppLocalizations &l10n) {
  const MaskLook look = style_.look();
  const QRgb rowColor = _rowColor();
  // The row labels are looked up at each tap through this pointer, so the localizations must
  // outlive the button.
  const AppLocalizations *l = &l10n;
  return optionButton<MaskLook>(
      l10n.styleMaskLook(), 20,
      sampleOf<MaskLookPainter>(MaskLookPainter::sizeFor(18), [look](QRgb c) { return MaskLookPainter{c, look}; }),
      {MaskLook::straight, MaskLook::torn, MaskLook::mosaic}, look,
      [rowColor, l](MaskLook v) {
        const QString label = v == MaskLook::straight ? l->styleEdgeStraight()
                              : v == MaskLook::torn   ? l->styleEdgeTorn()
                                                      : l->styleLookMosaic();
        return Row{sampleWidget(MaskLookPainter::sizeFor(40), MaskLookPainter{rowColor, v}), label};
      },
      [this](MaskLook v) { _restyle({.look = v}); }, theme());
}

// Shown only for the mosaic look. The labels give the stored block size as it is, without the
// target's scale.
IconButton *StylePanel::_pixelBlockButton(const AppLocalizations &l10n) {
  const double block = style_.pixelBlock();
  const QRgb rowColor = _rowColor();
  return optionButton<double>(
      l10n.stylePixelBlock(), 20,
      sampleOf<PixelBlockPainter>(PixelBlockPainter::sizeFor(18),
                                  [block](QRgb c) { return PixelBlockPainter{c, block}; }),
      {8, 16, 24, 32}, block,
      [rowColor](double v) {
        return Row{sampleWidget(PixelBlockPainter::sizeFor(24), PixelBlockPainter{rowColor, v}),
                   QString::number(std::llround(v)) + QStringLiteral(" px")};
      },
      [this](double v) { _restyle({.pixelBlock = v}); }, theme());
}

// The mask's caption: the captions as stamped rows, then the inks as swatches.
IconButton *StylePanel::_captionButton(const AppLocalizations &l10n) {
  // Two settings share this popover. Each item carries a CaptionChoice with just one of its two
  // fields set, and that tells the handler which setting was picked.
  const PanelTheme &t = theme();
  const MaskCaption caption = style_.caption();
  const StampInk ink = style_.ink();
  return selfAnchored(
      {.icon = QStringLiteral("approval"),
       .iconWidth = 20,
       .iconBuilder =
           [caption](QPainter &p, const QRectF &r, const QColor &c) {
             // The button draws its chevron with the same painter afterwards, so the shift must be
             // undone or the chevron would move with it.
             p.save();
             p.translate(r.center() - QPointF(10, 10));
             // The card has text on it only when a caption is set, so the button shows the state
             // without being opened.
             PathIconPainter(c.rgba(), caption == MaskCaption::none ? &PathIcon::card : &PathIcon::cardText)
                 .paint(p, QSizeF(20, 20));
             p.restore();
           },
       .tooltip = l10n.styleCaption(),
       .dropdown = true},
      t, [this, caption, ink, noneLabel = l10n.styleCaptionNone(), inkLabel = l10n.styleInk(), &t](IconButton *button) {
        std::vector<QWidget *> items;
        // Runs over the whole enum, so a new caption gets its row without a change here.
        for (std::size_t i = 0; i < enumCount<MaskCaption>(); ++i) {
          const MaskCaption c = enumAt<MaskCaption>(i);
          // Stamps are drawn in the current ink, as they would look if picked now. The row for no
          // caption has no stamp and needs a text label instead.
          QWidget *stamp = c == MaskCaption::none ? nullptr : new StampSample(captionText(c), rgba(inkColor(ink)));
          items.push_back(popoverRow(
              CaptionChoice{c, std::nullopt}, c == caption,
              {.leading = stamp, .label = c == MaskCaption::none ? noneLabel : QString(), .height = 40}, t));
        }
        items.push_back(separator({0, 1}, t.fg38(), QMargins(8, 4, 8, 4)));
        std::vector<QWidget *> inks;
        for (std::size_t i = 0; i < enumCount<StampInk>(); ++i) {
          const StampInk k = enumAt<StampInk>(i);
          // The empty caption field keeps an ink pick from touching the caption. As in the
          // palette, the ring marks the current ink.
          auto *cell = new PopoverItem<CaptionChoice>(CaptionChoice{std::nullopt, k}, false,
                                                      new Swatch(rgba(inkColor(k)), k == ink, t), t);
          cell->setPanelTooltip(inkLabel);
          cell->setObjectName(QStringLiteral("ink-") + enumNameString(k));
          inks.push_back(cell);
        }
        items.push_back(rowOf(inks, QMargins(8, 4, 8, 4)));
        openPopover<CaptionChoice>(button, popoverList(items), t, [this](CaptionChoice choice) {
          // The unset field is skipped, so a pick leads to one change of style and leaves the
          // other setting alone.
          if (choice.caption) _restyle({.caption = *choice.caption});
          if (choice.ink) _restyle({.ink = *choice.ink});
        });
      });
}

// The text's frame: a 3 x 3 grid of bubble tails, then the plain frame.
IconButton *StylePanel::_bubbleButton(const AppLocalizations &l10n) {
  const PanelTheme &t = theme();
  const TextFrame frame = style_.frame();
  const BubbleTail tail = style_.tail();
  const QRgb rowColor = _rowColor();
  return selfAnchored(
      {.icon = QStringLiteral("chat_bubble"),
       .iconWidth = 20,
       // The sample shrinks into the button's 20 x 20 content box.
       .iconBuilder =
           [frame, tail](QPainter &p, const QRectF &r, const QColor &c) {
             paintCentred(p, r, r.size(), BubbleIconPainter{c.rgba(), frame, tail});
           },
       .tooltip = l10n.styleTextFrame(),
       .dropdown = true},
      t, [this, frame, tail, rowColor, &t](IconButton *button) {
        // The cells lie where their tails point, so the grid can be read without labels; the
        // centre is a bubble with no tail.
        const BubbleTail grid[3][3] = {{BubbleTail::topLeft, BubbleTail::top, BubbleTail::topRight},
                                       {BubbleTail::left, BubbleTail::none, BubbleTail::right},
                                       {BubbleTail::bottomLeft, BubbleTail::bottom, BubbleTail::bottomRight}};
        std::vector<QWidget *> items;
        for (const auto &line : grid) {
          std::vector<QWidget *> cells;
          for (BubbleTail cellTail : line) {
            // The frame is compared too: under the plain frame no cell is marked, even though the
            // style still has a tail.
            cells.push_back(popoverCell(
                BubbleChoice{TextFrame::bubble, cellTail}, frame == TextFrame::bubble && tail == cellTail,
                sampleWidget(BubbleIconPainter::sizeFor(), BubbleIconPainter{rowColor, TextFrame::bubble, cellTail}),
                t));
          }
          items.push_back(rowOf(cells, QMargins()));
        }
        // The line of 84 and its margins of 6 on each side add up to 96, the width of the plain
        // frame's item below.
        items.push_back(separator({96 - 12, 1}, t.fg24(), QMargins(6, 4, 6, 4)));
        // Carries the current tail along, so a switch to the plain frame does not lose it. The
        // sample's own tail argument is fixed and has no part in the choice.
        auto *plain = new PopoverItem<BubbleChoice>(
            BubbleChoice{TextFrame::none, tail}, frame != TextFrame::bubble,
            sampleWidget(BubbleIconPainter::sizeFor(), BubbleIconPainter{rowColor, TextFrame::none, BubbleTail::bottom}),
            t);
        plain->setFixedSize(96, 32);
        items.push_back(plain);
        // Frame and tail go into a single change, so the session is not given a new frame with the
        // old tail in between.
        openPopover<BubbleChoice>(button, popoverList(items), t,
                                  [this](BubbleChoice c) { _restyle({.frame = c.frame, .tail = c.tail}); });
      });
}

}  // namespace frambo
