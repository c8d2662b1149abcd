#include "host/frontmost_window.h"
#include "host/platform/x11/x11_window_list.h"
#include "tests/host/fake_displays.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::FakeDisplays;

constexpr qint64 kOwnPid = 100;
constexpr qint64 kApp = 200;
constexpr qint64 kOther = 300;

WindowRecord window(qint64 pid, double x, double y, double w, double h) {
  WindowRecord r;
  r.layer = 0;
  r.ownerPid = pid;
  r.x = x;
  r.y = y;
  r.width = w;
  r.height = h;
  return r;
}

struct Rect {
  double x, y, w, h;
};

class FrontmostWindowTest : public ::testing::Test {
 protected:
  FakeDisplays displays;
  void SetUp() override { displays.list = {FakeDisplays::display(11, {0, 0, 1920, 1080})}; }

  std::optional<ChannelValue::Map> lookup(const QList<WindowRecord> &list, std::optional<qint64> front = kApp) {
    return frontmostWindowMap(list, displays, kOwnPid, front);
  }
  static void expectWindow(const std::optional<ChannelValue::Map> &map, qint64 displayId, Rect r) {
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->value(QStringLiteral("displayId")), ChannelValue(displayId));
    EXPECT_EQ(map->value(QStringLiteral("winX")), ChannelValue(r.x));
    EXPECT_EQ(map->value(QStringLiteral("winY")), ChannelValue(r.y));
    EXPECT_EQ(map->value(QStringLiteral("winW")), ChannelValue(r.w));
    EXPECT_EQ(map->value(QStringLiteral("winH")), ChannelValue(r.h));
    // The display's geometry entries come along.
    EXPECT_TRUE(map->contains(QStringLiteral("screenW")));
    EXPECT_TRUE(map->contains(QStringLiteral("cursorX")));
  }
};

TEST_F(FrontmostWindowTest, FrontmostQualifyingWindowOfTheFrontApplication) {
  const QList<WindowRecord> list{window(kOwnPid, 0, 0, 800, 600), window(kApp, 5, 5, 30, 30),
                                 window(kOther, 0, 0, 900, 700), window(kApp, 100, 50, 400, 300),
                                 window(kApp, 10, 10, 500, 500)};
  expectWindow(lookup(list), 11, {100, 50, 400, 300});
}

TEST_F(FrontmostWindowTest, WithThisProgramOrNothingInFrontAnyOtherApplicationQualifies) {
  const QList<WindowRecord> list{window(kOwnPid, 0, 0, 800, 600), window(kOther, 20, 30, 640, 480),
                                 window(kApp, 100, 50, 400, 300)};
  for (const std::optional<qint64> front : {std::optional<qint64>(kOwnPid), std::optional<qint64>()}) {
    expectWindow(lookup(list, front), 11, {20, 30, 640, 480});
  }
}

TEST_F(FrontmostWindowTest, WindowsThatDoNotQualify) {
  WindowRecord otherLayer = window(kApp, 0, 0, 500, 500);
  otherLayer.layer = 1;
  WindowRecord noLayer = window(kApp, 0, 0, 500, 500);
  noLayer.layer.reset();
  WindowRecord transparent = window(kApp, 0, 0, 500, 500);
  transparent.alpha = 0.0;
  WindowRecord noPid = window(kApp, 0, 0, 500, 500);
  noPid.ownerPid.reset();
  const QList<WindowRecord> skipped{otherLayer, noLayer, transparent, noPid, window(kApp, 0, 0, 39, 500),
                                    window(kApp, 0, 0, 500, 39), window(kApp, 0, 0, 30, 30)};
  EXPECT_FALSE(lookup(skipped).has_value());

  // A translucent window, or one without opacity, is fine; 40 points is enough.
  WindowRecord translucent = window(kApp, 1, 2, 40, 40);
  translucent.alpha = 0.3;
  expectWindow(lookup(QList<WindowRecord>(skipped) << translucent), 11, {1, 2, 40, 40});
  expectWindow(lookup(QList<WindowRecord>(skipped) << window(kApp, 3, 4, 40, 40)), 11, {3, 4, 40, 40});
}

