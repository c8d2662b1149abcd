/*
 * Builds the dark and the light colour set on first use, picks one from the scheme at a widget,
 * and derives the fainter tones by changing the foreground's alpha.
 */
#include "app/capture/overlay/panel_theme.h"

#include "app/app_ui_kit/theme.h"

#include <algorithm>
#include <cmath>

namespace frambo {

const PanelTheme &PanelTheme::dark() {
  static const PanelTheme theme(0xEE262626, 0xFFFFFFFF, true);
  return theme;
}

const PanelTheme &PanelTheme::light() {
  static const PanelTheme theme(0xF2F6F6F6, 0xFF1D1D1F, false);
  return theme;
}

const PanelTheme &PanelTheme::of(const QWidget *context) {
  return themeOf(context).colorScheme.isDark() ? dark() : light();
}

QColor colorWithOpacity(const QColor &color, double opacity) {
  QColor c = color;
  // Clamped first, so that setAlpha gets 0 to 255: 0.38 gives 96.9, rounded to 97.
  c.setAlpha(int(std::round(std::clamp(opacity, 0.0, 1.0) * 255)));
  return c;
}

QColor PanelTheme::withOpacity(double opacity) const { return colorWithOpacity(foreground(), opacity); }

QString withShortcut(const QString &label, const QString &keys) { return label + QChar(0x2002) + keys; }

}  // namespace frambo
