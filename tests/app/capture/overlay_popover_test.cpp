/*
 * These tests cover the popover that opens over the overlay and hands back the picked value
 * through an awaitable task. Each one opens it with two rows, finds the route among the overlay's
 * children, acts on it and then awaits the task. The route exists as soon as the call returns, so
 * it can be clicked before anything is awaited. The result is settled when the popover closes,
 * whereas the route itself lives on until its fade-out ends. Dismissal, a destroyed overlay and a
 * value of the wrong type all give an empty result.
 */
#include "app/capture/overlay/panel_popover.h"
#include "app/capture/overlay/panel_widgets.h"
#include "tests/support/await.h"

#include <QGraphicsOpacityEffect>
#include <QTest>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

using namespace frambo;

namespace {

// The rows carry the int values 1 and 2. Only the second has a trailing text, which makes their
// natural widths differ.
QWidget *twoRows() {
  const PanelTheme &t = PanelTheme::dark();
  return popoverList({popoverRow(1, false, {.label = QStringLiteral("One"), .trailing = {}}, t),
                      popoverRow(2, true, {.label = QStringLiteral("Two"), .trailing = QStringLiteral("Ctrl+D")}, t)});
}

// Gives null when no popover is in the overlay, which the fade test uses to check that the route
// is gone.
PanelPopoverRoute *openRoute(QWidget &overlay) { return overlay.findChild<PanelPopoverRoute *>(); }

// Popover items carry no meta-object of their own.
std::vector<PopoverItemBase *> itemsOf(QWidget *route) {
  // findChildren() can only filter by meta-object, so all widgets are fetched and the items are
  // picked out with dynamic_cast.
  std::vector<PopoverItemBase *> out;
  for (QWidget *w : route->findChildren<QWidget *>())
    if (auto *item = dynamic_cast<PopoverItemBase *>(w)) out.push_back(item);
  return out;
}

// The panel without its shadow, in route coordinates. The route fills the overlay, so these are
// overlay coordinates as well.
QRect bodyOf(PanelPopoverRoute *route) { return route->body()->bodyRect().translated(route->body()->pos()); }

double opacityOf(PanelPopoverRoute *route) { return route->opacity(); }

// A 300 by 200 overlay, the size that the click points and edge sums below rely on. It is shown so
// that windowHandle() exists for clicks sent through the window.
struct Overlay {
  QWidget widget;
  Overlay() {
    widget.resize(300, 200);
    widget.show();
  }
};

TEST(PanelPopover, PickedRowClosesWithItsValue) {
  Overlay overlay;
  auto task = showPanelPopover<int>(&overlay.widget, Rect{20, 20, 60, 60}, twoRows(), PanelTheme::dark());
  PanelPopoverRoute *route = openRoute(overlay.widget);
  ASSERT_NE(route, nullptr);
  EXPECT_FALSE(route->isWindow());  // a layer inside the overlay window
  EXPECT_EQ(route->geometry(), overlay.widget.rect());
  const auto items = itemsOf(route);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->width(), items[1]->width());  // stretched to the widest
  QTest::mouseClick(items[1], Qt::LeftButton);
  EXPECT_EQ(frambo::testing::await(std::move(task)), std::optional<int>(2));
  // While it fades out, clicks go through to the overlay.
  EXPECT_TRUE(route->isClosed());
  EXPECT_TRUE(route->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(PanelPopover, BarrierClickDismissesWithNothingAndNoDimming) {
  Overlay overlay;
  auto task = showPanelPopover<int>(&overlay.widget, Rect{20, 20, 60, 60}, twoRows(), PanelTheme::dark());
  PanelPopoverRoute *route = openRoute(overlay.widget);
  ASSERT_NE(route, nullptr);
  // The picture is taken only after the fade-in, so that a half-faded body cannot blur the result.
  ASSERT_TRUE(QTest::qWaitFor([&] { return opacityOf(route) == 1.0; }, 2000));
  // The barrier paints nothing over the overlay.
  QImage barrier(300, 200, QImage::Format_ARGB32_Premultiplied);
  barrier.fill(Qt::transparent);
  // DrawChildren alone leaves out the window background, so a pixel of 0 means that nothing was
  // painted there.
  route->render(&barrier, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(barrier.pixel(250, 10), 0u);
  EXPECT_EQ(barrier.pixel(150, 190), 0u);
  EXPECT_NE(barrier.pixel(bodyOf(route).center()), 0u);  // the body itself is drawn

  // The body starts below the anchor at 60 + 4 = 64, so y = 10 is on the barrier.
  QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(250, 10));
  EXPECT_EQ(frambo::testing::await(std::move(task)), std::nullopt);
}

TEST(PanelPopover, OnlyClicksOnThePanelItselfKeepItOpen) {
  // The body widget reaches beyond the panel by its shadow margin.
  struct Case {
    const char *name;
    std::function<QPoint(const QRect &)> at;
    bool dismisses;
  };
  const Case cases[] = {
      {"on the shadow right of the panel", [](const QRect &b) { return QPoint(b.right() + 3, b.center().y()); }, true},
      {"on the shadow below the panel", [](const QRect &b) { return QPoint(b.center().x(), b.bottom() + 3); }, true},
      {"on the panel's inset", [](const QRect &b) { return QPoint(b.left() + 1, b.top() + 1); }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Overlay overlay;
    auto task = showPanelPopover<int>(&overlay.widget, Rect{20, 20, 60, 60}, twoRows(), PanelTheme::dark());
    PanelPopoverRoute *route = openRoute(overlay.widget);
    ASSERT_NE(route, nullptr);
    ASSERT_GT(PanelSurface::shadowMargin(), 3);
    // Through the window, so the press reaches whichever widget is there.
    QTest::mouseClick(overlay.widget.windowHandle(), Qt::LeftButton, {}, c.at(bodyOf(route)));
    EXPECT_EQ(route->isClosed(), c.dismisses);
    // Ends the popover in the case that kept it open, as its task would otherwise not complete. In
    // the dismissed cases this is a second close, and the result stays empty.
    route->close(std::nullopt);
    EXPECT_EQ(frambo::testing::await(std::move(task)), std::nullopt);
  }
}

TEST(PanelPopover, FadesInAndOutOverAHundredMilliseconds) {
  Overlay overlay;
  auto task = showPanelPopover<int>(&overlay.widget, Rect{20, 20, 60, 60}, twoRows(), PanelTheme::dark());
  // The route deletes itself after fading out. QPointer turns null then, where a raw pointer would
  // dangle.
  QPointer<PanelPopoverRoute> route = openRoute(overlay.widget);
  ASSERT_TRUE(route);
  EXPECT_LT(opacityOf(route), 1.0);  // not yet faded in
  ASSERT_TRUE(QTest::qWaitFor([&] { return opacityOf(route) == 1.0; }, 2000));
  QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(250, 10));
  EXPECT_EQ(frambo::testing::await(std::move(task)), std::nullopt);
  // Still there while it fades out, then gone.
  ASSERT_TRUE(route);
  // The result arrived while the route was still visible, so callers do not wait for the fade.
  EXPECT_GT(opacityOf(route), 0.0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return route.isNull(); }, 2000));
  EXPECT_EQ(openRoute(overlay.widget), nullptr);
}

