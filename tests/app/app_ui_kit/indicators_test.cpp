// The toast's life and layout, and the indicators' rings.
#include "app/app_ui_kit/attention_ping_icon.h"
#include "app/app_ui_kit/pulsing_dot.h"
#include "app/app_ui_kit/toast.h"
#include "app/app_ui_kit/tokens.h"
#include "tests/app/app_ui_kit/render_support.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/nav/route.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::near;
using testing::pixel;
using testing::renderAt;
using testing::ThemedWindow;

// Holds the variable for one scope and removes it at the end, so tests that run later in the same
// process don't inherit the setting. Widgets declared after it in the scope are destroyed before
// the variable goes.
struct ReduceMotion {
  explicit ReduceMotion(bool on) { qputenv("FRAMBO_REDUCE_MOTION", on ? "1" : "0"); }
  ~ReduceMotion() { qunsetenv("FRAMBO_REDUCE_MOTION"); }
};

// A null context is allowed: the call returns without a toast and the list of shown toasts is
// empty.
TEST(Toast, WithoutContextNothingHappens) {
  showAppToast(nullptr, QStringLiteral("Copied"));
  EXPECT_TRUE(AppToast::shownIn(nullptr).isEmpty());
}

// Follows one toast from creation to deletion by polling. The 5000 and 8000 are upper limits for
// slow machines, not expected durations. The toast removes itself at the end, so it is held in a
// QPointer, which turns null when the object is deleted.
TEST(Toast, FadesInStaysTwoSecondsAndGoes) {
  ThemedWindow w(Brightness::dark, QSize(400, 300));
  showAppToast(&w.window, QStringLiteral("Copied to the clipboard"));
  ASSERT_EQ(AppToast::shownIn(&w.window).size(), 1);
  QPointer<AppToast> toast = AppToast::shownIn(&w.window).first();
  EXPECT_EQ(toast->opacity(), 0);
  EXPECT_EQ(toast->displayTimer()->interval(), 2000);
  // The timer already runs while the opacity is still 0, so the two seconds include the fade-in.
  EXPECT_TRUE(toast->displayTimer()->isActive());
  // The toast is as large as the window, so without this attribute it would take the clicks meant
  // for the page below it.
  EXPECT_TRUE(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(QTest::qWaitFor([&] { return toast->opacity() == 1; }, 5000));
  // Layout: centred, the pill's bottom 32 pixels above the window's.
  EXPECT_EQ(toast->geometry(), w.window.rect());
  // Half of the 400 pixel width. QRect::center() rounds to whole pixels, hence the tolerance of
  // one.
  EXPECT_NEAR(toast->pill()->geometry().center().x(), 200, 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return toast.isNull(); }, 8000));
}

// An opaque full-window page on the window's real navigator.
Route *pushOpaquePage(QWidget *window, QColor colour) {
  auto *route = new Route(RouteSettings{});
  auto *page = new QWidget;
  // A plain QWidget doesn't fill its background by default. Filling it with the palette's colour
  // makes the page opaque, so a pixel read through the pill has one known colour beneath it.
  page->setAutoFillBackground(true);
  QPalette palette = page->palette();
  palette.setColor(QPalette::Window, colour);
  page->setPalette(palette);
  auto *layout = new QVBoxLayout(route);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  Navigator::rootOf(window)->push(route);
  return route;
}

