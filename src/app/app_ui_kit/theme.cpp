/*
 * Builds the app's themes, blends between two of them and delivers the one in force to widgets. A
 * ThemeScope is a child of its host widget and is also stored in a property there; themeOf() walks
 * up the parents until it meets one, and otherwise uses a built-in light theme. setTheme() stores
 * the new data first, then sends an event to the host and its descendants, which repaint. Filters
 * made by onThemeChange() catch that event and run their callback again. animateTo() is a series
 * of setTheme() calls with blended data, so views treat a blend like any other change.
 */
#include "app/app_ui_kit/theme.h"

#include "app/app_ui_kit/tokens.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace frambo {

namespace {

// Property under which a host carries its scope: the constructor writes it, install() and find()
// read it.
constexpr char kScopeProperty[] = "_frambo_theme_scope";

// Rounds before clamping. Blending 100 to 250 at t = 1.5 gives 325, which becomes 255.
int channel(double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); }

KitTextStyle style(double size, int weight, double lineHeight, QRgb color) {
  return KitTextStyle{size, weight, lineHeight, color};
}

// Only the colour is blended. Size, weight and line height come whole from one side, and at
// exactly 0.5 that side is b.
KitTextStyle lerpStyle(const KitTextStyle &a, const KitTextStyle &b, double t) {
  KitTextStyle out = t < 0.5 ? a : b;
  out.color = lerpColor(a.color, b.color, t);
  return out;
}

TextTheme lerpTextTheme(const TextTheme &a, const TextTheme &b, double t) {
  // Positional initialisation: the entries must stay in the order in which TextTheme declares its
  // fields.
  return TextTheme{lerpStyle(a.headlineSmall, b.headlineSmall, t), lerpStyle(a.titleLarge, b.titleLarge, t),
                   lerpStyle(a.titleMedium, b.titleMedium, t),     lerpStyle(a.titleSmall, b.titleSmall, t),
                   lerpStyle(a.bodyLarge, b.bodyLarge, t),         lerpStyle(a.bodyMedium, b.bodyMedium, t),
                   lerpStyle(a.bodySmall, b.bodySmall, t),         lerpStyle(a.labelLarge, b.labelLarge, t),
                   lerpStyle(a.labelMedium, b.labelMedium, t),     lerpStyle(a.labelSmall, b.labelSmall, t)};
}

// Walks the struct as a flat array of colours, so a new role is blended without a change here.
// Every field must stay a QRgb; the assert checks only the total size.
SchemeRoles lerpRoles(const SchemeRoles &a, const SchemeRoles &b, double t) {
  static_assert(sizeof(SchemeRoles) % sizeof(QRgb) == 0);
  constexpr size_t count = sizeof(SchemeRoles) / sizeof(QRgb);
  const auto *pa = reinterpret_cast<const QRgb *>(&a);
  const auto *pb = reinterpret_cast<const QRgb *>(&b);
  SchemeRoles out = a;
  auto *po = reinterpret_cast<QRgb *>(&out);
  for (size_t i = 0; i < count; ++i) po[i] = lerpColor(pa[i], pb[i], t);
  return out;
}

std::optional<QRgb> lerpOptional(std::optional<QRgb> a, std::optional<QRgb> b, double t) {
  if (a && b) return lerpColor(*a, *b, t);
  // With one side empty there is nothing to blend: a colour set only in a holds until t reaches
  // 0.5 and then disappears.
  return t < 0.5 ? a : b;
}

// Belongs to the widget it watches and is deleted with it, so callers keep no pointer to it.
class ThemeChangeFilter : public QObject {
 public:
  ThemeChangeFilter(QWidget *widget, std::function<void()> apply)
      : QObject(widget), apply_(std::move(apply)) {
    widget->installEventFilter(this);
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    // A widget built before its subtree joined a themed window learns its
    // theme when first shown.
    const auto type = event->type();
    // The callback runs before the widget handles the event itself, and the event is then passed
    // on. It can run many times with an unchanged theme, so it has to give the same result when
    // repeated.
    if (type == ThemeScope::changeEventType() || type == QEvent::ParentChange || type == QEvent::Show) apply_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> apply_;
};

}  // namespace

