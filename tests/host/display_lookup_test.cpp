#include "host/display_lookup.h"
#include "host/qt_displays.h"
#include "tests/host/fake_displays.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::FakeDisplays;

// Primary 1440x900 at the origin, a 1920x1080 display to its right whose
// top is 100 points lower, and one without a number above the primary.
FakeDisplays threeDisplays() {
  FakeDisplays f;
  f.list = {FakeDisplays::display(7, QRect(0, 0, 1440, 900), 2.0),
            FakeDisplays::display(9, QRect(1440, 100, 1920, 1080), 1.0),
            FakeDisplays::display(std::nullopt, QRect(0, -800, 1280, 800), 1.0)};
  return f;
}

std::optional<quint32> idOf(const std::optional<HostDisplay> &d) {
  return d ? d->displayId : std::optional<quint32>(12345);
}

TEST(DisplayLookup, UnderCursorUsesHalfOpenFramesThenMainThenFirst) {
  FakeDisplays f = threeDisplays();
  struct Case {
    QPointF pointer;
    int main;
    std::optional<quint32> expected;
  } cases[] = {
      {{10, 10}, 0, 7},
      {{1439.5, 899.5}, 0, 7},
      {{1440, 100}, 0, 9},     // left and top edges belong to the display
      {{1440, 99}, 1, 9},      // in no frame: the main display
      {{5000, 5000}, 0, 7},    // in no frame
      {{100, -1}, 0, std::nullopt},  // the unnumbered display is still a display
  };
  for (const Case &c : cases) {
    f.cursor = c.pointer;
    f.main = c.main;
    const auto d = displayUnderCursor(f);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->displayId, c.expected) << c.pointer.x() << "," << c.pointer.y();
  }
  f.main = -1;
  f.list.removeFirst();
  f.cursor = {-500, -5000};
  EXPECT_EQ(idOf(displayUnderCursor(f)), std::optional<quint32>(9)) << "no main display: the first listed";
}

TEST(DisplayLookup, NoDisplaysGiveNone) {
  FakeDisplays f;
  EXPECT_FALSE(displayUnderCursor(f).has_value());
  EXPECT_FALSE(displayById(f, 7).has_value());
  EXPECT_FALSE(displayById(f, std::nullopt).has_value());
}

TEST(DisplayLookup, ByIdMatchesNumberedDisplaysElseFallsBackToPointer) {
  FakeDisplays f = threeDisplays();
  f.cursor = {2000, 500};  // on display 9
  EXPECT_EQ(idOf(displayById(f, 7)), std::optional<quint32>(7));
  EXPECT_EQ(idOf(displayById(f, 9)), std::optional<quint32>(9));
  for (const std::optional<qint64> fallback :
       {std::optional<qint64>(), std::optional<qint64>(8), std::optional<qint64>(-7),
        std::optional<qint64>(7 + (qint64{1} << 32)), std::optional<qint64>(0)}) {
    EXPECT_EQ(idOf(displayById(f, fallback)), std::optional<quint32>(9));
  }
  // The widened 32-bit value matches; it does not wrap.
  f.list[0].displayId = 0xFFFFFFFFu;
  EXPECT_EQ(idOf(displayById(f, qint64{0xFFFFFFFF})), std::optional<quint32>(0xFFFFFFFFu));
  EXPECT_EQ(idOf(displayById(f, -1)), std::optional<quint32>(9));
}

TEST(GeometryMap, PointsInBottomUpSpaceWithUnclippedCursor) {
  FakeDisplays f = threeDisplays();
  f.cursor = {100, 50};  // on the primary, so off the second display
  const ChannelValue::Map m = geometryMap(f.list.at(1), f);
  ASSERT_EQ(m.size(), 8);
  EXPECT_EQ(m.value("scale"), ChannelValue(1.0));
  EXPECT_EQ(m.value("displayId"), ChannelValue(qint64{9}));
  EXPECT_EQ(m.value("screenX"), ChannelValue(1440.0));
  // Bottom edge 1180 lies 280 points below the primary's bottom edge (900).
  EXPECT_EQ(m.value("screenY"), ChannelValue(-280.0));
  EXPECT_EQ(m.value("screenW"), ChannelValue(1920.0));
  EXPECT_EQ(m.value("screenH"), ChannelValue(1080.0));
  EXPECT_EQ(m.value("cursorX"), ChannelValue(-1340.0));
  EXPECT_EQ(m.value("cursorY"), ChannelValue(-50.0));

  const ChannelValue::Map primary = geometryMap(f.list.at(0), f);
  EXPECT_EQ(primary.value("scale"), ChannelValue(2.0));
  EXPECT_EQ(primary.value("screenY"), ChannelValue(0.0));
  EXPECT_EQ(primary.value("cursorX"), ChannelValue(100.0));
  EXPECT_EQ(primary.value("cursorY"), ChannelValue(50.0));
  EXPECT_EQ(geometryMap(f.list.at(2), f).value("screenY"), ChannelValue(900.0));
}

TEST(QtDisplays, OffscreenScreensAreNumberedByName) {
  QtDisplays displays;
  const QList<HostDisplay> list = displays.displays();
  ASSERT_FALSE(list.isEmpty());
  EXPECT_EQ(list.first().screen, QGuiApplication::primaryScreen());
  for (const HostDisplay &d : list) {
    ASSERT_TRUE(d.displayId.has_value());
    EXPECT_EQ(*d.displayId, displayIdFromName(d.name));
    EXPECT_EQ(d.geometry, d.screen->geometry());
  }
  EXPECT_NE(displayIdFromName("a"), displayIdFromName("b"));
  EXPECT_NE(displayIdFromName(""), 0u);
}

}  // namespace
}  // namespace frambo
