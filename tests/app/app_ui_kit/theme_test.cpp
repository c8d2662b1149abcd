// The theme in force at a widget, the kit colours it yields and the tokens.
#include "app/app_ui_kit/theme.h"
#include "app/app_ui_kit/tiles.h"
#include "app/app_ui_kit/tokens.h"
#include "tests/app/app_ui_kit/render_support.h"

#include <QTest>

#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace frambo {
namespace {

// A second extension type beside the kit, used to see that kit code neither mixes with foreign
// extensions nor removes them.
class OtherExtension : public ThemeExtension {
 public:
  // Both arguments are ignored and a new object is returned, so blending whole themes never gets a
  // null from this type.
  std::shared_ptr<const ThemeExtension> lerpWith(const ThemeExtension *, double) const override {
    return std::make_shared<OtherExtension>();
  }
};

TEST(Theme, KitColoursFollowTheNearestInstalledTheme) {
  QWidget window;
  auto *outer = new QWidget(&window);
  auto *inner = new QWidget(outer);
  auto *leaf = new QWidget(inner);
  ThemeScope::install(&window, buildAppTheme(Brightness::light));
  // The dark theme sits two levels below the light one. `outer` lies above it and must stay light,
  // while `inner` itself and everything under it turn dark.
  ThemeScope::install(inner, buildAppTheme(Brightness::dark));

  EXPECT_EQ(ListColors::item(outer).rgba(), 0xFFFCFCFFu);
  EXPECT_EQ(ListColors::item(inner).rgba(), 0xFF17171Au);
  EXPECT_EQ(ListColors::item(leaf).rgba(), 0xFF17171Au);
  EXPECT_EQ(ListItemTextColors::itemText(leaf).rgba(), 0xFFFAFAFFu);
  EXPECT_EQ(ListColors::background(outer).rgba(), 0xFFF1F1F3u);

  // A widget moved under another subtree takes that subtree's theme.
  leaf->setParent(outer);
  EXPECT_EQ(ListColors::item(leaf).rgba(), 0xFFFCFCFFu);
}

TEST(Theme, WithoutKitExtensionTheSchemeBrightnessPicksTheConstant) {
  QWidget dark, light, bare;
  // The fallback theme carries brightness but no kit extension, so the kit colour has to be picked
  // from the brightness alone.
  ThemeScope::install(&dark, ThemeData::fallback(Brightness::dark));
  ThemeScope::install(&light, ThemeData::fallback(Brightness::light));
  EXPECT_EQ(ListColors::item(&dark).rgba(), 0xFF17171Au);
  EXPECT_EQ(ListColors::item(&light).rgba(), 0xFFFCFCFFu);
  // No theme is installed on this widget or above it, and the light constants apply.
  EXPECT_EQ(ListColors::item(&bare).rgba(), 0xFFFCFCFFu);
  EXPECT_EQ(ListColors::separator(&dark).rgba(), 0xFF3A3A3Du);
}

TEST(Theme, LerpBlendsEveryColourAndIgnoresOtherTypes) {
  const AppKitTheme &d = AppKitTheme::dark();
  const AppKitTheme &l = AppKitTheme::light();
  // The receiver is the starting point and the argument the target: 0 must give back the dark kit
  // exactly and 1 the light one, without rounding drift.
  EXPECT_EQ(d.lerp(&l, 0), d);
  EXPECT_EQ(d.lerp(&l, 1), l);
  const AppKitTheme mid = d.lerp(&l, 0.5);
  EXPECT_EQ(mid.listItem, lerpColor(d.listItem, l.listItem, 0.5));
  // The red parts are 250 and 1. Their mean is 125.5, and the added 1 makes the integer division
  // 252 / 2 = 126 match the rounding.
  EXPECT_EQ(qRed(mid.itemText), (0xFA + 0x01 + 1) / 2);  // 125.5 rounds up
  // The accent is the same in both kits, so blending must leave it unchanged.
  EXPECT_EQ(mid.primary, d.primary);
  OtherExtension other;
  // A foreign type or a null target leaves the kit as it is at every fraction. 0.7 would show up
  // at once if a blend took place.
  EXPECT_EQ(d.lerp(&other, 0.7), d);
  EXPECT_EQ(d.lerp(nullptr, 0.7), d);
}

TEST(Theme, BuiltThemesCarryTheKitAndItsDefaults) {
  const ThemeData dark = buildAppTheme(Brightness::dark);
  const ThemeData light = buildAppTheme(Brightness::light);
  // Both selections are dereferenced below, so a missing one has to end the test here.
  ASSERT_TRUE(dark.textSelection && light.textSelection);
  // The same blue is used in both themes with different opacity: alpha 0x66 is 40 % in the dark
  // theme, 0x40 about 25 % in the light one.
  EXPECT_EQ(dark.textSelection->selection, 0x66326AFBu);
  EXPECT_EQ(light.textSelection->selection, 0x40326AFBu);
  EXPECT_EQ(dark.textSelection->cursor, AppColors::primary);
  EXPECT_EQ(dark.appBar.iconColor, AppColors::primary);
  EXPECT_EQ(dark.appBar.actionsIconColor, AppColors::primary);
  EXPECT_EQ(dark.cupertino.primaryColor, AppColors::primary);
  EXPECT_EQ(dark.appBar.titleSpacing, 0);
  EXPECT_EQ(dark.appBar.actionsPadding, 4);
  EXPECT_TRUE(dark.snackBar.floating);
  EXPECT_EQ(dark.snackBar.cornerRadius, 8);
  // The hint colour is derived from the scheme at half opacity, so a changed scheme must carry it
  // along.
  EXPECT_EQ(light.inputDecoration.hintColor, withOpacity(light.colorScheme.roles.onSurfaceVariant, 0.5));
  EXPECT_TRUE(dark.colorScheme.isDark());
  EXPECT_FALSE(light.colorScheme.isDark());
  // The generated scheme, spot-checked against the generator's output.
  EXPECT_EQ(light.colorScheme.roles.primary, 0xFF116682u);
  EXPECT_NE(dark.colorScheme.roles.surface, light.colorScheme.roles.surface);
  ASSERT_NE(dark.extension<AppKitTheme>(), nullptr);
  EXPECT_EQ(*dark.extension<AppKitTheme>(), AppKitTheme::dark());
}

TEST(Theme, WithAppKitThemeKeepsOnlyTheLastKit) {
  ThemeData d = ThemeData::fallback(Brightness::light);
  // The foreign extension is added before the kits, so both replacements have to pass over it
  // without dropping it.
  d.extensions.push_back(std::make_shared<OtherExtension>());
  d = withAppKitTheme(d, AppKitTheme::dark());
  // The second call must replace the dark kit. Appending would leave two, and which one a lookup
  // returned would depend on their order.
  d = withAppKitTheme(d, AppKitTheme::light());
  int kits = 0;
  // The comparison yields 0 or 1, so the sum counts the extensions that really are kits.
  for (const auto &e : d.extensions) kits += dynamic_cast<const AppKitTheme *>(e.get()) != nullptr;
  EXPECT_EQ(kits, 1);
  EXPECT_EQ(*d.extension<AppKitTheme>(), AppKitTheme::light());
  EXPECT_NE(d.extension<OtherExtension>(), nullptr);
}

TEST(Theme, ThemeDataLerpBlendsSchemesAndKits) {
  const ThemeData a = buildAppTheme(Brightness::light);
  const ThemeData b = buildAppTheme(Brightness::dark);
  // 0.25 is a quarter of the way from `a` to `b`. An uneven fraction also exposes swapped
  // arguments, which 0.5 would hide.
  const ThemeData mid = ThemeData::lerp(a, b, 0.25);
  EXPECT_EQ(mid.colorScheme.roles.surface, lerpColor(a.colorScheme.roles.surface, b.colorScheme.roles.surface, 0.25));
  ASSERT_NE(mid.extension<AppKitTheme>(), nullptr);
  EXPECT_EQ(mid.extension<AppKitTheme>()->listItem,
            lerpColor(AppKitTheme::light().listItem, AppKitTheme::dark().listItem, 0.25));
  EXPECT_EQ(ThemeData::lerp(a, b, 1).colorScheme.roles.surface, b.colorScheme.roles.surface);
  // Brightness cannot be blended like a colour. At the end of the way it has to be that of the
  // target.
  EXPECT_TRUE(ThemeData::lerp(a, b, 1).colorScheme.isDark());
}

TEST(Theme, ChangeReachesEveryWidgetBelowTheScope) {
  QWidget window;
  auto *child = new QWidget(&window);
  auto *grandchild = new QWidget(child);
  ThemeScope *scope = ThemeScope::install(&window, buildAppTheme(Brightness::light));
  QColor seen;
  int calls = 0;
  // The callback also runs once on registration. That is why `seen` is filled before any change
  // and `calls` reaches 2 after a single one.
  onThemeChange(grandchild, [&] {
    seen = ListColors::item(grandchild);
    ++calls;
  });
  EXPECT_EQ(seen.rgba(), 0xFFFCFCFFu);
  int signals = 0;
  QObject::connect(scope, &ThemeScope::themeChanged, [&] { ++signals; });
  ThemeScope::install(&window, buildAppTheme(Brightness::dark));  // replaces, same scope
  // Installing again on the same widget keeps the scope object, so connections made to it earlier
  // still work.
  EXPECT_EQ(ThemeScope::find(grandchild), scope);
  EXPECT_EQ(seen.rgba(), 0xFF17171Au);
  EXPECT_EQ(calls, 2);
  // The connection was made after the first install, so only the replacement is counted.
  EXPECT_EQ(signals, 1);
}

TEST(Theme, AnimatedChangeEndsOnTheTargetAndRepaintsOpenViews) {
  QWidget window;
  window.resize(200, 100);
  auto *tile = listSection({new QWidget});
  tile->setParent(&window);
  tile->setGeometry(0, 0, 200, 60);
  ThemeScope *scope = ThemeScope::install(&window, buildAppTheme(Brightness::light));
  window.show();
  EXPECT_TRUE(testing::near(testing::pixel(testing::renderAt(tile, 1), 100, 30), QColor::fromRgba(0xFFFCFCFF), 1));
  int frames = 0;
  QObject::connect(scope, &ThemeScope::themeChanged, [&] { ++frames; });
  scope->animateTo(buildAppTheme(Brightness::dark));
  EXPECT_TRUE(scope->animating());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !scope->animating(); }, 5000));
  // The number of intermediate steps depends on timing, so at least one signal is all that can be
  // asked for.
  EXPECT_GE(frames, 1);
  EXPECT_TRUE(scope->theme().colorScheme.isDark());
  // The end must be the target kit itself and not a blend that stopped just short of it.
  EXPECT_EQ(*scope->theme().extension<AppKitTheme>(), AppKitTheme::dark());
  // The tile was never rebuilt or told of the change, so its dark fill shows that it follows the
  // scope it sits under.
  EXPECT_TRUE(testing::near(testing::pixel(testing::renderAt(tile, 2), 100, 30), QColor::fromRgba(0xFF17171A), 1));

  // The variable is set only around the call, since it has to be in place when animateTo() runs.
  // The change then happens within that call, with a single signal and no animation.
  qputenv("FRAMBO_REDUCE_MOTION", "1");
  frames = 0;
  scope->animateTo(buildAppTheme(Brightness::light));
  qunsetenv("FRAMBO_REDUCE_MOTION");
  EXPECT_FALSE(scope->animating());
  EXPECT_EQ(frames, 1);
  EXPECT_FALSE(scope->theme().colorScheme.isDark());
}