QRgb withOpacity(QRgb color, double opacity) {
  // Replaces the alpha and ignores the old one: opacity 0.5 gives 127.5, rounded to 128, whatever
  // the colour had before.
  return qRgba(qRed(color), qGreen(color), qBlue(color), channel(255.0 * std::clamp(opacity, 0.0, 1.0)));
}

QRgb lerpColor(QRgb a, QRgb b, double t) {
  const auto mix = [t](int x, int y) { return channel(x + (y - x) * t); };
  return qRgba(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)),
               mix(qAlpha(a), qAlpha(b)));
}

ColorScheme ColorScheme::fromSeed(Brightness brightness) {
  return ColorScheme{brightness, brightness == Brightness::dark ? kDarkSchemeRoles : kLightSchemeRoles};
}

AppKitTheme::AppKitTheme(QRgb primary, QRgb secondaryBackground, QRgb accent, QRgb listBackground,
                         QRgb listItem, QRgb separator, QRgb secondaryText, QRgb itemText)
    : primary(primary),
      secondaryBackground(secondaryBackground),
      accent(accent),
      listBackground(listBackground),
      listItem(listItem),
      separator(separator),
      secondaryText(secondaryText),
      itemText(itemText) {}

bool AppKitTheme::operator==(const AppKitTheme &o) const {
  // A colour added to the class has to be added here and in lerp() as well; lerp() starts from a
  // copy of this theme, so a forgotten one would stay unblended.
  return primary == o.primary && secondaryBackground == o.secondaryBackground && accent == o.accent &&
         listBackground == o.listBackground && listItem == o.listItem && separator == o.separator &&
         secondaryText == o.secondaryText && itemText == o.itemText;
}

const AppKitTheme &AppKitTheme::dark() {
  // Arguments follow the constructor's order, each as alpha, red, green, blue. The second is the
  // first with alpha 0x1F, 31 of 255.
  static const AppKitTheme kit(0xFF326AFB, 0x1F326AFB, 0xFFAB23D8, 0xFF010102, 0xFF17171A, 0xFF3A3A3D,
                               0xFF99999E, 0xFFFAFAFF);
  return kit;
}

const AppKitTheme &AppKitTheme::light() {
  static const AppKitTheme kit(0xFF326AFB, 0x1F326AFB, 0xFFAB23D8, 0xFFF1F1F3, 0xFFFCFCFF, 0xFFE4E4E7,
                               0xFF8B8B8E, 0xFF010102);
  return kit;
}

// Returns a copy, so the caller's colours stay valid when the scope's theme is replaced later.
AppKitTheme AppKitTheme::of(const QWidget *context) {
  const ThemeData &theme = themeOf(context);
  if (const auto *kit = theme.extension<AppKitTheme>()) return *kit;
  return theme.colorScheme.isDark() ? dark() : light();
}

AppKitTheme AppKitTheme::lerp(const ThemeExtension *other, double t) const {
  const auto *o = dynamic_cast<const AppKitTheme *>(other);
  if (!o) return *this;
  AppKitTheme out = *this;
  out.primary = lerpColor(primary, o->primary, t);
  out.secondaryBackground = lerpColor(secondaryBackground, o->secondaryBackground, t);
  out.accent = lerpColor(accent, o->accent, t);
  out.listBackground = lerpColor(listBackground, o->listBackground, t);
  out.listItem = lerpColor(listItem, o->listItem, t);
  out.separator = lerpColor(separator, o->separator, t);
  out.secondaryText = lerpColor(secondaryText, o->secondaryText, t);
  out.itemText = lerpColor(itemText, o->itemText, t);
  return out;
}

