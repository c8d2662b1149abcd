/*
 * Resolves colours and text styles from the theme found at a given widget, and holds small layout
 * rules shared by views. The lookups keep no state, so a caller that stores a result has to ask
 * again after a theme change.
 */
#include "app/app_ui_kit/tokens.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace frambo {

QColor AppColors::primaryOf(const QWidget *c) { return QColor::fromRgba(AppKitTheme::of(c).primary); }
QColor AppColors::secondaryBackgroundOf(const QWidget *c) {
  return QColor::fromRgba(AppKitTheme::of(c).secondaryBackground);
}
QColor ListColors::background(const QWidget *c) { return QColor::fromRgba(AppKitTheme::of(c).listBackground); }
QColor ListColors::item(const QWidget *c) { return QColor::fromRgba(AppKitTheme::of(c).listItem); }
QColor ListColors::separator(const QWidget *c) { return QColor::fromRgba(AppKitTheme::of(c).separator); }
QColor ListColors::secondary(const QWidget *c) { return QColor::fromRgba(AppKitTheme::of(c).secondaryText); }
QColor ListItemTextColors::itemText(const QWidget *c) { return QColor::fromRgba(AppKitTheme::of(c).itemText); }

KitTextStyle AppFonts::nameStyle(const QWidget *c) {
  const ThemeData &t = themeOf(c);
  return t.textTheme.headlineSmall.withWeight(600).withSize(26).withColor(t.colorScheme.roles.onSurface);
}

KitTextStyle chatListItemTimeStyle(const QWidget *c) {
  return themeOf(c).textTheme.bodySmall.withColor(AppKitTheme::of(c).secondaryText);
}

KitTextStyle chatListItemSubtitleStyle(const QWidget *c) {
  const AppKitTheme kit = AppKitTheme::of(c);
  return themeOf(c).textTheme.bodyMedium.withWeight(300).withColor(lerpColor(kit.secondaryText, kit.itemText, 0.3));
}

bool twoPaneLayoutForWidth(double w) { return !std::isnan(w) && w >= 600; }

// Measures the top-level window, not the widget itself, so a narrow pane in a wide window still
// counts as wide.
bool twoPaneLayout(const QWidget *c) {
  if (!c) return false;
  return twoPaneLayoutForWidth(c->window()->width());
}

double effectiveBottomPaddingFor(double bottom) { return bottom > 12 ? bottom : 12; }

// Desktop windows have no safe-area inset (no home indicator or notch).
double effectiveBottomPadding(const QWidget *) { return effectiveBottomPaddingFor(0); }

QColor withAlpha(const QColor &color, double opacity) { return QColor::fromRgba(withOpacity(color.rgba(), opacity)); }

double clampTolerant(double value, double low, double high) {
  // With low 10 and high 4 the result is 10, whatever the value.
  if (low > high) return low;
  return std::clamp(value, low, high);
}

QSize preferredSize(const QWidget *w) {
  QSize s = w->sizeHint();
  // A plain widget without a layout hints -1 x -1. Clamped to zero it grows to the minimum, so a
  // fixed 40 x 20 widget gives 40 x 20; the maximum is applied last and wins.
  if (s.width() < 0) s.setWidth(0);
  if (s.height() < 0) s.setHeight(0);
  return s.expandedTo(w->minimumSize()).expandedTo(w->minimumSizeHint()).boundedTo(w->maximumSize());
}

bool reduceMotion() {
  const QByteArray value = qgetenv("FRAMBO_REDUCE_MOTION").trimmed();
  // Unset, blank and "0" mean false; other text, even "false", turns it on.
  return !value.isEmpty() && value != "0";
}

}  // namespace frambo
