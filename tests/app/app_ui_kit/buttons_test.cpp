// Buttons: their look from the theme, the busy state of an action that hands
// back a task, the countdown fill, the pair's two layouts and the floating
// button's place.
#include "app/app_ui_kit/action_button_pair.h"
#include "app/app_ui_kit/buttons.h"
#include "app/app_ui_kit/fab.h"
#include "app/app_ui_kit/tokens.h"
#include "tests/app/app_ui_kit/render_support.h"
#include "toolkit/core/errors.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace frambo {
namespace {

using testing::countNear;
using testing::near;
using testing::pixel;
using testing::renderAt;
using testing::ThemedWindow;

// The button is 48 high, so its round ends are 24 wide. The point at x = 30 lies past the end and
// left of the label, where only the fill is seen.
TEST(PrimaryButton, FillsWithTheKitBlueAndWhiteLabelInBothBrightnesses) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    for (double dpr : {1.0, 2.0}) {
      ThemedWindow w(b);
      PrimaryButton button(QStringLiteral("Install"), [] {}, &w.window);
      button.setGeometry(0, 0, 300, 48);
      const QImage image = renderAt(&button, dpr);
      EXPECT_TRUE(near(pixel(image, 30, 24), QColor::fromRgba(AppColors::primary))) << int(b) << dpr;
      // Stadium ends: the corner is outside the shape.
      EXPECT_EQ(pixel(image, 1, 1).alpha(), 0);
      // Counts nearly white pixels where the label is. The bound grows with the square of the
      // pixel ratio, as the same text covers four times as many pixels at 2: 20 become 80.
      EXPECT_GT(countNear(image, QRectF(100, 10, 100, 28), Qt::white, 30), 20 * dpr * dpr);
    }
  }
}

TEST(PrimaryButton, WithoutActionShowsTheDisabledLook) {
  ThemedWindow w(Brightness::light);
  // An empty action is what disables the button; there is no separate call for it here.
  PrimaryButton button(QStringLiteral("Install"), {}, &w.window);
  button.setGeometry(0, 0, 300, 48);
  const QImage image = renderAt(&button, 1, Qt::white);
  const QColor onSurface = QColor::fromRgba(themeOf(&button).colorScheme.roles.onSurface);
  // The disabled fill is translucent, so it is drawn on white and compared with the same mix: the
  // text colour at 12 percent over white.
  EXPECT_TRUE(near(pixel(image, 30, 24), testing::over(withAlpha(onSurface, 0.12), Qt::white)));
}

// Holds a button's task until the test opens it (a public signal: awaiting
// QTimer::timeout, a private signal, trips UBSan inside Qt's headers).
class Gate : public QObject {
  Q_OBJECT
 public:
  // Opens on the next turn of the event loop, as a reply would arrive.
  void open() {
    QTimer::singleShot(0, this, [this] { Q_EMIT opened(); });
  }
 Q_SIGNALS:
  void opened();
};

// The arguments are copied into the coroutine, so it needs nothing of the button that started it.
// The gate and the flag are only pointed to and must outlive it. The flag is set before the throw,
// so it marks that the wait is over in both cases.
QCoro::Task<> waitFor(Gate *gate, bool fail, bool *done = nullptr) {
  co_await qCoro(gate, &Gate::opened);
  if (done) *done = true;
  if (fail) throw std::runtime_error("install failed");
}

TEST(PrimaryButton, StaysBusyUntilItsTaskEndsAndIgnoresPressesMeanwhile) {
  for (bool fail : {false, true}) {
    QStringList uncaught;
    // The handler is shared by the whole process. The previous one is kept and put back at the end
    // of each turn, because this one refers to a local list.
    auto previous = ToolkitErrors::setOnUncaught([&](const QString &e) {
      uncaught << e;
      return true;
    });
    Gate gate;
    int runs = 0;
    // The lambda has no co_await of its own: it counts the run and passes on the task that waitFor
    // made. The count therefore rises during the click, before the gate opens.
    PrimaryButton button(QStringLiteral("Go"), [&]() -> QCoro::Task<> {
      ++runs;
      return waitFor(&gate, fail);
    });
    button.resize(200, 48);
    button.click();
    EXPECT_TRUE(button.busy());
    // The task is still waiting at the gate, so this press must not start a second one.
    button.click();
    EXPECT_EQ(runs, 1);
    gate.open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button.busy(); }, 5000)) << fail;
    EXPECT_EQ(runs, 1);
    // A failed task reports its error once to the handler and still ends the busy state. Otherwise
    // one failure would leave the button dead.
    EXPECT_EQ(uncaught.size(), fail ? 1 : 0);
    if (fail) {
      EXPECT_TRUE(uncaught.value(0).contains(QStringLiteral("install failed")));
    }
    // Pressing works again after a success as well as after a failure.
    button.click();
    EXPECT_EQ(runs, 2);
    gate.open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button.busy(); }, 5000));
    ToolkitErrors::setOnUncaught(previous);
  }
}