// Stacking is checked by colour: the same point must show the primary colour at 85 % over red, and
// after the second push over green. The change from red to green also proves that the new page
// really lies under the pill.
TEST(Toast, ShowsAbovePagesOpenBeforeItAndPushedAfterIt) {
  ThemedWindow w(Brightness::light, QSize(400, 300));
  pushOpaquePage(&w.window, Qt::red);
  showAppToast(&w.window, QStringLiteral("Log cleared"));
  QPointer<AppToast> toast = AppToast::shownIn(&w.window).value(0);
  ASSERT_TRUE(toast);
  ASSERT_TRUE(QTest::qWaitFor([&] { return toast->opacity() == 1; }, 5000));
  // The navigator restacks its routes after a new child joins the window.
  QTest::qWait(50);
  // Inside the pill, left of its text.
  const QPoint centre(toast->pill()->geometry().left() + 14, toast->pill()->geometry().center().y() - 2);
  const QColor primary = AppColors::primaryOf(&w.window);
  EXPECT_TRUE(near(w.window.grab().toImage().pixelColor(centre), testing::over(withAlpha(primary, 0.85), Qt::red), 8));
  pushOpaquePage(&w.window, Qt::green);
  QTest::qWait(50);
  EXPECT_TRUE(near(w.window.grab().toImage().pixelColor(centre), testing::over(withAlpha(primary, 0.85), Qt::green), 8));
  // Qt paints siblings in the order of the parent's child list, so the last child is the topmost
  // one.
  EXPECT_EQ(w.window.children().last(), toast.data());
}

TEST(Toast, PillLooksKitBlueWithWhiteText) {
  ThemedWindow w(Brightness::light, QSize(400, 300));
  // Built directly, the toast belongs to the test. When it ends it only calls the callback, which
  // has nothing to do here.
  AppToast toast(&w.window, QStringLiteral("Saved"), [] {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return toast.opacity() == 1; }, 5000));
  QWidget *pill = toast.pill();
  const QImage image = renderAt(&w.window, 2, Qt::white);
  const QPoint o = pill->pos();
  // Inside the body, left of the text: the kit blue at 85 % over the page.
  const QColor fill = testing::over(withAlpha(QColor::fromRgba(AppColors::primary), 0.85), QColor::fromRgba(0xFFF1F1F3));
  EXPECT_TRUE(near(pixel(image, o.x() + 12, o.y() + pill->height() / 2.0 - 2), fill, 12));
  EXPECT_GT(testing::countNear(image, QRectF(o.x() + 20, o.y() + 8, pill->width() - 40, pill->height() - 16), Qt::white, 20),
            10);
  // Bottom of the visual pill: 32 above the window bottom (6 px shadow margin).
  EXPECT_NEAR(w.window.height() - (pill->geometry().bottom() + 1 - 6 - 2), 32, 1.5);
  // Wide text wraps within 24 pixels of each side.
  AppToast wide(&w.window, QStringLiteral("word ").repeated(40), [] {});
  const QRect g = wide.pill()->geometry();
  // The geometry includes the 6 pixel shadow margin, which is taken off first: the visible pill
  // must lie between 24 and 376 in the 400 pixel window, give or take one.
  EXPECT_GE(g.left() + 6, 24 - 1);
  EXPECT_LE(g.right() - 6, 400 - 24 + 1);
  EXPECT_GE(g.height() - pill->height(), 2 * 15);  // at least two more lines of 15
}

TEST(Toast, PressAnywhereHidesItAndStillReachesTheViewBelow) {
  ThemedWindow w(Brightness::light, QSize(400, 300));
  int clicks = 0;
  // Created before the toast, so the toast is stacked above it and really lies between the mouse
  // and the button.
  QPushButton button(QStringLiteral("Below"), &w.window);
  button.setGeometry(0, 200, 400, 100);  // under the toast
  button.show();
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  int done = 0;
  auto *toast = new AppToast(&w.window, QStringLiteral("Copied"), [&] { ++done; });
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return toast->opacity() == 1; }, 5000));
  const QPoint at = toast->pill()->geometry().center();
  // Guards the test itself: if the pill's centre were not over the button, the click counts below
  // would say nothing about clicks passing through.
  ASSERT_TRUE(button.geometry().contains(at));
  // The click goes to the native window and not to a widget, so that Qt looks up the receiver
  // itself. Sent straight to the button it would arrive whatever the toast does.
  QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, at);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(toast->hiding());
  EXPECT_FALSE(toast->displayTimer()->isActive());
  // A second click during the fade-out does not end it twice.
  QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, at);
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return done > 0; }, 5000));
  // Waits on after the first callback, so that a second one would have time to arrive and be
  // counted.
  QTest::qWait(300);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(toast->opacity(), 0);
  delete toast;
}