std::shared_ptr<const ThemeExtension> AppKitTheme::lerpWith(const ThemeExtension *other, double t) const {
  return std::make_shared<const AppKitTheme>(lerp(other, t));
}

QFont KitTextStyle::font() const {
  QFont f = QApplication::font();
  // Qt needs a pixel size above zero. Fractions are rounded, so 14.5 asks for 15 pixels.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
  return f;
}

KitTextStyle KitTextStyle::withColor(QRgb c) const {
  KitTextStyle s = *this;
  s.color = c;
  return s;
}

KitTextStyle KitTextStyle::withWeight(int w) const {
  KitTextStyle s = *this;
  s.weight = w;
  return s;
}

KitTextStyle KitTextStyle::withSize(double sz) const {
  KitTextStyle s = *this;
  s.size = sz;
  return s;
}

// Line height cannot be overridden and stays that of the base style; TextBlock raises it where a
// larger font needs more room.
KitTextStyle KitTextStyle::merged(const std::optional<TextStyleOverride> &over) const {
  KitTextStyle s = *this;
  if (!over) return s;
  if (over->size) s.size = *over->size;
  if (over->weight) s.weight = *over->weight;
  if (over->color) s.color = *over->color;
  return s;
}

// The Material 3 type scale (sizes, weights and line heights in logical
// pixels), all in the scheme's on-surface colour.
TextTheme materialTextTheme(const ColorScheme &scheme) {
  const QRgb c = scheme.roles.onSurface;
  // In the field order of TextTheme: the fourth entry, for example, is titleSmall with size 14,
  // weight 500 and line height 20.
  return TextTheme{style(24, 400, 32, c), style(22, 400, 28, c), style(16, 500, 24, c), style(14, 500, 20, c),
                   style(16, 400, 24, c), style(14, 400, 20, c), style(12, 400, 16, c), style(14, 500, 20, c),
                   style(12, 500, 16, c), style(11, 500, 16, c)};
}

ThemeData ThemeData::fallback(Brightness brightness) {
  ThemeData d;
  d.colorScheme = ColorScheme::fromSeed(brightness);
  d.textTheme = materialTextTheme(d.colorScheme);
  d.inputDecoration.hintColor = d.colorScheme.roles.onSurfaceVariant;
  return d;
}

ThemeData ThemeData::lerp(const ThemeData &a, const ThemeData &b, double t) {
  // The copy supplies whatever is not blended below, such as the scheme's brightness, the snack
  // bar and the title spacing. isDark() therefore flips at 0.5 while the roles are still mixed.
  ThemeData out = t < 0.5 ? a : b;
  out.colorScheme.roles = lerpRoles(a.colorScheme.roles, b.colorScheme.roles, t);
  out.textTheme = lerpTextTheme(a.textTheme, b.textTheme, t);
  out.inputDecoration.hintColor = lerpColor(a.inputDecoration.hintColor, b.inputDecoration.hintColor, t);
  out.appBar.iconColor = lerpOptional(a.appBar.iconColor, b.appBar.iconColor, t);
  out.appBar.actionsIconColor = lerpOptional(a.appBar.actionsIconColor, b.appBar.actionsIconColor, t);
  // With only one side set, out keeps the value, or the lack of one, from the side copied above.
  if (a.textSelection && b.textSelection) {
    out.textSelection = TextSelectionDefaults{lerpColor(a.textSelection->cursor, b.textSelection->cursor, t),
                                              lerpColor(a.textSelection->selection, b.textSelection->selection, t),
                                              lerpColor(a.textSelection->handle, b.textSelection->handle, t)};
  }
  out.cupertino.primaryColor = lerpOptional(a.cupertino.primaryColor, b.cupertino.primaryColor, t);
  // Extensions blend with the other side's extension of the same type.
  out.extensions.clear();
  const auto sameType = [](const auto &x, const auto &y) {
    // typeid on a reference to the object gives its dynamic type; on the smart pointers it would
    // be the same for all extensions. The pointers must not be null here.
    const ThemeExtension &ex = *x, &ey = *y;
    return typeid(ex) == typeid(ey);
  };
  for (const auto &ea : a.extensions) {
    const ThemeExtension *match = nullptr;
    for (const auto &eb : b.extensions)
      if (sameType(eb, ea)) match = eb.get();
    // An extension found only in a stays for the first half; after that a null takes its place and
    // is erased at the end.
    out.extensions.push_back(match ? ea->lerpWith(match, t) : (t < 0.5 ? ea : nullptr));
  }
  for (const auto &eb : b.extensions) {
    const bool inA = std::any_of(a.extensions.begin(), a.extensions.end(),
                                 [&](const auto &ea) { return sameType(ea, eb); });
    // The counterpart for extensions found only in b: they join from 0.5 on, unblended.
    if (!inA && t >= 0.5) out.extensions.push_back(eb);
  }
  std::erase(out.extensions, nullptr);
  return out;
}

