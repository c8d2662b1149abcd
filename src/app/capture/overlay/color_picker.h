#pragma once

#include "toolkit/core/geometry.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QRgb>
#include <QString>
#include <QWidget>
#include <optional>

class QLineEdit;

namespace frambo {

// The custom colour picker: a saturation/value square, a hue bar and a hex
// field, 240 wide. Every change is written to color() at once.
class ColorPicker : public QWidget {
 public:
  static constexpr int side = 240;
  static constexpr int squareHeight = 150;
  static constexpr int hueHeight = 16;
  // Room around the 240-wide layout for the thumbs, which stand half out
  // of the square and the bar at their ends.
  static constexpr int inset = 10;

  explicit ColorPicker(QRgb initial, QWidget *parent = nullptr);

  QRgb color() const { return color_; }
  QColor hsv() const { return hsv_; }
  // Where the hue bar's thumb stands, 0 at its left end to 1 at its right.
  double hueThumb() const { return hueThumb_; }
  bool invalid() const { return invalid_; }
  QLineEdit *hexField() const { return hex_; }
  QRect squareRect() const { return {inset, inset, side, squareHeight}; }
  QRect hueRect() const { return {inset, inset + squareHeight + 12, side, hueHeight}; }

  // "#RRGGBB" in upper case; the alpha is dropped.
  static QString hexOf(QRgb color);
  // Six hex digits after trimming and dropping the first "#", as an opaque
  // colour; anything else is none.
  static std::optional<QRgb> parseHex(const QString &text);

  // Points relative to the square's and the bar's top-left corners.
  void onSquare(QPointF p);
  void onHue(QPointF p);
  void onHex(const QString &text);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  enum class _Grab { none, square, hue };
  void _set(const QColor &hsv, bool fromHex = false);
  void _decorate();

  QRgb color_;
  QColor hsv_;
  // Kept apart from the hue: red sits at both ends of the bar.
  double hueThumb_ = 0;
  bool invalid_ = false;
  QLineEdit *hex_ = nullptr;
  _Grab grab_ = _Grab::none;
};

// Shows the picker in a confirm sheet near `anchor`; the chosen colour, or
// none when the sheet was cancelled or dismissed.
QCoro::Task<std::optional<QRgb>> pickCustomColor(QWidget *context, Rect anchor, QRgb initial);

}  // namespace frambo
