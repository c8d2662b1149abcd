#pragma once

// The lookups through which views read the kit's colours and text styles at
// their own place in the widget tree, and the shared layout tokens.

#include "app/app_ui_kit/theme.h"

#include <QColor>

class QWidget;

namespace frambo {

class AppColors {
 public:
  AppColors() = delete;
  static constexpr QRgb primary = 0xFF326AFB;
  static constexpr QRgb accent = 0xFFAB23D8;
  static constexpr QRgb danger = 0xFFDE3B3B;

  static QColor primaryOf(const QWidget *context);
  static QColor secondaryBackgroundOf(const QWidget *context);
};

class ListColors {
 public:
  ListColors() = delete;
  static QColor background(const QWidget *context);
  static QColor item(const QWidget *context);
  static QColor separator(const QWidget *context);
  static QColor secondary(const QWidget *context);
};

class ListItemTextColors {
 public:
  ListItemTextColors() = delete;
  static QColor itemText(const QWidget *context);
};

class AppFonts {
 public:
  AppFonts() = delete;
  // The large centred title (CardHeaderBar).
  static KitTextStyle nameStyle(const QWidget *context);
};

KitTextStyle chatListItemTimeStyle(const QWidget *context);
KitTextStyle chatListItemSubtitleStyle(const QWidget *context);

// Whether the window is wide enough for the wide layouts: width >= 600.
bool twoPaneLayout(const QWidget *context);
bool twoPaneLayoutForWidth(double logicalWidth);

// The bottom padding sheet bodies keep free: the safe-area padding when
// larger than 12, else 12.
double effectiveBottomPadding(const QWidget *context);
double effectiveBottomPaddingFor(double safeAreaBottom);

// color with its alpha replaced by round(255 * opacity).
QColor withAlpha(const QColor &color, double opacity);

// std::clamp, except that a lower bound above the upper one (a box narrower
// than its fixed parts) gives the lower bound instead of undefined behaviour.
double clampTolerant(double value, double low, double high);

// The size a view asks for: its size hint within its minimum and maximum
// sizes (a plain widget with a fixed size has no hint of its own).
QSize preferredSize(const QWidget *widget);

// Whether animations should stand still (FRAMBO_REDUCE_MOTION=1).
bool reduceMotion();

}  // namespace frambo
