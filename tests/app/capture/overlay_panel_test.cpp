/*
 * These tests pin how the capture overlay's panel looks, where it is placed and how it reacts to
 * the mouse. They start with the parts, namely theme colours and lookup, shortcut labels, anchored
 * placement and the icon button, then check the assembled action panel, which uses those buttons.
 * Widgets are driven with synthetic Qt events and judged by geometry, colours and recorded
 * callbacks. The panel tests share a fixture that installs English texts and collects callback
 * names in order, so one list shows both what ran and when.
 */
#include "app/app_ui_kit/theme.h"
#include "app/capture/overlay/action_panel.h"
#include "app/capture/overlay/anchored_layout.h"
#include "app/capture/overlay/panel_theme.h"
#include "app/capture/overlay/panel_widgets.h"
#include "app/l10n/app_locale.h"
#include "app/l10n/app_localizations.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QTest>
#include <gtest/gtest.h>

using namespace frambo;

namespace {

// The derived colours are the foreground at a reduced alpha, rounded to 8 bits. For dark, 0.7 *
// 255 = 178.5 gives 179, or 0xB3, and 0.18 * 255 = 45.9 gives 46.
TEST(PanelTheme, VariantsAndDerivedColours) {
  const PanelTheme &dark = PanelTheme::dark();
  const PanelTheme &light = PanelTheme::light();
  EXPECT_EQ(dark.background().rgba(), 0xEE262626u);
  EXPECT_EQ(dark.foreground().rgba(), 0xFFFFFFFFu);
  EXPECT_EQ(light.background().rgba(), 0xF2F6F6F6u);
  EXPECT_EQ(light.foreground().rgba(), 0xFF1D1D1Fu);
  EXPECT_EQ(dark.fg70().rgba(), 0xB3FFFFFFu);
  EXPECT_EQ(dark.selection().alpha(), 46);   // 0.18
  EXPECT_EQ(light.selection().alpha(), 31);  // 0.12
  EXPECT_EQ(dark.hover().alpha(), 31);
  EXPECT_EQ(light.hover().alpha(), 23);
  // The mask drops the alpha byte, so this checks only that the dimmed colour keeps the light
  // theme's foreground RGB.
  EXPECT_EQ(light.fg38().rgba() & 0xFFFFFF, 0x1D1D1Fu);
}

// Addresses are compared because dark() and light() hand out references to shared instances, so
// identity tells which variant was chosen. A dark palette is set first, and the light result
// proves that it is not consulted.
TEST(PanelTheme, FollowsTheAppThemeInForceNotThePalette) {
  QWidget window;
  auto *child = new QWidget(&window);
  // The palette says nothing: the app's theme mode never sets it.
  QPalette darkPalette;
  darkPalette.setColor(QPalette::Window, QColor(30, 30, 30));
  window.setPalette(darkPalette);
  EXPECT_EQ(&PanelTheme::of(child), &PanelTheme::light()) << "no theme installed";
  // A null widget has no parents to search and falls back to light, as does a tree without an
  // installed theme.
  EXPECT_EQ(&PanelTheme::of(nullptr), &PanelTheme::light());

  const ThemeData dark = buildAppTheme(Brightness::dark), light = buildAppTheme(Brightness::light);
  ThemeScope::install(&window, dark);
  EXPECT_EQ(&PanelTheme::of(child), &PanelTheme::dark());
  EXPECT_EQ(&PanelTheme::of(&window), &PanelTheme::dark());
  // The theme switch's blend: the scheme turns at its middle.
  ThemeScope::install(&window, ThemeData::lerp(dark, light, 0.4));
  // At 0.4 of the way from dark to light the panel still counts as dark, and at 0.6 it is light.
  // There is no blended panel theme in between.
  EXPECT_EQ(&PanelTheme::of(child), &PanelTheme::dark());
  ThemeScope::install(&window, ThemeData::lerp(dark, light, 0.6));
  EXPECT_EQ(&PanelTheme::of(child), &PanelTheme::light());
  // The nearest theme wins.
  ThemeScope::install(child, dark);
  // The child's own theme hides the window's light one, while the window itself is unaffected: the
  // lookup goes from a widget upwards, never down.
  EXPECT_EQ(&PanelTheme::of(child), &PanelTheme::dark());
  EXPECT_EQ(&PanelTheme::of(&window), &PanelTheme::light());
}

TEST(WithShortcut, JoinsWithOneEnSpace) {
  // The expected text holds U+2002, an en space, so an ordinary space between label and shortcut
  // would fail.
  EXPECT_EQ(withShortcut(QStringLiteral("Copy"), QStringLiteral("Ctrl+C")), QString::fromUtf8("Copy\u2002Ctrl+C"));
}

// One row of the placement table. The layout fields are, in order, the anchor point, the
// horizontal alignment (-1 left edge on the anchor, 0 centred, 1 right edge on it), the vertical
// direction (1 below, -1 above, 0 neither), the gap and an optional anchor to use when flipping.
struct PlaceCase {
  const char *name;
  AnchoredLayout layout;
  Size child;
  Offset expected;
};

// The overlay keeps a margin of 8 on each side. A child 40 high below y = 280 would end at 280 + 4
// + 40 = 324, past 292, so it flips to 250 - 4 - 40 = 206 with a flip anchor, or 280 - 4 - 40 =
// 236 without. Near the right edge x is capped at 400 - 8 - 50 = 342. When the child is too large
// for both margins, the left or top one wins: 400 - 8 - 390 = 2 still gives x = 8.
TEST(AnchoredLayout, PlacementTable) {
  const Size overlay(400, 300);
  const PlaceCase cases[] = {
      {"left-aligned below", {{100, 100}, -1, 1, 4, std::nullopt}, {50, 40}, {100, 104}},
      {"right-aligned below", {{100, 100}, 1, 1, 4, std::nullopt}, {50, 40}, {50, 104}},
      {"centred above", {{100, 100}, 0, -1, 12, std::nullopt}, {50, 40}, {75, 48}},
      {"below flips above the flip anchor", {{100, 280}, -1, 1, 4, Offset{100, 250}}, {50, 40}, {100, 206}},
      {"below flips above the anchor itself", {{100, 280}, -1, 1, 4, std::nullopt}, {50, 40}, {100, 236}},
      {"above flips below the flip anchor", {{200, 20}, 0, -1, 12, Offset{200, 60}}, {50, 40}, {175, 72}},
      {"direction 0 never flips, only clamps", {{100, 290}, -1, 0, 4, Offset{100, 0}}, {50, 40}, {100, 252}},
      {"pushed left near the right edge", {{380, 100}, -1, 1, 4, std::nullopt}, {50, 40}, {342, 104}},
      {"pushed right of the left margin", {{2, 100}, 0, 1, 4, std::nullopt}, {50, 40}, {8, 104}},
      {"wider than the overlay sticks to x = 8", {{200, 100}, 0, 1, 4, std::nullopt}, {390, 40}, {8, 104}},
      {"taller than the overlay sticks to y = 8", {{200, 100}, -1, 1, 4, std::nullopt}, {50, 295}, {200, 8}},
  };
  for (const PlaceCase &c : cases) {
    // Names the failing row in the output, since all rows share the same two expectations.
    SCOPED_TRACE(c.name);
    const Offset at = c.layout.place(overlay, c.child);
    EXPECT_DOUBLE_EQ(at.dx, c.expected.dx);
    EXPECT_DOUBLE_EQ(at.dy, c.expected.dy);
  }
}

TEST(IconButton, SizesColoursAndTaps) {
  int taps = 0;
  QWidget window;
  window.resize(300, 200);
  auto *plain = new IconButton({.icon = QStringLiteral("close"), .tooltip = QStringLiteral("x"),
                                .onTap = [&] { ++taps; }},
                               PanelTheme::dark(), &window);
  auto *dropdown = new IconButton({.icon = QStringLiteral("close"), .iconWidth = 36, .onTap = [] {},
                                   .selected = true, .dropdown = true},
                                  PanelTheme::dark(), &window);
  // No onTap is given, and that alone makes the button disabled: it takes the fg38 colour and
  // ignores clicks.
  auto *disabled = new IconButton({.icon = QStringLiteral("close"), .tooltip = QStringLiteral("off")},
                                  PanelTheme::light(), &window);
  EXPECT_EQ(plain->size(), QSize(40, 40));
  EXPECT_EQ(dropdown->size(), QSize(66, 40));
  EXPECT_EQ(plain->contentColor(), PanelTheme::dark().fg70());
  // Being selected lifts the content from the usual fg70 to the full foreground colour.
  EXPECT_EQ(dropdown->contentColor(), PanelTheme::dark().foreground());
  EXPECT_EQ(disabled->contentColor(), PanelTheme::light().fg38());

  QTest::mouseClick(plain, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  QTest::mouseClick(disabled, Qt::LeftButton);  // ignored, nothing to run
  // A press that is released outside the button is no click.
  QTest::mousePress(plain, Qt::LeftButton, {}, QPoint(10, 10));
  // The button is 40 wide, so x = 60 lies outside it. The tap must come from the release, and only
  // when that is still over the button; the count therefore stays at 1.
  QTest::mouseRelease(plain, Qt::LeftButton, {}, QPoint(60, 10));
  EXPECT_EQ(taps, 1);
}

TEST(IconButton, ThemedTooltipAfterTheDelay) {
  QWidget window;
  window.resize(300, 200);
  auto *button = new IconButton({.icon = QStringLiteral("close"), .tooltip = QStringLiteral("Tip")},
                                PanelTheme::dark(), &window);
  button->move(100, 20);
  window.show();
  // The enter event is sent by hand so that the test does not depend on where the real cursor is.
  // The first point is local to the button, the others add its position of (100, 20).
  QEnterEvent enter(QPointF(5, 5), QPointF(105, 25), QPointF(105, 25));
  QApplication::sendEvent(button, &enter);
  QTest::qWait(IconButton::tooltipDelayMs / 2);
  EXPECT_EQ(button->visibleTooltip(), nullptr);
  // Together with the first wait this makes one and a half delays since the enter event, which
  // leaves slack for a late timer.
  QTest::qWait(IconButton::tooltipDelayMs);
  // Disabled buttons still explain themselves.
  ASSERT_NE(button->visibleTooltip(), nullptr);
  EXPECT_EQ(button->visibleTooltip()->text(), QStringLiteral("Tip"));
  // The tooltip is a child of the window and not a window of its own, so its y can be compared
  // directly with the button's in the next checks.
  EXPECT_EQ(button->visibleTooltip()->parentWidget(), &window);
  EXPECT_FALSE(button->visibleTooltip()->isWindow());
  EXPECT_GT(button->visibleTooltip()->y(), button->y() + button->height());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  // Leaving removes the tooltip at once, without the event loop having to run.
  EXPECT_EQ(button->visibleTooltip(), nullptr);
}

class ActionPanelTest : public ::testing::Test {
 protected:
  void SetUp() override { installAppLocalizations(QStringLiteral("en"), {}); }
  // Each callback appends its name to the shared list. The lambdas capture the fixture, which
  // outlives the panels because those are local to the test bodies. The pointer-down hook is
  // recorded as "commit".
  ActionPanel::Actions recording() {
    ActionPanel::Actions a;
    a.onCopy = [this] { calls << QStringLiteral("copy"); };
    a.onSave = [this] { calls << QStringLiteral("save"); };
    a.onShare = [this] { calls << QStringLiteral("share"); };
    a.onShelve = [this] { calls << QStringLiteral("shelve"); };
    a.onUnshelve = [this] { calls << QStringLiteral("unshelve"); };
    a.onClose = [this] { calls << QStringLiteral("close"); };
    a.onPointerDown = [this] { calls << QStringLiteral("commit"); };
    return a;
  }
  QStringList calls;
};

TEST_F(ActionPanelTest, ButtonsTooltipsAndSize) {
  ActionPanel panel(AppLocalizations::of(), recording(), false, PanelTheme::dark());
  // Height: 4 + 4 * 40 + 5 for the divider + 40 + 4 = 213. Width: 40 + 2 * 4 = 48.
  EXPECT_EQ(panel.bodyRect().size(), QSize(48, 213));
  const auto &buttons = panel.buttons();
  // Stops the test on a wrong count, since the code below indexes up to button 4.
  ASSERT_EQ(buttons.size(), 5u);
  const QStringList icons = {"content_copy", "save_alt", "ios_share", "bookmark_add_outlined", "close"};
  const QStringList tips = {
      QString::fromUtf8("Copy to clipboard\u2002Ctrl+C"), QString::fromUtf8("Save to file…\u2002Ctrl+S"),
      QString::fromUtf8("Send to an app…\u2002Ctrl+Shift+S"),
      QString::fromUtf8("Set aside for later\u2002Ctrl+Shift+D\nYou can come back to it from the Frambo menu: “Set aside”."),
      QString::fromUtf8("Cancel\u2002Esc")};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(buttons[i]->icon(), icons[i]);
    EXPECT_EQ(buttons[i]->tooltip(), tips[i]);
    EXPECT_EQ(buttons[i]->size(), QSize(40, 40));
    EXPECT_EQ(buttons[i]->contentColor(), PanelTheme::dark().fg70());
    EXPECT_TRUE(panel.bodyRect().contains(buttons[i]->geometry()));
  }
  // 4 above, five buttons and the divider between the fourth and the close.
  EXPECT_EQ(buttons[0]->y(), panel.bodyRect().top() + 4);
  EXPECT_EQ(buttons[4]->y(), buttons[3]->y() + 45);
  EXPECT_EQ(panel.shareButton(), buttons[2]);
  EXPECT_EQ(panel.closeButton(), buttons[4]);

  for (IconButton *b : buttons) QTest::mouseClick(b, Qt::LeftButton);
  // The pointer-down hook runs on the press and the action on the release, so a pending edit is
  // committed before any action sees it.
  EXPECT_EQ(calls, QStringList({"commit", "copy", "commit", "save", "commit", "share", "commit", "shelve",
                                "commit", "close"}));
}

// Stands in for the overlay behind the panel.
class PressRecorder : public QWidget {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent *event) override {
    ++presses;
    event->accept();
  }
};