TEST(PrimaryButton, PlainActionNeverMakesItBusy) {
  int runs = 0;
  // This action returns nothing, so there is no task to wait for and two presses in a row both
  // count.
  PrimaryButton button(QStringLiteral("Go"), [&] { ++runs; });
  button.click();
  button.click();
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(button.busy());
}

TEST(PrimaryButton, DisposedWhileBusyIsHarmless) {
  QStringList uncaught;
  auto previous = ToolkitErrors::setOnUncaught([&](const QString &e) {
    uncaught << e;
    return true;
  });
  Gate gate;
  bool done = false;
  auto *button =
      new PrimaryButton(QStringLiteral("Go"), [&]() -> QCoro::Task<> { return waitFor(&gate, false, &done); });
  button->click();
  ASSERT_TRUE(button->busy());
  // The task is suspended at this point and goes on after the button is gone. It uses only the
  // gate and the flag, which live until the end of the test.
  delete button;
  gate.open();
  // The flag shows that the task went on to its end although its button was deleted.
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
  // Gives whatever follows the task's end a few more turns of the event loop, so that an error
  // raised there would still be collected.
  QTest::qWait(10);
  EXPECT_TRUE(uncaught.isEmpty());
  ToolkitErrors::setOnUncaught(previous);
}

TEST(SecondaryButton, ProgressFillsFromTheStartEdgeClampedToTheButton) {
  for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    ThemedWindow w(Brightness::light);
    ValueNotifier<double> progress(0.5);
    SecondaryButton button(QStringLiteral("Later"), [] {}, &progress, &w.window);
    button.setLayoutDirection(direction);
    button.setGeometry(0, 0, 400, 48);
    const QImage image = renderAt(&button, 2, Qt::white);
    const QColor fill = testing::over(QColor::fromRgba(0x1F326AFB), Qt::white);
    // Half of 400 is 200, so x = 100 lies in the fill and x = 300 outside it. From right to left
    // the fill starts at the other edge and the two points change places. They lie at y = 8, above
    // the label.
    const bool rtl = direction == Qt::RightToLeft;
    EXPECT_TRUE(near(pixel(image, rtl ? 300 : 100, 8), fill)) << rtl;
    EXPECT_TRUE(near(pixel(image, rtl ? 100 : 300, 8), Qt::white)) << rtl;
    // The fill is clipped to the stadium shape.
    EXPECT_TRUE(near(pixel(image, rtl ? 399 : 0.5, 0.5), Qt::white));
    // The outline is the kit blue.
    EXPECT_TRUE(near(pixel(image, 200, 0.2), QColor::fromRgba(AppColors::primary), 60));
  }
  SecondaryButton button(QStringLiteral("Later"));
  button.resize(400, 48);
  ValueNotifier<double> progress(0.25);
  button.setProgress(&progress);
  // A quarter of 400 is 100. The loop below goes outside 0 to 1: -0.5 gives no fill and 1.5 gives
  // the full 400, never more than the button.
  EXPECT_DOUBLE_EQ(button.fillWidth(), 100);
  for (auto [value, width] : {std::pair{-0.5, 0.0}, {1.5, 400.0}, {1.0, 400.0}}) {
    progress.setValue(value);
    EXPECT_DOUBLE_EQ(button.fillWidth(), width) << value;
  }
}

// A stand-alone child for the layout calculation: its natural width and a height that stays the
// same at any width.
ActionButtonPair::ChildSize child(double natural, double height = 48) {
  return {natural, [height](double) { return height; }};
}