TEST_F(FrontmostWindowTest, SameApplicationWindowFillingTheDisplayMakesItTheWholeDisplay) {
  // Its height does not matter, and the top window may be a small panel.
  const QList<WindowRecord> list{window(kApp, 200, 200, 300, 100), window(kOther, 0, 0, 1920, 1080),
                                 window(kApp, 0.6, -0.8, 1920.9, 500)};
  expectWindow(lookup(list), 11, {0, 0, 1920, 1080});
  // Off by more than a point: the panel stays.
  const QList<WindowRecord> off{window(kApp, 200, 200, 300, 100), window(kApp, 1.5, 0, 1920, 1080)};
  expectWindow(lookup(off), 11, {200, 200, 300, 100});
}

TEST_F(FrontmostWindowTest, FullWindowOnAnotherDisplayDoesNotBeatTheFrontmostWindow) {
  displays.list.append(FakeDisplays::display(12, {1920, 0, 1280, 1024}));
  const QList<WindowRecord> list{window(kApp, 200, 200, 300, 100), window(kApp, 1920, 0, 1280, 1024)};
  expectWindow(lookup(list), 11, {200, 200, 300, 100});
}

TEST_F(FrontmostWindowTest, DisplayIsTheOneHoldingTheMidpointElseTheFirstOverlapped) {
  displays.list.append(FakeDisplays::display(12, {1920, 500, 1280, 1024}));
  // Midpoint (2000, 700) on the second display; measured from its corner.
  expectWindow(lookup({window(kApp, 1800, 600, 400, 200)}), 12, {-120, 100, 400, 200});
  // Midpoint (1950, 250) in no display: the first it overlaps, unclipped.
  expectWindow(lookup({window(kApp, 1800, 100, 300, 300)}), 11, {1800, 100, 300, 300});
  // Outside every display.
  EXPECT_FALSE(lookup({window(kApp, 5000, 5000, 300, 300)}).has_value());
}

TEST_F(FrontmostWindowTest, SecondaryDisplayAboveThePrimary) {
  displays.list = {FakeDisplays::display(11, {0, 1080, 1920, 1080}), FakeDisplays::display(12, {300, 0, 1920, 1080})};
  const std::optional<ChannelValue::Map> map = lookup({window(kApp, 400, 200, 500, 400)});
  expectWindow(map, 12, {100, 200, 500, 400});
  EXPECT_EQ(map->value(QStringLiteral("screenY")), ChannelValue(1080.0));
}

TEST_F(FrontmostWindowTest, MissingPiecesGiveNone) {
  EXPECT_FALSE(frontmostWindowMap(std::nullopt, displays, kOwnPid, kApp).has_value());
  EXPECT_FALSE(lookup({}).has_value());
  WindowRecord noX = window(kApp, 0, 0, 500, 500);
  noX.x.reset();
  EXPECT_FALSE(lookup({noX, window(kApp, 0, 0, 500, 500)}).has_value());
  displays.list = {FakeDisplays::display(std::nullopt, {0, 0, 1920, 1080})};
  EXPECT_FALSE(lookup({window(kApp, 0, 0, 500, 500)}).has_value());
  displays.list.clear();
  EXPECT_FALSE(lookup({window(kApp, 0, 0, 500, 500)}).has_value());
}

// A window list set by the test; an active-window source too when asked.
class FakeWindowList : public WindowListSource {
 public:
  std::optional<QList<WindowRecord>> list;
  std::optional<qint64> front;
  std::optional<QList<WindowRecord>> windows() override { return list; }
  std::optional<qint64> frontmostPid() override { return front; }
};
class FakeActiveWindow : public FakeWindowList, public ActiveWindowSource {
 public:
  std::optional<ActiveWindowRecord> active;
  std::optional<ActiveWindowRecord> activeWindow() override { return active; }
};