TEST(Toast, TwoToastsStackNewestOnTopAndEndOnTheirOwn) {
  ThemedWindow w(Brightness::light, QSize(400, 300));
  showAppToast(&w.window, QStringLiteral("First"));
  QPointer<AppToast> first = AppToast::shownIn(&w.window).value(0);
  QTest::qWait(300);
  showAppToast(&w.window, QStringLiteral("Second"));
  const auto shown = AppToast::shownIn(&w.window);
  ASSERT_EQ(shown.size(), 2);
  // The list runs from oldest to newest, so index 1 is the toast added last.
  QPointer<AppToast> second = shown[1];
  // Same place: one line each, so the same bottom and the same centre line.
  EXPECT_EQ(first->pill()->geometry().bottom(), second->pill()->geometry().bottom());
  EXPECT_NEAR(first->pill()->geometry().center().x(), second->pill()->geometry().center().x(), 1);
  // Newest on top: the window's last child is the second toast.
  EXPECT_EQ(w.window.children().last(), second.data());
  // Ending one toast must leave the other alone: the first is deleted early while the second is
  // still there and hasn't begun to hide.
  first->hideToast();
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
  EXPECT_FALSE(second.isNull());
  EXPECT_FALSE(second->hiding());
}

// The phase runs from 0 to 1 over the first 0.55 of the cycle and then stays at 1 for the rest of
// it.
TEST(Rings, PhaseAndSizesAtAFewValues) {
  EXPECT_DOUBLE_EQ(ringPhase(0), 0);
  EXPECT_DOUBLE_EQ(ringPhase(0.55), 1);
  EXPECT_DOUBLE_EQ(ringPhase(0.9), 1);
  // Ease-out: more than half of the growth in the first half of the time.
  EXPECT_GT(ringPhase(0.275), 0.5);
  // 0.275 is half of 0.55, where linear growth would give exactly 0.5. The upper bound keeps the
  // curve from jumping almost to its end at once.
  EXPECT_LT(ringPhase(0.275), 0.8);
  EXPECT_LT(ringPhase(0.1), ringPhase(0.2));

  PulsingDot dot;
  AttentionPingIcon icon;
  const RingState d0 = dot.ringAt(0);
  EXPECT_TRUE(d0.visible);
  EXPECT_DOUBLE_EQ(d0.diameter, 8);
  EXPECT_DOUBLE_EQ(d0.opacity, 0.35);
  // Diameter and opacity are both linear in the eased phase t. At t = 0.5 the dot's ring would be
  // 8 + 12 * 0.5 = 14 wide at opacity 0.175, and the icon's 34 wide at 0.15.
  const double t = ringPhase(0.3);
  EXPECT_DOUBLE_EQ(dot.ringAt(0.3).diameter, 8 + 12 * t);
  EXPECT_DOUBLE_EQ(dot.ringAt(0.3).opacity, (1 - t) * 0.35);
  EXPECT_DOUBLE_EQ(icon.ringAt(0.3).diameter, 24 + 20 * t);
  EXPECT_DOUBLE_EQ(icon.ringAt(0.3).opacity, (1 - t) * 0.3);
  EXPECT_DOUBLE_EQ(icon.ringAt(0).diameter, 24);
  // The end of the growth, 0.55 itself, already counts as hidden. The ring stays away until the
  // cycle starts again.
  for (double v : {0.55, 0.7, 0.99}) {
    EXPECT_FALSE(dot.ringAt(v).visible) << v;
    EXPECT_FALSE(icon.ringAt(v).visible) << v;
  }
}