TEST(PanelPopover, PlacedBelowTheAnchorFlippedAboveAndKeptFromTheRightEdge) {
  struct Case {
    const char *name;
    Rect anchor;
    bool above;
  };
  for (const Case c : {Case{"below", Rect{20, 20, 60, 60}, false}, Case{"flipped above", Rect{20, 150, 60, 190}, true},
                       Case{"right edge", Rect{280, 20, 296, 60}, false}}) {
    SCOPED_TRACE(c.name);
    Overlay overlay;
    auto task = showPanelPopover<int>(&overlay.widget, c.anchor, twoRows(), PanelTheme::dark());
    PanelPopoverRoute *route = openRoute(overlay.widget);
    ASSERT_NE(route, nullptr);
    // The popover hangs left-aligned from the anchor's bottom left with a gap of 4, and the top
    // left is where it flips to.
    EXPECT_EQ(route->layout(), (AnchoredLayout{c.anchor.bottomLeft(), -1, 1, 4, c.anchor.topLeft()}));
    const QRect body = bodyOf(route);
    if (c.above) {
      // QRect::bottom() is the last row inside, hence the + 1. With the anchor's top at 150 the
      // body ends at 146, because below 190 + 4 there is no room in a height of 200.
      EXPECT_EQ(body.bottom() + 1, int(c.anchor.top) - 4);
    } else {
      EXPECT_EQ(body.top(), int(c.anchor.bottom) + 4);
    }
    // Left edges aligned unless that would come within 8 of the right edge.
    EXPECT_EQ(body.left(), std::min(int(c.anchor.left), 300 - body.width() - 8));
    route->close(std::nullopt);
    EXPECT_EQ(frambo::testing::await(std::move(task)), std::nullopt);
  }
}

TEST(PanelPopover, OverlayGoneCompletesWithNothing) {
  auto overlay = std::make_unique<QWidget>();
  overlay->resize(300, 200);
  auto task = showPanelPopover<int>(overlay.get(), Rect{20, 20, 60, 60}, twoRows(), PanelTheme::dark());
  // Destroying the overlay takes the route with it. The task must still complete, or whoever
  // awaits it would hang.
  overlay.reset();
  EXPECT_EQ(frambo::testing::await(std::move(task)), std::nullopt);
}

TEST(PanelPopover, PickedThenOverlayGoneStillReturnsTheValue) {
  auto overlay = std::make_unique<QWidget>();
  overlay->resize(300, 200);
  auto task = showPanelPopover<int>(overlay.get(), Rect{20, 20, 60, 60}, twoRows(), PanelTheme::dark());
  // The click settles the value at once, so destroying the overlay afterwards must not replace it
  // with an empty result.
  QTest::mouseClick(itemsOf(openRoute(*overlay))[0], Qt::LeftButton);
  overlay.reset();  // before the event loop turns
  EXPECT_EQ(frambo::testing::await(std::move(task)), std::optional<int>(1));
}

TEST(PanelPopover, ValueOfAnotherTypeCountsAsNothing) {
  Overlay overlay;
  // The rows hold ints but the caller asks for a QString. The picked 1 is not converted to "1";
  // the result is simply empty.
  auto task = showPanelPopover<QString>(&overlay.widget, Rect{20, 20, 60, 60}, twoRows(), PanelTheme::dark());
  QTest::mouseClick(itemsOf(openRoute(overlay.widget))[0], Qt::LeftButton);
  EXPECT_EQ(frambo::testing::await(std::move(task)), std::nullopt);
}

}  // namespace
