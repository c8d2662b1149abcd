/*
 * Edits one colour through three inputs that all end in _set, which stores the HSV value, derives
 * the RGB value from it and refreshes the hex field and the painting. HSV is the working state
 * because RGB loses the hue of greys and black. Mouse presses and drags go through onSquare and
 * onHue, typed text through onHex, which keeps the last valid colour while the text is invalid.
 * The coroutine at the end shows the picker in a sheet and waits for the answer.
 */
#include "app/capture/overlay/color_picker.h"

#include "app/app_ui_kit/form_fields.h"
#include "app/app_ui_kit/sheets.h"
#include "app/app_ui_kit/theme.h"
#include "app/l10n/app_localizations.h"

#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

namespace frambo {

namespace {

// Both rings share one radius, so the 3 px dark one shows half a pixel on either side of the 2 px
// white one. Without a fill, the colour under the thumb stays visible.
void paintThumb(QPainter &p, QPointF centre, double diameter, std::optional<QColor> fill) {
  const double r = diameter / 2;
  // Stands in for a 2 px blurred shadow.
  p.setPen(QPen(QColor::fromRgba(0x66000000), 3));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, r, r);
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(fill ? QBrush(*fill) : QBrush(Qt::NoBrush));
  p.drawEllipse(centre, r, r);
}

}  // namespace

// Qt reports a hue of -1 for greys, so the thumb position is raised to 0 for them.
ColorPicker::ColorPicker(QRgb initial, QWidget *parent)
    : QWidget(parent),
      color_(initial),
      hsv_(QColor::fromRgba(initial).toHsv()),
      hueThumb_(std::max(0.0, double(hsv_.hsvHueF()))) {
  // Comes to 260 x 254. The hex field starts at x 58, y 200 and ends at x 250, level with the
  // right edge of the square.
  setFixedSize(side + 2 * inset, squareHeight + 12 + hueHeight + 12 + 36 + 8 + 2 * inset);
  hex_ = new QLineEdit(this);
  hex_->setObjectName(QStringLiteral("color-hex"));
  hex_->setText(hexOf(initial));
  hex_->setGeometry(inset + 36 + 12, inset + squareHeight + 12 + hueHeight + 12, side - 48, 40);
  QFont font = hex_->font();
  font.setPixelSize(14);
  hex_->setFont(font);
  hex_->installEventFilter(this);
  _decorate();
  // textEdited fires for typing but not for setText, so the text _set writes after a drag does not
  // come back through onHex.
  QObject::connect(hex_, &QLineEdit::textEdited, this, [this](const QString &text) { onHex(text); });
}

QString ColorPicker::hexOf(QRgb color) {
  // Padding to eight digits puts alpha in the first two even when it is 0: 0x000A0B0C becomes
  // "000A0B0C", and dropping two leaves "0A0B0C".
  return QLatin1Char('#') + QStringLiteral("%1").arg(uint(color), 8, 16, QLatin1Char('0')).toUpper().mid(2);
}

std::optional<QRgb> ColorPicker::parseHex(const QString &text) {
  QString t = text.trimmed();
  const qsizetype hash = t.indexOf(QLatin1Char('#'));
  // One "#" is removed wherever it stands: "#12ab3F" gives 0xFF12AB3F, while "##123456" still
  // holds a "#" and fails the match.
  if (hash >= 0) t.remove(hash, 1);
  static const QRegularExpression six(QStringLiteral("^[0-9A-Fa-f]{6}$"));
  if (!six.match(t).hasMatch()) return std::nullopt;
  return 0xFF000000u | t.toUInt(nullptr, 16);
}

void ColorPicker::_decorate() {
  FormFieldDecorator::apply(hex_, {.contentPadding = QMargins(12, 10, 12, 10),
                                   .hintText = QStringLiteral("#RRGGBB"),
                                   .hasError = invalid_});
}

void ColorPicker::_set(const QColor &hsv, bool fromHex) {
  hsv_ = hsv;
  // A typed colour moves the thumb to its hue. For a drag the thumb is left to onHue, since the
  // hue alone cannot tell the two red ends apart.
  if (fromHex) hueThumb_ = std::max(0.0, double(hsv.hsvHueF()));
  const bool wasInvalid = invalid_;
  invalid_ = false;
  // Must come before setText, whose textChanged signal leads pickCustomColor to read color().
  color_ = hsv.toRgb().rgba();
  // Skipped for typed input, so the user's text and cursor are not replaced in the middle of an
  // edit.
  if (!fromHex) hex_->setText(hexOf(color_));
  if (wasInvalid) _decorate();
  update();
}

void ColorPicker::onSquare(QPointF p) {
  // Clamping pins a drag outside the square to its edge. The point (60, 30) gives saturation 0.25
  // and value 1 - 0.2 = 0.8.
  const double s = std::clamp(p.x() / side, 0.0, 1.0);
  const double v = 1 - std::clamp(p.y() / squareHeight, 0.0, 1.0);
  // The hue comes from hsv_, so dragging down to black and back up keeps it. A grey without a hue
  // takes 0, the same red the square is painted with.
  _set(QColor::fromHsvF(hsv_.hsvHueF() < 0 ? 0 : hsv_.hsvHueF(), float(s), float(v), hsv_.alphaF()));
}

void ColorPicker::onHue(QPointF p) {
  // 360 degrees is red again; Qt keeps hues below 1.
  const double h = std::clamp(p.x() / side, 0.0, 1.0);
  _set(QColor::fromHsvF(float(std::min(h, 1.0) >= 1.0 ? 0.0 : h), hsv_.hsvSaturationF(), hsv_.valueF(),
                        hsv_.alphaF()));
  // Set after _set, which leaves the thumb alone here and merely schedules the repaint. At the
  // right end the hue is 0 but the thumb stays at 1 instead of jumping left.
  hueThumb_ = h;
}