// On Wayland a window capture never starts empty: where no other
// application's window is told, it starts from the whole display under the
// pointer; elsewhere (X11) the capture becomes an area capture.
TEST_F(FrontmostWindowTest, WhereNoWindowIsToldWaylandTakesTheWholeDisplayUnderThePointer) {
  displays.list = {FakeDisplays::display(11, {0, 0, 1920, 1080}), FakeDisplays::display(12, {1920, 0, 1280, 720}, 2.0)};
  displays.cursor = QPointF(2000, 100);
  const Rect second{0, 0, 1280, 720};
  const qint64 own = QCoreApplication::applicationPid();

  FakeWindowList list;
  SystemFrontmostWindow wayland(&list, &displays, SystemFrontmostWindow::Untold::wholeDisplay);
  SystemFrontmostWindow x11(&list, &displays);
  // No list (a compositor that tells none), an empty one, only this
  // program's windows.
  for (const std::optional<QList<WindowRecord>> &windows :
       {std::optional<QList<WindowRecord>>(), std::optional<QList<WindowRecord>>(QList<WindowRecord>{}),
        std::optional<QList<WindowRecord>>({window(own, 0, 0, 800, 600)})}) {
    list.list = windows;
    expectWindow(wayland.activeWindow(), 12, second);
    EXPECT_FALSE(x11.activeWindow().has_value());
  }
  // A told window still wins.
  list.list = QList<WindowRecord>{window(kApp, 100, 50, 400, 300)};
  list.front = kApp;
  expectWindow(wayland.activeWindow(), 11, {100, 50, 400, 300});

  FakeActiveWindow active;
  SystemFrontmostWindow kwin(&active, &displays, SystemFrontmostWindow::Untold::wholeDisplay);
  SystemFrontmostWindow kwinElsewhere(&active, &displays);
  ActiveWindowRecord ownWindow{window(0, 100, 100, 600, 400), true};
  ActiveWindowRecord panel{window(0, 0, 0, 1920, 30), false};
  panel.window.layer = 1;
  // Refused or not told, this program's own, a panel.
  for (const std::optional<ActiveWindowRecord> &record :
       {std::optional<ActiveWindowRecord>(), std::optional<ActiveWindowRecord>(ownWindow),
        std::optional<ActiveWindowRecord>(panel)}) {
    active.active = record;
    expectWindow(kwin.activeWindow(), 12, second);
    EXPECT_FALSE(kwinElsewhere.activeWindow().has_value());
  }
  active.active = ActiveWindowRecord{window(0, 1930, 10, 300, 200), false};
  expectWindow(kwin.activeWindow(), 12, {10, 10, 300, 200});

  // No display to take: none, and the capture goes on as an area capture.
  displays.list = {FakeDisplays::display(std::nullopt, {0, 0, 1920, 1080})};
  active.active.reset();
  EXPECT_FALSE(kwin.activeWindow().has_value());
}

TEST(PointsFromPixels, ThroughTheDisplayHoldingTheTopLeftCorner) {
  // A display at scale 2 beside one at scale 1, as Qt lays them out.
  const QList<HostDisplay> displays{FakeDisplays::display(1, {0, 0, 600, 400}, 2.0),
                                    [] {
                                      HostDisplay d = FakeDisplays::display(2, {600, 0, 800, 600});
                                      d.pixelRect = QRect(1200, 0, 800, 600);
                                      return d;
                                    }()};
  EXPECT_EQ(pointsFromPixels({100, 50, 400, 200}, displays), QRectF(50, 25, 200, 100));
  EXPECT_EQ(pointsFromPixels({1300, 100, 200, 100}, displays), QRectF(700, 100, 200, 100));
  // Its corner left of every display: the display it overlaps.
  EXPECT_EQ(pointsFromPixels({-100, 0, 300, 100}, displays), QRectF(-50, 0, 150, 50));
  EXPECT_EQ(pointsFromPixels({5000, 5000, 10, 10}, displays), QRectF(5000, 5000, 10, 10));
}

}  // namespace
}  // namespace frambo