TEST_F(ActionPanelTest, PressesOnItsShadowReachTheOverlay) {
  PressRecorder overlay;
  overlay.resize(200, 320);
  auto *panel = new ActionPanel(AppLocalizations::of(), recording(), false, PanelTheme::dark(), &overlay);
  panel->move(30, 20);
  overlay.show();
  // bodyRect() is relative to the panel, so it is shifted by the panel's position into overlay
  // coordinates, which the clicks below use.
  const QRect body = panel->bodyRect().translated(panel->pos());
  // The press at right() + 3 must still fall inside the panel widget's shadow margin. With a
  // smaller margin it would miss the widget and prove nothing.
  ASSERT_GT(PanelSurface::shadowMargin(), 3);
  // Through the window, so the press reaches whichever widget is there.
  QTest::mouseClick(overlay.windowHandle(), Qt::LeftButton, {}, QPoint(body.right() + 3, body.center().y()));
  EXPECT_EQ(overlay.presses, 1);
  EXPECT_TRUE(calls.isEmpty());
  // Beside a button but on the body: the panel's own, the edit is committed.
  QTest::mouseClick(overlay.windowHandle(), Qt::LeftButton, {}, QPoint(body.left() + 1, body.center().y()));
  EXPECT_EQ(overlay.presses, 1);
  EXPECT_EQ(calls, QStringList({"commit"}));
}