TEST(Theme, TextStylesFollowTheKit) {
  QWidget w;
  ThemeScope::install(&w, buildAppTheme(Brightness::dark));
  const KitTextStyle name = AppFonts::nameStyle(&w);
  EXPECT_EQ(name.size, 26);
  EXPECT_EQ(name.weight, 600);
  EXPECT_EQ(name.color, themeOf(&w).colorScheme.roles.onSurface);
  EXPECT_EQ(chatListItemTimeStyle(&w).color, 0xFF99999Eu);
  EXPECT_EQ(chatListItemTimeStyle(&w).size, 12);
  const KitTextStyle subtitle = chatListItemSubtitleStyle(&w);
  EXPECT_EQ(subtitle.weight, 300);
  EXPECT_EQ(subtitle.size, 14);
  // 30 % of the way from 0x99 to 0xFA: 0x99 + 0.3 * 0x61 = 182.1
  EXPECT_EQ(qRed(subtitle.color), 182);
  // For blue the way is from 158 to 255: 0.3 * 97 = 29.1, rounded to 29, which gives 187.
  EXPECT_EQ(qBlue(subtitle.color), 0x9E + std::lround(0.3 * (0xFF - 0x9E)));
}

TEST(Tokens, TwoPaneLayoutAndBottomPadding) {
  EXPECT_TRUE(twoPaneLayoutForWidth(600));
  // The limit includes 600 itself and is compared as a fraction, so 599.5 must not be rounded up
  // to two panes.
  EXPECT_FALSE(twoPaneLayoutForWidth(599.5));
  // Every ordered comparison with NaN is false, so an undefined width ends up as a single pane.
  EXPECT_FALSE(twoPaneLayoutForWidth(std::numeric_limits<double>::quiet_NaN()));
  QWidget window;
  auto *child = new QWidget(&window);
  window.resize(640, 300);
  // The child is never resized, so the answer can only follow from the width of its window.
  EXPECT_TRUE(twoPaneLayout(child));
  window.resize(599, 300);
  EXPECT_FALSE(twoPaneLayout(child));

  // The padding is the larger of 12 and the inset: 8 is raised to 12, 34 stays 34, and the two are
  // never added together.
  for (auto [padding, expected] : {std::pair{0.0, 12.0}, {8.0, 12.0}, {12.0, 12.0}, {34.0, 34.0}})
    EXPECT_EQ(effectiveBottomPaddingFor(padding), expected) << padding;
  EXPECT_EQ(effectiveBottomPadding(child), 12);
}

}  // namespace
}  // namespace frambo
