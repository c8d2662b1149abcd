#include "app/capture/overlay/capture_overlay_info_panel.h"
#include "app/capture/overlay/action_panel.h"
#include "tests/app/capture/capture_overlay_fixture.h"

#include <QGraphicsOpacityEffect>

namespace frambo {
namespace {

using testing::OverlayFixture;

TEST(ToolbarWidth, FortyPerButtonFiftyForMoreAndEighteen) {
  EXPECT_EQ(toolbarWidthFor(ToolLayout::splitTools({}, 7)), 468);  // (7 + 3) x 40 + 50 + 18
  // Every tool visible: no more-tools button.
  EXPECT_EQ(toolbarWidthFor(ToolLayout::splitTools({}, 0)), (11 + 3) * 40 + 18);
}

struct PlacementCase {
  const char *name;
  Rect crop;
  double toolbarWidth;
  Offset toolbar;
  Offset panel;
};

TEST(PanelPlacement, SidesFlipsAndClamps) {
  const Size screen(1440, 900);
  const PlacementCase cases[] = {
      {"below and right", {100, 100, 500, 400}, 468, {32, 412}, {512, 187}},
      // Touching the bottom: the toolbar goes above, the panel aligns tops.
      {"above", {100, 500, 500, 900}, 468, {32, 448}, {512, 500}},
      // Full height: inside, 12 above the bottom.
      {"inside bottom", {100, 0, 500, 900}, 468, {32, 848}, {512, 675}},
      // Touching the right edge: the panel on the left, the toolbar at the
      // area's left edge.
      {"panel left", {600, 100, 1440, 400}, 468, {600, 412}, {540, 187}},
      // Full width: the panel inside, 12 from the right edge.
      {"panel inside", {0, 100, 1440, 400}, 468, {960, 412}, {1380, 187}},
      // Both inside: the toolbar would run into the panel and stands 12 beside it.
      {"overlap", {0, 0, 1440, 900}, 468, {900, 848}, {1380, 675}},
  };
  for (const auto &c : cases) {
    const PanelPlacement place = placePanels(screen, c.crop, c.toolbarWidth);
    EXPECT_EQ(place.toolbar, Rect::fromLTWH(c.toolbar.dx, c.toolbar.dy, c.toolbarWidth, 40)) << c.name;
    EXPECT_EQ(place.actionPanel, Rect::fromLTWH(c.panel.dx, c.panel.dy, 48, 213)) << c.name;
  }
}

TEST(PanelPlacement, OnAScreenNarrowerThanTheToolbarItKeepsTheLeftMargin) {
  const PanelPlacement place = placePanels({500, 300}, {0, 0, 500, 300}, 468);
  EXPECT_EQ(place.actionPanel, Rect::fromLTWH(440, 75, 48, 213));
  EXPECT_EQ(place.toolbar, Rect::fromLTWH(12, 248, 468, 40));
}

using OverlayLayoutTest = OverlayFixture;

TEST_F(OverlayLayoutTest, PanelsStandAroundTheFrozenArea) {
  frozenWith({100, 100, 500, 400});
  ASSERT_NE(overlay->actionPanel(), nullptr);
  const QRect body = overlay->actionPanel()->bodyRect().translated(overlay->actionPanel()->pos());
  EXPECT_EQ(body, QRect(512, 187, 48, 213));
  EXPECT_EQ(overlay->toolbarPlace(), Rect::fromLTWH(32, 412, 468, 40));
  // Fewer visible tools re-place the toolbar at once.
  AppSettings::instance().toolVisibleCount().setValue(3);
  EXPECT_EQ(overlay->toolbarPlace(), Rect::fromLTWH(500 - 308, 412, 308, 40));
}

TEST_F(OverlayLayoutTest, NoPanelsBeforeTheFreezeNorWhileANewAreaIsDragged) {
  open();
  EXPECT_EQ(overlay->actionPanel(), nullptr);
  press({10, 10});
  move({200, 200});
  EXPECT_EQ(overlay->actionPanel(), nullptr);
  EXPECT_EQ(overlay->infoPanel(), nullptr);
  release({200, 200});
  ASSERT_TRUE(waitFrozen());
  EXPECT_NE(overlay->actionPanel(), nullptr);
  // A new area dragged from outside hides the panels and the info panel.
  press({600, 600});
  move({700, 700});
  EXPECT_EQ(overlay->actionPanel(), nullptr);
  EXPECT_EQ(overlay->infoPanel(), nullptr);
  release({700, 700});
  EXPECT_NE(overlay->actionPanel(), nullptr);
}

TEST_F(OverlayLayoutTest, InfoPanelShowsDevicePixelsAboveTheArea) {
  frozenWith({100, 100, 400, 300}, 2.0);
  EXPECT_EQ(overlay->infoText(), QStringLiteral("600 × 400"));
  auto *panel = static_cast<CaptureOverlayInfoPanel *>(overlay->infoPanel());
  const QRect body = panel->bodyRect().translated(panel->pos());
  EXPECT_EQ(body.topLeft(), QPoint(100, 100 - 12 - 40));
  EXPECT_TRUE(panel->testAttribute(Qt::WA_TransparentForMouseEvents));
}

struct SizeTextCase {
  Rect area;
  const char *text;
};

TEST_F(OverlayLayoutTest, InfoPanelRoundsDevicePixelHalvesAwayFromZero) {
  const SizeTextCase cases[] = {
      {{100, 100, 250.25, 300.75}, "301 × 402"},
      {{10.5, 100.5, 110.75, 150.25}, "201 × 100"},
  };
  frozenWith({100, 100, 400, 300}, 2.0);
  for (const auto &c : cases) {
    session.setSelection(c.area);
    EXPECT_EQ(overlay->infoText().toStdString(), c.text);
  }
}

TEST_F(OverlayLayoutTest, InfoPanelGoesInsideWhenItDoesNotFitAbove) {
  frozenWith({100, 30, 400, 300});
  const QWidget *panel = overlay->infoPanel();
  ASSERT_NE(panel, nullptr);
  const QRect body = static_cast<const CaptureOverlayInfoPanel *>(panel)->bodyRect().translated(panel->pos());
  EXPECT_EQ(body.top(), 30 + 12);
}

TEST_F(OverlayLayoutTest, InfoPanelShowsThePolylineHints) {
  frozenWith({50, 50, 600, 600});
  session.setTool(Tool::polyline);
  click({100, 100});
  EXPECT_EQ(overlay->infoText(), QStringLiteral("Click: vertex · double-click or Enter: finish"));
  click({200, 100});
  click({200, 200});
  hover({150, 250});
  EXPECT_EQ(overlay->infoText(),
            QStringLiteral("Click: vertex · click the first one: close · double-click or Enter: finish"));
}

TEST_F(OverlayLayoutTest, TheLogoIsDecodedOnceAt64) {
  const QImage logo = CaptureOverlay::logo();
  ASSERT_FALSE(logo.isNull());
  EXPECT_EQ(logo.size(), QSize(64, 64));
  EXPECT_EQ(CaptureOverlay::logo().cacheKey(), logo.cacheKey());
}

// Records the intro and the panels' entrance right when the screen freezes:
// the overlay's own listener has run by then.
struct FreezeProbe {
  double intro = -1;
  double panelOpacity = -1;
  int panelDrop = 0;
};

class OverlayIntroTest : public OverlayFixture {
 protected:
  FreezeProbe probeFreeze(CaptureMode mode) {
    display(1.0);
    makeOverlay();
    FreezeProbe probe;
    QObject context;
    session.addListener(&context, [&] {
      if (!session.screen() || probe.intro >= 0) return;
      probe.intro = overlay->introValue();
      if (ActionPanel *panel = overlay->actionPanel()) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(panel->graphicsEffect());
        probe.panelOpacity = effect ? effect->opacity() : 1.0;
        probe.panelDrop = panel->y() + PanelSurface::shadowMargin() - 675;
      }
    });
    EXPECT_EQ(testing::await(controller.begin(CaptureIntent::capture, mode)), CaptureStart::started);
    if (mode == CaptureMode::region) dragPointer({100, 100}, {500, 400});
    EXPECT_TRUE(waitFrozen());
    return probe;
  }
};

TEST_F(OverlayIntroTest, AScreenCaptureFlashesOnceAndThePanelsRiseIn) {
  const FreezeProbe probe = probeFreeze(CaptureMode::screen);
  EXPECT_EQ(probe.intro, 0.0);
  EXPECT_EQ(probe.panelOpacity, 0.0);
  // The full-screen area puts the panel inside at 675; it starts 8 lower.
  EXPECT_EQ(probe.panelDrop, 8);
  ASSERT_TRUE(QTest::qWaitFor([this] { return overlay->introValue() == 1.0; }, 3000));
  EXPECT_EQ(overlay->panelsIn(), 1.0);
  EXPECT_EQ(overlay->actionPanel()->graphicsEffect(), nullptr);
  EXPECT_EQ(overlay->actionPanel()->y() + PanelSurface::shadowMargin(), 675);
}

// A copy or save right after the freeze ends the intro where it stands:
// its frames would repaint the whole display while the image renders.
TEST_F(OverlayIntroTest, CopyingEndsTheIntroAtOnce) {
  const FreezeProbe probe = probeFreeze(CaptureMode::screen);
  ASSERT_EQ(probe.intro, 0.0);
  ASSERT_LT(overlay->introValue(), 1.0);
  QTest::keyClick(overlay.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(overlay->introValue(), 1.0);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !session.target(); }, 5000)) << "the copy went through";
}

