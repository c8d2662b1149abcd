#pragma once

// The Material 3 colour roles of the app's seed colour, one table per
// brightness. The tables are generated data (theme_scheme_roles.cpp).

#include <QRgb>

namespace frambo {

enum class Brightness { light, dark };

// Field order is the generator's role order; keep both in step.
struct SchemeRoles {
  QRgb primary, onPrimary, primaryContainer, onPrimaryContainer;
  QRgb primaryFixed, primaryFixedDim, onPrimaryFixed, onPrimaryFixedVariant;
  QRgb secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QRgb secondaryFixed, secondaryFixedDim, onSecondaryFixed, onSecondaryFixedVariant;
  QRgb tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QRgb tertiaryFixed, tertiaryFixedDim, onTertiaryFixed, onTertiaryFixedVariant;
  QRgb error, onError, errorContainer, onErrorContainer;
  QRgb surface, onSurface, surfaceDim, surfaceBright;
  QRgb surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
  QRgb surfaceContainerHigh, surfaceContainerHighest;
  QRgb onSurfaceVariant, outline, outlineVariant, shadow, scrim;
  QRgb inverseSurface, inverseOnSurface, inversePrimary, surfaceTint;
};

extern const SchemeRoles kLightSchemeRoles;
extern const SchemeRoles kDarkSchemeRoles;

// A colour scheme: its brightness and its roles.
struct ColorScheme {
  Brightness brightness = Brightness::light;
  SchemeRoles roles = kLightSchemeRoles;

  // The seed's scheme for a brightness.
  static ColorScheme fromSeed(Brightness brightness);
  bool isDark() const { return brightness == Brightness::dark; }
};

}  // namespace frambo