void ColorPicker::onHex(const QString &text) {
  if (const auto rgb = parseHex(text)) {
    _set(QColor::fromRgba(*rgb).toHsv(), true);
  } else if (!invalid_) {
    // The colour is left as it was, so confirming with unfinished text such as "#12" returns the
    // last valid one.
    invalid_ = true;
    _decorate();
  }
}

bool ColorPicker::eventFilter(QObject *watched, QEvent *event) {
  // While the field has focus, Enter submits it and Escape stays in it
  // instead of closing the sheet.
  if (watched == hex_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      onHex(hex_->text());
      hex_->clearFocus();
      return true;
    }
    if (key == Qt::Key_Escape) {
      hex_->clearFocus();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ColorPicker::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF square = squareRect();
  QPainterPath clip;
  clip.addRoundedRect(square, 8, 8);
  p.save();
  p.setClipPath(clip);
  const float hue = hsv_.hsvHueF() < 0 ? 0 : hsv_.hsvHueF();
  QLinearGradient across(square.topLeft(), square.topRight());
  across.setColorAt(0, Qt::white);
  across.setColorAt(1, QColor::fromHsvF(hue, 1, 1));
  // White to pure hue across, then transparent to black down, reproduces the HSV square. For red
  // at saturation and value 0.5, the first pass gives about (255, 128, 128) and the second halves
  // it to (128, 64, 64).
  p.fillRect(square, across);
  QLinearGradient down(square.topLeft(), square.bottomLeft());
  down.setColorAt(0, Qt::transparent);
  down.setColorAt(1, Qt::black);
  p.fillRect(square, down);
  // Lifts the rounded clip before the thumb is drawn, as the thumb may stand half outside the
  // square.
  p.restore();
  paintThumb(p, square.topLeft() + QPointF(hsv_.hsvSaturationF() * side, (1 - hsv_.valueF()) * squareHeight), 14,
             std::nullopt);

  const QRectF bar = hueRect();
  QLinearGradient hues(bar.topLeft(), bar.topRight());
  // Stops every 60 degrees suffice, because RGB changes linearly between neighbouring ones. The
  // last returns to hue 0 to close the circle on red.
  for (int i = 0; i <= 6; ++i) hues.setColorAt(i / 6.0, QColor::fromHsvF(i == 6 ? 0 : i / 6.0, 1, 1));
  p.setPen(Qt::NoPen);
  p.setBrush(hues);
  p.drawRoundedRect(bar, 8, 8);
  paintThumb(p, {bar.left() + hueThumb_ * side, bar.center().y()}, 16, QColor::fromHsvF(hue, 1, 1));

  // The bar ends at y 188, so the swatch spans 202 to 238, centred on the hex field's 200 to 240.
  const QRectF swatch(inset, bar.bottom() + 12 + 2, 36, 36);
  // The app's scheme, as the sheet around it: the palette does not follow
  // the theme mode.
  p.setPen(QPen(QColor::fromRgba(themeOf(this).colorScheme.roles.outlineVariant), 1));
  p.setBrush(QColor::fromRgba(color_));
  p.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void ColorPicker::mousePressEvent(QMouseEvent *event) {
  const QPointF at = event->position();
  // The area pressed first owns the whole drag: moves go by grab_, not by position, so leaving the
  // square for the bar does not change the hue. A press elsewhere drops the previous grab.
  grab_ = _Grab::none;
  if (squareRect().contains(at.toPoint())) {
    grab_ = _Grab::square;
    onSquare(at - QPointF(squareRect().topLeft()));
  } else if (hueRect().contains(at.toPoint())) {
    grab_ = _Grab::hue;
    onHue(at - QPointF(hueRect().topLeft()));
  }
  event->accept();
}

void ColorPicker::mouseMoveEvent(QMouseEvent *event) {
  if (grab_ == _Grab::square) onSquare(event->position() - QPointF(squareRect().topLeft()));
  if (grab_ == _Grab::hue) onHue(event->position() - QPointF(hueRect().topLeft()));
  event->accept();
}

QCoro::Task<std::optional<QRgb>> pickCustomColor(QWidget *context, Rect anchor, QRgb initial) {
  const AppLocalizations &l10n = AppLocalizations::of();
  auto *picker = new ColorPicker(initial);
  QPointer<ColorPicker> holder(picker);
  // The picker lives as long as the sheet; read its colour as it confirms.
  auto chosen = std::make_shared<QRgb>(initial);
  // textChanged fires for typing and for setText alike, so both field edits and drags that alter
  // the hex text update the shared copy. That copy outlasts the picker.
  QObject::connect(picker->hexField(), &QLineEdit::textChanged, picker, [chosen, holder] {
    if (holder) *chosen = holder->color();
  });
  // Centred in the sheet, which is wider than the picker.
  auto *centred = new QWidget;
  auto *row = new QHBoxLayout(centred);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  row->addWidget(picker);
  row->addStretch(1);
  ConfirmSheetOptions options{.anchor = SheetAnchor::near(anchor), .content = centred, .title = l10n.colorPickerTitle()};
  const std::optional<bool> confirmed =
      co_await showAppConfirmBottomSheet(context, l10n.cancel(), l10n.ok(), std::move(options));
  // If the sheet has already destroyed the picker, the guarded pointer is null and the mirrored
  // value stands.
  if (holder) *chosen = holder->color();
  // Covers both an explicit false and an empty result.
  if (confirmed != true) co_return std::nullopt;
  co_return *chosen;
}

}  // namespace frambo