SnackBarDefaults appSnackBarTheme() { return SnackBarDefaults{true, 8}; }

ThemeData buildAppTheme(Brightness brightness) {
  ThemeData d;
  d.colorScheme = ColorScheme::fromSeed(brightness);
  d.textTheme = materialTextTheme(d.colorScheme);
  d.inputDecoration = InputDecorationDefaults{};
  // Half opacity gives the hint alpha 128, where fallback() uses the role's colour as it is.
  d.inputDecoration.hintColor = withOpacity(d.colorScheme.roles.onSurfaceVariant, 0.5);
  d.appBar.titleSpacing = 0;
  d.appBar.actionsPadding = 4;
  d.snackBar = appSnackBarTheme();
  d.useMaterial3 = true;
  // Comes last because withAppKitTheme() reads the scheme's brightness to choose the selection's
  // opacity.
  return withAppKitTheme(d, brightness == Brightness::dark ? AppKitTheme::dark() : AppKitTheme::light());
}

ThemeData withAppKitTheme(const ThemeData &data, const AppKitTheme &kit) {
  ThemeData d = data;
  // extension<T>() returns the first match, so an older kit left in the list would hide the new
  // one.
  std::erase_if(d.extensions, [](const auto &e) { return dynamic_cast<const AppKitTheme *>(e.get()); });
  d.extensions.push_back(std::make_shared<const AppKitTheme>(kit));
  const QRgb p = kit.primary;
  d.appBar.iconColor = p;
  d.appBar.actionsIconColor = p;
  // The selection is the primary colour at alpha 102 in a dark scheme and 64 in a light one;
  // cursor and handle use it in full.
  d.textSelection = TextSelectionDefaults{p, withOpacity(p, d.colorScheme.isDark() ? 0.40 : 0.25), p};
  d.cupertino = CupertinoDefaults{p};
  return d;
}

ThemeScope::ThemeScope(QWidget *host, ThemeData theme) : QObject(host), theme_(std::move(theme)) {
  // Stored as a plain QObject pointer because the readers ask the variant for that type and then
  // cast it with qobject_cast.
  host->setProperty(kScopeProperty, QVariant::fromValue(static_cast<QObject *>(this)));
}

// Keeps one scope per widget: a second call reuses the first scope, so connections to its
// themeChanged() survive. Only that second path emits the signal; a first install just restyles.
ThemeScope *ThemeScope::install(QWidget *widget, ThemeData theme) {
  Q_ASSERT(widget);
  const QVariant existing = widget->property(kScopeProperty);
  if (auto *scope = qobject_cast<ThemeScope *>(existing.value<QObject *>())) {
    scope->setTheme(std::move(theme));
    return scope;
  }
  auto *scope = new ThemeScope(widget, std::move(theme));
  scope->restyle();
  return scope;
}

