#include "plugins/tray/tray_glyph.h"

#include <algorithm>
#include <cmath>

namespace frambo {

namespace {

// Relative luminance of an sRGB colour, 0 (black) to 1 (white).
double luminance(QRgb c) {
  const auto linear = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}

// Where white contrasts more than black does (the two ratios meet here).
constexpr double kMidLuminance = 0.179;
// Samples further apart than this in any channel are not one panel colour.
constexpr int kSampleSpread = 24;

}  // namespace

TrayGlyph trayGlyphFor(std::optional<QRgb> trayInk, const QList<QRgb> &panelSamples) {
  if (trayInk) return luminance(*trayInk) > kMidLuminance ? TrayGlyph::light : TrayGlyph::dark;
  if (panelSamples.isEmpty()) return TrayGlyph::outlined;
  for (const int shift : {16, 8, 0}) {
    int lo = 255, hi = 0;
    for (const QRgb sample : panelSamples) {
      const int v = int((sample >> shift) & 0xFF);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    if (hi - lo > kSampleSpread) return TrayGlyph::outlined;
  }
  double sum = 0;
  for (const QRgb c : panelSamples) sum += luminance(c);
  return sum / panelSamples.size() > kMidLuminance ? TrayGlyph::dark : TrayGlyph::light;
}

QString trayGlyphAsset(TrayGlyph glyph, const QString &templateAsset) {
  switch (glyph) {
    case TrayGlyph::light:
      return QStringLiteral("assets/tray_icon_light_36.png");
    case TrayGlyph::outlined:
      return QStringLiteral("assets/tray_icon_outlined_36.png");
    case TrayGlyph::dark:
      break;
  }
  return templateAsset;
}

}  // namespace frambo
