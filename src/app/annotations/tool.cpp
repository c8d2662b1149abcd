/*
 * Turns a mask caption or a stamp ink into the text and the ARGB colour that a stamp is painted
 * with.
 */
#include "app/annotations/tool.h"

namespace frambo {

QString captionText(MaskCaption caption) {
  switch (caption) {
    case MaskCaption::classified: return QStringLiteral("CLASSIFIED");
    case MaskCaption::topSecret: return QStringLiteral("TOP SECRET");
    case MaskCaption::confidential: return QStringLiteral("CONFIDENTIAL");
    case MaskCaption::redacted: return QStringLiteral("REDACTED");
    case MaskCaption::censored: return QStringLiteral("CENSORED");
    case MaskCaption::none: return {};
  }
  return {};
}

QRgb inkColor(StampInk ink) {
  switch (ink) {
    case StampInk::red: return 0xFFD32F2F;
    case StampInk::black: return 0xFF212121;
    case StampInk::blue: return 0xFF1E4FA3;
  }
  // A value outside the enumeration, such as one cast from an integer, gets the red.
  return 0xFFD32F2F;
}

}  // namespace frambo