ThemeScope *ThemeScope::find(const QWidget *widget) {
  // parentWidget() also leads from a dialog to the widget it was opened on, so a dialog with a
  // parent takes over that parent's theme. A null widget skips the loop and gives null.
  for (const QWidget *w = widget; w; w = w->parentWidget()) {
    const QVariant v = w->property(kScopeProperty);
    if (auto *scope = qobject_cast<ThemeScope *>(v.value<QObject *>())) return scope;
  }
  return nullptr;
}

// The cast relies on the constructor's QWidget parent, so a scope must not be given another
// parent.
QWidget *ThemeScope::host() const { return static_cast<QWidget *>(parent()); }

void ThemeScope::setTheme(ThemeData theme) {
  // The data must be in place before restyle(), because callbacks look the theme up again during
  // it. Listeners of the signal run after the widgets have been told.
  theme_ = std::move(theme);
  restyle();
  Q_EMIT themeChanged();
}

bool ThemeScope::animating() const {
  // A finished animation stays in animation_, so the pointer alone does not tell whether a blend
  // is running.
  return animation_ && animation_->state() == QAbstractAnimation::Running;
}

void ThemeScope::animateTo(ThemeData target, int durationMs) {
  if (animation_) {
    animation_->stop();
    // Deferred deletion, since this call may come from a slot reached through the old animation's
    // own valueChanged signal.
    animation_->deleteLater();
    animation_ = nullptr;
  }
  // Checked after the old blend was stopped, so that it cannot overwrite the theme set here.
  if (durationMs <= 0 || reduceMotion()) {
    setTheme(std::move(target));
    return;
  }
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(durationMs);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  // A snapshot, because each frame overwrites theme_; blending from theme_ itself would add up the
  // steps. Taken in the middle of a blend, it holds the mixed colours then on show.
  auto from = std::make_shared<const ThemeData>(theme_);
  auto to = std::make_shared<const ThemeData>(std::move(target));
  connect(animation_, &QVariantAnimation::valueChanged, this, [this, from, to](const QVariant &v) {
    const double t = v.toDouble();
    // The last frame installs the target itself instead of a blend, so its own extension objects
    // are in force afterwards.
    setTheme(t >= 1 ? *to : ThemeData::lerp(*from, *to, t));
  });
  animation_->start();
}

int ThemeScope::changeEventType() {
  // Registered once, on first use, so that sender and filters compare the same number.
  static const int type = QEvent::registerEventType();
  return type;
}

void ThemeScope::restyle() {
  QWidget *root = host();
  // Held weakly: a view may rebuild its children as it learns of the change
  // (the capture overlay does), and those further down the list are gone.
  QList<QPointer<QWidget>> widgets{root};
  // Reaches descendants at any depth, including those under a nested scope; they look up their
  // nearest scope again and so keep its theme.
  for (QWidget *w : root->findChildren<QWidget *>()) widgets << w;
  for (const QPointer<QWidget> &w : std::as_const(widgets)) {
    if (!w) continue;
    QEvent event(static_cast<QEvent::Type>(changeEventType()));
    QCoreApplication::sendEvent(w, &event);
    // Tested again because handling the event may have deleted this widget too.
    if (w) w->update();
  }
}

const ThemeData &themeOf(const QWidget *context) {
  // The reference points into the scope, whose content the next setTheme() replaces. Copy what has
  // to outlast that.
  if (const ThemeScope *scope = ThemeScope::find(context)) return scope->theme();
  static const ThemeData fallback = ThemeData::fallback();
  return fallback;
}

void onThemeChange(QWidget *widget, std::function<void()> apply) {
  // Must run before the next line, which moves the callback into the filter. Each call adds
  // another filter, so register a callback once per widget.
  apply();
  new ThemeChangeFilter(widget, std::move(apply));
}

}  // namespace frambo