// A widget can't paint outside its own rectangle, so the ring is drawn by a separate layer and the
// dot keeps its 8 x 8 size, which leaves the layout around it unchanged.
TEST(Rings, RingLiesOutsideTheBoxWithoutEnlargingIt) {
  ThemedWindow w(Brightness::light, QSize(200, 200));
  auto *dot = new PulsingDot(QColor(Qt::red), true, 8, &w.window);
  dot->move(96, 96);
  dot->show();
  dot->freezeAt(0.2);
  EXPECT_EQ(dot->size(), QSize(8, 8));
  ASSERT_NE(dot->ringLayer(), nullptr);
  // The dot's centre is at 96 + 4 = 100. A full-grown ring is 8 + 12 = 20 wide, so the layer must
  // cover 90 to 110 both ways or the ring would be clipped.
  EXPECT_TRUE(dot->ringLayer()->geometry().contains(QRect(90, 90, 20, 20)));
  const RingState ring = dot->ring();
  ASSERT_TRUE(ring.visible);
  // A radius above 7 makes sure that the point sampled 6 pixels above the centre is inside the
  // ring, while the box reaches only 4 pixels up.
  EXPECT_GT(ring.diameter, 14);
  const QImage image = renderAt(&w.window, 2, Qt::white);
  EXPECT_TRUE(near(pixel(image, 100, 100), Qt::red, 10));
  // Outside the 8 x 8 box but inside the ring: red at the ring's opacity.
  const QColor ringPixel = pixel(image, 100, 100 - 6);
  EXPECT_TRUE(near(ringPixel, testing::over(withAlpha(Qt::red, ring.opacity), Qt::white), 12));
  // 0.6 lies past 0.55, so the ring is gone and the same point shows the plain background.
  dot->freezeAt(0.6);
  const QImage still = renderAt(&w.window, 2, Qt::white);
  EXPECT_TRUE(near(pixel(still, 100, 100 - 6), Qt::white, 2));
}

TEST(Rings, StillWhenMotionIsReducedOrAnimationIsOff) {
  ThemedWindow w;
  {
    // The inner block limits the reduced motion to these two widgets. If it lasted longer, the
    // moving dot further down would stand still too.
    ReduceMotion reduce(true);
    PulsingDot dot(std::nullopt, true, 8, &w.window);
    AttentionPingIcon icon(QStringLiteral("screenshot_monitor_outlined"), &w.window);
    dot.show();
    icon.show();
    EXPECT_FALSE(dot.animating());
    EXPECT_FALSE(icon.animating());
    EXPECT_FALSE(dot.ring().visible);
    EXPECT_FALSE(icon.ring().visible);
  }
  // The second argument switches the animation off for this dot alone, with motion allowed in
  // general.
  PulsingDot still(std::nullopt, false, 8, &w.window);
  still.show();
  EXPECT_FALSE(still.animating());
  PulsingDot moving(std::nullopt, true, 8, &w.window);
  moving.show();
  EXPECT_TRUE(moving.animating());
  moving.setAnimate(false);
  EXPECT_FALSE(moving.animating());
  // Without a colour the dot takes the kit blue; the icon is the danger red.
  const QImage image = renderAt(&still, 2);
  EXPECT_TRUE(near(pixel(image, 4, 4), QColor::fromRgba(AppColors::primary), 4));
  AttentionPingIcon icon(QStringLiteral("screenshot_monitor_outlined"), &w.window);
  EXPECT_EQ(icon.size(), QSize(24, 24));
  // The glyph's shape isn't tied to fixed points, so the test counts reddish pixels over the whole
  // icon instead of reading one.
  EXPECT_GT(testing::countNear(renderAt(&icon, 2), QRectF(0, 0, 24, 24), QColor::fromRgba(AppColors::danger), 30), 20);
}

}  // namespace
}  // namespace frambo