TEST_F(ActionPanelTest, ShelfModeShowsTheRedRemoveButton) {
  ActionPanel panel(AppLocalizations::of(), recording(), true, PanelTheme::light());
  ASSERT_EQ(panel.buttons().size(), 5u);
  // The fourth slot is the one that changes in shelf mode: it removes instead of setting aside,
  // and the panel still has five buttons.
  IconButton *remove = panel.buttons()[3];
  EXPECT_EQ(remove->icon(), QStringLiteral("bookmark_remove_outlined"));
  EXPECT_EQ(remove->tooltip(), QStringLiteral("Remove from set aside"));
  QTest::mouseClick(remove, Qt::LeftButton);
  EXPECT_EQ(calls, QStringList({"commit", "unshelve"}));

  // The glyph is drawn red, not in the theme's colour.
  QImage image(remove->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  remove->render(&image);
  bool red = false;
  for (int y = 0; y < image.height() && !red; ++y)
    for (int x = 0; x < image.width() && !red; ++x) {
      const QColor c = image.pixelColor(x, y);
      // Only fully opaque pixels count, because antialiased edges blend the colour. One match is
      // enough and ends both loops.
      red = c.alpha() == 255 && c.red() == 0xDE && c.green() == 0x3B;
    }
  EXPECT_TRUE(red);
}

}  // namespace
