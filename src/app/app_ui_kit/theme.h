#pragma once

// The app's theme data: the seed colour's scheme, the component defaults the
// views read, the text styles, and the kit's own colours (AppKitTheme) carried
// as an extension. A theme is installed on a widget (ThemeScope) and is in
// force for that widget and every widget below it.

#include "app/app_ui_kit/theme_scheme.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;
class QWidget;

namespace frambo {

// alpha replaced by round(255 * opacity).
QRgb withOpacity(QRgb color, double opacity);
// Per-channel linear interpolation, rounded; t outside [0, 1] extrapolates,
// clamped to the channel range.
QRgb lerpColor(QRgb a, QRgb b, double t);

// An app-defined part of the theme data that the theme animation can blend.
class ThemeExtension {
 public:
  virtual ~ThemeExtension() = default;
  virtual std::shared_ptr<const ThemeExtension> lerpWith(const ThemeExtension *other,
                                                         double t) const = 0;
};

// The kit's eight colours. There are two instances, dark() and light().
class AppKitTheme final : public ThemeExtension {
 public:
  AppKitTheme(QRgb primary, QRgb secondaryBackground, QRgb accent, QRgb listBackground, QRgb listItem,
              QRgb separator, QRgb secondaryText, QRgb itemText);

  QRgb primary;
  QRgb secondaryBackground;
  QRgb accent;
  QRgb listBackground;
  QRgb listItem;
  QRgb separator;
  QRgb secondaryText;
  QRgb itemText;

  static const AppKitTheme &dark();
  static const AppKitTheme &light();

  // The kit colours in force at context; when that theme carries none, the
  // constant matching its scheme's brightness.
  static AppKitTheme of(const QWidget *context);

  // This theme unchanged when other is not an AppKitTheme (or null).
  AppKitTheme lerp(const ThemeExtension *other, double t) const;
  std::shared_ptr<const ThemeExtension> lerpWith(const ThemeExtension *other,
                                                 double t) const override;

  bool operator==(const AppKitTheme &other) const;
};

// The fields of a style that a caller sets over a default one.
struct TextStyleOverride {
  std::optional<double> size;
  std::optional<int> weight;
  std::optional<QRgb> color;
};

// A text style of the kit's views (the annotations have their own TextStyle).
struct KitTextStyle {
  double size = 14;        // logical pixels
  int weight = 400;        // 100..900
  double lineHeight = 20;  // logical pixels
  QRgb color = 0xFF000000;

  QFont font() const;
  KitTextStyle withColor(QRgb c) const;
  KitTextStyle withWeight(int w) const;
  KitTextStyle withSize(double s) const;
  KitTextStyle merged(const std::optional<TextStyleOverride> &over) const;
};

struct TextTheme {
  KitTextStyle headlineSmall, titleLarge, titleMedium, titleSmall;
  KitTextStyle bodyLarge, bodyMedium, bodySmall;
  KitTextStyle labelLarge, labelMedium, labelSmall;
};

struct InputDecorationDefaults {
  QRgb hintColor = 0x80000000;
  bool floatingLabel = true;
  bool labelAlignStart = true;
  bool isDense = false;
  bool isCollapsed = false;
  bool filled = false;
};

struct AppBarDefaults {
  double titleSpacing = 16;
  double actionsPadding = 0;  // left and right of the actions
  std::optional<QRgb> iconColor;
  std::optional<QRgb> actionsIconColor;
};

struct SnackBarDefaults {
  bool floating = false;
  double cornerRadius = 0;
};

struct TextSelectionDefaults {
  QRgb cursor = 0;
  QRgb selection = 0;
  QRgb handle = 0;
};

// Overrides of the iOS-style controls (switches in settings rows).
struct CupertinoDefaults {
  std::optional<QRgb> primaryColor;
};

struct ThemeData {
  ColorScheme colorScheme;
  TextTheme textTheme;
  InputDecorationDefaults inputDecoration;
  AppBarDefaults appBar;
  SnackBarDefaults snackBar;
  std::optional<TextSelectionDefaults> textSelection;
  CupertinoDefaults cupertino;
  bool useMaterial3 = true;
  std::vector<std::shared_ptr<const ThemeExtension>> extensions;

  template <class T>
  const T *extension() const {
    for (const auto &e : extensions)
      if (const auto *hit = dynamic_cast<const T *>(e.get())) return hit;
    return nullptr;
  }

  // The theme in force where nothing is installed: the seed's light scheme
  // with no kit extension.
  static ThemeData fallback(Brightness brightness = Brightness::light);
  // Blend for the theme change animation: colours per channel, extensions
  // by their own lerp, everything else switches at t = 0.5.
  static ThemeData lerp(const ThemeData &a, const ThemeData &b, double t);
};

TextTheme materialTextTheme(const ColorScheme &scheme);
ThemeData buildAppTheme(Brightness brightness);
ThemeData withAppKitTheme(const ThemeData &data, const AppKitTheme &kit);
SnackBarDefaults appSnackBarTheme();

// The theme installed on one widget. A widget finds the theme in force from
// itself: the scope on it or its nearest ancestor (the window last).
class ThemeScope : public QObject {
  Q_OBJECT
 public:
  // Installs (or replaces) the theme on widget and returns its scope.
  static ThemeScope *install(QWidget *widget, ThemeData theme);
  // The scope in force at widget, or null.
  static ThemeScope *find(const QWidget *widget);

  const ThemeData &theme() const { return theme_; }
  QWidget *host() const;
  // Replaces the theme and re-styles every widget below the host.
  void setTheme(ThemeData theme);
  // Blends from the theme in force to target over duration (ThemeData::lerp
  // each frame), ending on target exactly; at once when motion is reduced.
  // A new call starts from wherever the running blend is.
  void animateTo(ThemeData target, int durationMs = 200);
  bool animating() const;

  // The event every widget below the host receives after a theme change.
  static int changeEventType();

 Q_SIGNALS:
  void themeChanged();

 private:
  ThemeScope(QWidget *host, ThemeData theme);
  void restyle();
  ThemeData theme_;
  QVariantAnimation *animation_ = nullptr;
};

// The theme in force at context (ThemeData::fallback() when none is installed).
const ThemeData &themeOf(const QWidget *context);

// Runs apply now and whenever the theme in force at widget may have changed
// (a theme change above it, a new parent, being shown). For views that copy theme colours
// into Qt state such as palettes; views that paint from the theme need only
// repaint, which a change does for every widget.
void onThemeChange(QWidget *widget, std::function<void()> apply);

}  // namespace frambo
