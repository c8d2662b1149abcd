#include "app/annotations/text_layout.h"

#include <QColor>
#include <QImage>
#include <QTextCharFormat>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace frambo {

namespace {

// The line width of unwrapped text: wider than any display.
constexpr double kUnlimited = 1e6;

QString withLineSeparators(QString text) {
  text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  text.replace(QLatin1Char('\r'), QChar::LineSeparator);
  return text;
}

// Lays the lines out `lineHeight` apart with the glyphs centred in each line
// box; returns the widest natural line width.
double layLines(QTextLayout &layout, double lineWidth, double lineHeight) {
  double widest = 0;
  double y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(lineWidth);
    line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
    widest = std::max(widest, line.naturalTextWidth());
    y += lineHeight;
  }
  layout.endLayout();
  return widest;
}

}  // namespace

QFont TextStyle::font() const {
  QFont f;
  f.setPointSizeF(fontSize > 0 && std::isfinite(fontSize) ? fontSize : 1.0);
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setItalic(italic);
  f.setUnderline(underline);
  f.setStrikeOut(lineThrough);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

const QPaintDevice *textLayoutDevice() {
  static const QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    // 72 dpi; QImage reports round(dots per metre x 0.0254).
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    return image;
  }();
  return &device;
}

TextLayout::TextLayout(const QString &rawText, const TextStyle &style, double maxWidth)
    : layout_(withLineSeparators(rawText), style.font(), textLayoutDevice()) {
  const bool wraps = std::isfinite(maxWidth) && maxWidth > 0;
  const double lineHeight = style.height * style.fontSize;

  QTextOption option;
  option.setUseDesignMetrics(true);
  option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  layout_.setTextOption(option);

  QTextCharFormat format;
  format.setForeground(QColor::fromRgba(style.color));
  if (style.underline || style.lineThrough) format.setUnderlineColor(QColor::fromRgba(style.decorationColor));
  layout_.setFormats({QTextLayout::FormatRange{0, int(layout_.text().size()), format}});

  const double wrappedWidest = layLines(layout_, wraps ? maxWidth : kUnlimited, lineHeight);
  height_ = layout_.lineCount() * lineHeight;
  if (!wraps) {
    width_ = wrappedWidest;
    return;
  }
  // The width is that of the longest unwrapped line, limited to the wrap
  // width, not that of the longest wrapped line.
  QTextLayout unwrapped(layout_.text(), layout_.font(), textLayoutDevice());
  QTextOption noWrap = option;
  noWrap.setWrapMode(QTextOption::NoWrap);
  unwrapped.setTextOption(noWrap);
  width_ = std::min(layLines(unwrapped, kUnlimited, lineHeight), maxWidth);
}

}  // namespace frambo