TEST(ActionButtonPair, SideBySideOrStacked) {
  // width 412: half (412 - 12) / 2 = 200
  struct Case {
    double primary, secondary, width;
    bool stacked;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Half a pixel over is allowed: with halves of 200, a width of 200.5 still fits and 200.6 does
  // not. Without a width limit the halves come from the sum: 120 and 121 give 120.5 each and fit,
  // while 120 and 121.5 give 120.75, and 121.5 is more than half a pixel too wide. A width of 0
  // leaves no room, so it stacks.
  for (const Case &c : {Case{150, 180, 412, false}, Case{200.5, 100, 412, false}, Case{200.6, 100, 412, true},
                        Case{100, 201, 412, true}, Case{120, 121, inf, false}, Case{120, 121.5, inf, true},
                        Case{50, 50, 0, true}}) {
    const auto l = ActionButtonPair::layoutFor(child(c.primary), child(c.secondary), c.width, Qt::LeftToRight);
    EXPECT_EQ(l.stacked, c.stacked) << c.primary << " " << c.secondary << " " << c.width;
    // With no limit given, the pair takes both natural widths and the gap of 12, also when it is
    // stacked.
    if (std::isinf(c.width)) {
      EXPECT_DOUBLE_EQ(l.width, c.primary + c.secondary + 12);
    }
  }
}

TEST(ActionButtonPair, PlacesSecondaryAtTheStartAndCentresTheShorter) {
  const auto ltr = ActionButtonPair::layoutFor(child(100, 48), child(100, 60), 412, Qt::LeftToRight);
  EXPECT_EQ(ltr.secondaryAt, QPointF(0, 0));
  // The primary starts after the half of 200 and the gap of 12. It is 48 high in a row of 60, so
  // (60 - 48) / 2 = 6 above it.
  EXPECT_EQ(ltr.primaryAt, QPointF(212, 6));
  EXPECT_EQ(ltr.height, 60);
  EXPECT_EQ(ltr.childWidth, 200);
  const auto rtl = ActionButtonPair::layoutFor(child(100, 48), child(100, 60), 412, Qt::RightToLeft);
  EXPECT_EQ(rtl.primaryAt, QPointF(0, 6));
  EXPECT_EQ(rtl.secondaryAt, QPointF(212, 0));
  // 300 does not fit into a half of 200, so the pair stacks. The primary is on top, the secondary
  // starts at 48 + 12 = 60, and both get the full 412.
  const auto stacked = ActionButtonPair::layoutFor(child(300, 48), child(100, 50), 412, Qt::LeftToRight);
  EXPECT_EQ(stacked.primaryAt, QPointF(0, 0));
  EXPECT_EQ(stacked.secondaryAt, QPointF(0, 60));
  EXPECT_EQ(stacked.height, 48 + 12 + 50);
  EXPECT_EQ(stacked.childWidth, 412);
}

TEST(ActionButtonPair, WidgetFollowsItsWidthAndDirection) {
  ThemedWindow w;
  auto *primary = new PrimaryButton(QStringLiteral("Install"), [] {});
  auto *secondary = new SecondaryButton(QStringLiteral("Later"), [] {});
  ActionButtonPair pair(primary, secondary, &w.window);
  pair.show();
  pair.setGeometry(0, 0, 412, pair.heightForWidth(412));
  EXPECT_EQ(pair.height(), 48);
  EXPECT_EQ(secondary->geometry(), QRect(0, 0, 200, 48));
  EXPECT_EQ(primary->geometry(), QRect(212, 0, 200, 48));
  // Changing the direction alone moves the buttons; the pair is not given a new geometry in
  // between.
  pair.setLayoutDirection(Qt::RightToLeft);
  EXPECT_EQ(primary->geometry(), QRect(0, 0, 200, 48));
  // Too narrow for the labels: stacked, primary on top.
  pair.setGeometry(0, 0, 100, pair.heightForWidth(100));
  EXPECT_EQ(pair.height(), 48 + 12 + 48);
  EXPECT_EQ(primary->geometry(), QRect(0, 0, 100, 48));
  EXPECT_EQ(secondary->geometry(), QRect(0, 60, 100, 48));
}

TEST(PrimaryFab, PlacementAtTheBottomEndCorner) {
  const QSizeF page(800, 600), fab(56, 56);
  // The third value is where the content ends and the fourth an inset at the bottom. With content
  // down to 560 the button ends 16 above that, at 544, so its top is 488. With an inset of 30 the
  // gap to the page's edge is 30, the larger of 30 and 16, not their sum.
  EXPECT_EQ(SymmetricEndFloatFabLocation::getOffset({page, fab, 600, 0}), QPointF(800 - 16 - 56, 600 - 16 - 56));
  EXPECT_EQ(SymmetricEndFloatFabLocation::getOffset({page, fab, 560, 0}), QPointF(728, 600 - 56 - 56));
  EXPECT_EQ(SymmetricEndFloatFabLocation::getOffset({page, fab, 600, 30}), QPointF(728, 600 - 30 - 56));
  EXPECT_EQ(SymmetricEndFloatFabLocation::toString(), QStringLiteral("FloatingActionButtonLocation.symmetricEndFloat"));

  QWidget host;
  host.resize(500, 400);
  host.show();
  auto *button = new PrimaryFab([] {}, QStringLiteral("Share"), QStringLiteral("share"));
  SymmetricEndFloatFabLocation::attach(button, &host);
  EXPECT_EQ(button->geometry(), QRect(500 - 16 - 56, 400 - 16 - 56, 56, 56));
  // The button keeps its place in the corner when the host is resized, without a second attach.
  host.resize(300, 200);
  EXPECT_EQ(button->pos(), QPoint(300 - 16 - 56, 200 - 16 - 56));
}

TEST(PrimaryFab, BodyFillsTheRegularSizeWithItsShadowOutside) {
  ThemedWindow w(Brightness::light, QSize(200, 200));
  auto *fab = new PrimaryFab([] {}, QStringLiteral("Share"), QStringLiteral("share"), false, {}, &w.window);
  fab->move(60, 60);
  fab->show();
  ASSERT_EQ(fab->size(), QSize(56, 56));
  const QColor blue = QColor::fromRgba(AppColors::primary);
  // Drawn alone, at two pixels per unit: 0.25 is then the middle of the outermost pixel. A body
  // made smaller to leave room for the shadow would fail at all four points.
  const QImage own = renderAt(fab, 2);
  // The blue reaches every edge's middle: the body is the full 56 x 56.
  for (const QPointF at : {QPointF(28, 0.25), QPointF(0.25, 28), QPointF(55.75, 28), QPointF(28, 55.75)})
    EXPECT_TRUE(near(pixel(own, at.x(), at.y()), blue, 8)) << at.x() << "," << at.y();
  // Around it, on the page, the shadow darkens what lies below the button.
  const QColor paper(Qt::white);
  const QImage page = renderAt(&w.window, 1, paper);
  EXPECT_TRUE(near(pixel(page, 88, 88), blue, 8));
  // Three pixels below the button's lower edge the paper must be clearly darker, and 40 pixels
  // below it must be plain again, so the shadow has an end.
  EXPECT_LT(pixel(page, 88, 60 + 56 + 3).lightness(), paper.lightness() - 8);
  EXPECT_TRUE(near(pixel(page, 88, 60 + 56 + 40), paper, 2));
  // The shadow follows the button, and goes when it is hidden.
  fab->move(20, 20);
  const QImage moved = renderAt(&w.window, 1, paper);
  EXPECT_LT(pixel(moved, 48, 20 + 56 + 3).lightness(), paper.lightness() - 8);
  // The place where the shadow was before the move. It must be paper again, or the shadow has been
  // left behind.
  EXPECT_TRUE(near(pixel(moved, 88, 60 + 56 + 3), paper, 2));
  fab->hide();
  EXPECT_TRUE(near(pixel(renderAt(&w.window, 1, paper), 48, 20 + 56 + 3), paper, 2));
}

TEST(PrimaryFab, BusyShowsTheSpinnerAndIgnoresPresses) {
  ThemedWindow w(Brightness::dark);
  int presses = 0;
  PrimaryFab fab([&] { ++presses; }, QStringLiteral("Share"), QStringLiteral("share"), false,
                 QStringLiteral("app_log_share_fab"), &w.window);
  fab.click();
  EXPECT_EQ(presses, 1);
  const QImage idle = renderAt(&fab, 2);
  EXPECT_TRUE(near(pixel(idle, 10, 28), QColor::fromRgba(AppColors::primary)));
  fab.setBusy(true);
  // The press is ignored although the action is still set, so the count stays at 1.
  fab.click();
  EXPECT_EQ(presses, 1);
  const QImage busy = renderAt(&fab, 2);
  EXPECT_NE(idle, busy);
  // The spinner ring passes through the top of its 24-pixel box.
  const QPointF centre = QRectF(fab.rect()).center();
  // The box is 24 high and centred, so its top is 12 above the centre. A small strip of 4 by 3
  // there has to hold some nearly white pixels of the ring.
  EXPECT_GT(countNear(busy, QRectF(centre.x() - 2, centre.y() - 12, 4, 3), Qt::white, 60), 0);
  EXPECT_EQ(fab.heroTag(), QStringLiteral("app_log_share_fab"));
}

}  // namespace
}  // namespace frambo

#include "buttons_test.moc"