TEST_F(OverlayIntroTest, ARegionCaptureNeverFlashes) {
  const FreezeProbe probe = probeFreeze(CaptureMode::region);
  EXPECT_EQ(probe.intro, 1.0);
  EXPECT_EQ(probe.panelOpacity, 1.0);
}

TEST_F(OverlayIntroTest, ReducedMotionSkipsTheIntro) {
  qputenv("FRAMBO_REDUCE_MOTION", "1");
  const FreezeProbe probe = probeFreeze(CaptureMode::screen);
  qunsetenv("FRAMBO_REDUCE_MOTION");
  EXPECT_EQ(probe.intro, 1.0);
  EXPECT_EQ(probe.panelOpacity, 1.0);
}

}  // namespace
}  // namespace frambo

namespace frambo {
namespace {

// Without a compositor the window holds its paints while a screen or
// window capture waits for the frozen screen (the display under it still
// shows the grabbed pixels), and paints again once it has come, once the
// capture ends, or as soon as it hides. A translucent (composited) window
// or a region capture is never held.
TEST_F(OverlayLayoutTest, AnOpaqueWindowWaitsForTheFrozenScreenBeforeItPaints) {
  struct Case {
    const char *name;
    CaptureMode mode;
    bool translucent;
    bool held;
  } const cases[] = {
      {"screen, opaque", CaptureMode::screen, false, true},
      {"window, opaque", CaptureMode::window, false, true},
      {"screen, composited", CaptureMode::screen, true, false},
      {"region, opaque", CaptureMode::region, false, false},
  };
  const ScreenTarget target{1.0, 1, Size(screenW, screenH), std::nullopt};
  QImage frozen(screenW, screenH, QImage::Format_ARGB32_Premultiplied);
  frozen.fill(0xFF336699u);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QWidget host;
    host.setAttribute(Qt::WA_TranslucentBackground, c.translucent);
    host.resize(screenW, screenH);
    auto *view = new CaptureOverlay(session, controller, &host);
    view->resize(screenW, screenH);
    session.start(target, c.mode);
    host.show();
    EXPECT_EQ(host.updatesEnabled(), !c.held);
    testing::await(session.attachScreen(std::make_unique<CapturedScreen>(frozen, target)));
    EXPECT_TRUE(host.updatesEnabled()) << "the frozen screen has come";

    session.reset();
    session.start(target, c.mode);
    host.hide();
    host.show();
    EXPECT_EQ(host.updatesEnabled(), !c.held);
    host.hide();
    EXPECT_TRUE(host.updatesEnabled()) << "a hidden window is not left held";
    session.reset();
    EXPECT_TRUE(host.updatesEnabled());

    // An overlay that goes while it holds the window lets it paint.
    session.start(target, c.mode);
    host.show();
    EXPECT_EQ(host.updatesEnabled(), !c.held);
    delete view;
    EXPECT_TRUE(host.updatesEnabled());
    session.reset();
  }
}

}  // namespace
}  // namespace frambo
