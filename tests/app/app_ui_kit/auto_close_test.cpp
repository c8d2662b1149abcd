// The information sheet that closes by itself: when the countdown runs,
// stands, or gives up.
#include "app/app_ui_kit/auto_close.h"
#include "app/app_ui_kit/buttons.h"
#include "app/app_ui_kit/sheets.h"
#include "tests/app/app_ui_kit/render_support.h"
#include "tests/support/await.h"
#include "toolkit/nav/accessibility.h"
#include "toolkit/nav/app_lifecycle.h"
#include "toolkit/nav/navigator.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using namespace std::chrono_literals;
using testing::ThemedWindow;

// Opens an information sheet in its own window and keeps the parts the tests look at. The window
// is declared before the task because the task's initializer uses it; this order also makes the
// task go before the window at the end.
struct InfoSheet {
  ThemedWindow w{Brightness::light, QSize(800, 600)};
  QCoro::Task<void> task;
  Route *route = nullptr;
  AutoCloseScope *scope = nullptr;
  SecondaryButton *button = nullptr;

  // The call shows the sheet at once and hands back a task that ends when it closes. The body can
  // therefore find the route and its children without running the event loop.
  explicit InfoSheet(std::optional<std::chrono::milliseconds> autoClose)
      : task(showInfoBottomSheet(&w.window, QStringLiteral("OK"), QStringLiteral("You are up to date"),
                                 {.autoClose = autoClose})) {
    route = Navigator::rootOf(&w.window)->top();
    scope = route->findChild<AutoCloseScope *>();
    button = route->findChild<SecondaryButton *>(QStringLiteral("sheetSecondary"));
  }
  bool open() const { return !Navigator::rootOf(&w.window)->routes().isEmpty(); }
  // Gives false after ten seconds, so a sheet that stays open fails the test instead of blocking
  // it.
  bool waitClosed() {
    return QTest::qWaitFor([this] { return !open(); }, 10000);
  }
  // A point 20 pixels above the button's top edge, at half its width. It lies on the sheet but not
  // on the button, so a press there does not use the button to close the sheet.
  QPoint middle() const { return button->mapTo(&w.window, QPoint(button->width() / 2, -20)); }
};

// The lifecycle state is shared by the whole process, so it is put to resumed before and after
// each test. Declared first in a test, it is destroyed last, after the sheet.
struct Foreground {
  Foreground() { AppLifecycle::instance().setState(LifecycleState::resumed); }
  ~Foreground() { AppLifecycle::instance().setState(LifecycleState::resumed); }
};

TEST(AutoClose, StartsAfterTheOpeningAndClosesWithTheFillShrinking) {
  Foreground fg;
  InfoSheet sheet(1500ms);
  ASSERT_NE(sheet.scope, nullptr);
  // No countdown gives -1, so the final check also fails if the completion signal never came.
  double atClose = -1;
  QObject::connect(sheet.route->completion().get(), &Completion::done, [&] { atClose = sheet.scope->countdown(); });
  EXPECT_FALSE(sheet.route->hasOpened());
  EXPECT_FALSE(sheet.scope->isStarted());  // waits for the opening transition
  EXPECT_EQ(AutoCloseScope::progressOf(sheet.button), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.scope->isStarted(); }, 5000));
  EXPECT_TRUE(sheet.route->hasOpened());
  ValueNotifier<double> *progress = AutoCloseScope::progressOf(sheet.button);
  ASSERT_NE(progress, nullptr);
  // Some time passes between the start and this reading, so the fill may already be a little below
  // full. The bound of 0.8 leaves 300 of the 1500 milliseconds for that.
  const double startWidth = sheet.button->fillWidth();
  EXPECT_GT(startWidth, 0.8 * sheet.button->width());
  ASSERT_TRUE(QTest::qWaitFor([&] { return progress->value() < 0.5; }, 5000));
  EXPECT_LT(sheet.button->fillWidth(), startWidth);
  EXPECT_TRUE(sheet.waitClosed());
  EXPECT_EQ(atClose, 0.0);  // closed by the countdown's end, not before
  frambo::testing::await(std::move(sheet.task));
}

TEST(AutoClose, InteractionStopsTheCountdownForGood) {
  Foreground fg;
  enum class Way { press, wheel, hover };
  for (const Way way : {Way::press, Way::wheel, Way::hover}) {
    SCOPED_TRACE(int(way));
    InfoSheet sheet(1000ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.scope->isStarted(); }, 5000));
    QWindow *win = sheet.w.window.windowHandle();
    switch (way) {
      case Way::press:
        QTest::mouseClick(win, Qt::LeftButton, {}, sheet.middle());
        break;
      case Way::wheel: {
        // One notch of a wheel is 120. The event goes straight to the scope, while the press and
        // the moves go through the window.
        QWheelEvent wheel(QPointF(sheet.middle()), QPointF(sheet.w.window.mapToGlobal(sheet.middle())), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(sheet.scope, &wheel);
        break;
      }
      case Way::hover:
        // Two different positions, so at least one of them is a real move wherever the pointer was
        // before.
        QTest::mouseMove(win, sheet.middle());
        QTest::mouseMove(win, sheet.middle() + QPoint(5, 0));
        break;
    }
    EXPECT_TRUE(sheet.scope->isCancelled());
    EXPECT_FALSE(sheet.scope->isRunning());
    EXPECT_EQ(AutoCloseScope::progressOf(sheet.button), nullptr);
    EXPECT_EQ(sheet.button->fillWidth(), 0);
    // The countdown was 1000 milliseconds, so one that had only been paused or restarted would
    // have closed the sheet by now.
    QTest::qWait(1300);  // past the countdown's end
    EXPECT_TRUE(sheet.open());
    // Nothing closes this sheet by itself any more. Without the pop the await below would have
    // nothing to wait for.
    sheet.route->pop();
    frambo::testing::await(std::move(sheet.task));
  }
}

TEST(AutoClose, AScreenReaderOrDisabledAnimationsMeanNoCountdown) {
  Foreground fg;
  for (const bool reader : {true, false}) {
    // One turn has only the screen reader on, the other only the animations off, so each is shown
    // to be enough alone.
    AccessibilityFeatures::setAccessibleNavigation(reader);
    AccessibilityFeatures::setDisableAnimations(!reader);
    InfoSheet sheet(100ms);
    EXPECT_TRUE(sheet.scope->isCancelled());
    EXPECT_FALSE(sheet.scope->isStarted());
    EXPECT_EQ(sheet.button->fillWidth(), 0);
    // The overrides are removed before the wait: the sheet stays open because the countdown was
    // given up, not because the setting still holds. Removing them also keeps them out of later
    // tests.
    AccessibilityFeatures::setAccessibleNavigation(std::nullopt);
    AccessibilityFeatures::setDisableAnimations(std::nullopt);
    QTest::qWait(300);
    EXPECT_TRUE(sheet.open());
    sheet.route->pop();
    frambo::testing::await(std::move(sheet.task));
  }
}

TEST(AutoClose, TheBackgroundPausesItAndTheForegroundRunsTheRest) {
  Foreground fg;
  InfoSheet sheet(2000ms);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.scope->isStarted(); }, 5000));
  // Lets the countdown get clearly below 1 first, so that a restart from full would differ from a
  // continuation.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.scope->countdown() < 0.8; }, 5000));
  AppLifecycle::instance().setState(LifecycleState::inactive);
  EXPECT_FALSE(sheet.scope->isRunning());
  const double stood = sheet.scope->countdown();
  QTest::qWait(300);
  EXPECT_EQ(sheet.scope->countdown(), stood);
  EXPECT_NE(AutoCloseScope::progressOf(sheet.button), nullptr);  // still drawn, standing
  AppLifecycle::instance().setState(LifecycleState::resumed);
  EXPECT_TRUE(sheet.scope->isRunning());
  // At most the value it stood at: the rest runs on and the countdown does not go back to 1.
  EXPECT_LE(sheet.scope->countdown(), stood);
  EXPECT_TRUE(sheet.waitClosed());
  frambo::testing::await(std::move(sheet.task));
}

TEST(AutoClose, OpenedInTheBackgroundItStandsFullUntilTheForeground) {
  Foreground fg;
  // Has to follow the Foreground object, which sets the state to resumed, and come before the
  // sheet is opened.
  AppLifecycle::instance().setState(LifecycleState::hidden);
  InfoSheet sheet(300ms);
  // Started and running are separate: after the opening the countdown exists and the button shows
  // it, but it does not move until the app is resumed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.scope->isStarted(); }, 5000));
  EXPECT_FALSE(sheet.scope->isRunning());
  EXPECT_EQ(sheet.scope->countdown(), 1.0);
  EXPECT_EQ(sheet.button->fillWidth(), sheet.button->width());
  AppLifecycle::instance().setState(LifecycleState::resumed);
  EXPECT_TRUE(sheet.waitClosed());
  frambo::testing::await(std::move(sheet.task));
}

TEST(AutoClose, CloseRunsOnceAndNothingIsPublishedOutsideOrWithoutAutoClose) {
  Foreground fg;
  QWidget window;
  window.show();
  int closes = 0;
  // A scope without a sheet around it, with a counter as its close action, so that a second call
  // can be counted.
  auto *scope = new AutoCloseScope(50ms, [&] { ++closes; }, true, true, new QWidget, &window);
  scope->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return scope->isClosed(); }, 5000));
  // Twice the length of the countdown, enough for a repeated close to show.
  QTest::qWait(100);
  EXPECT_EQ(closes, 1);
  // The window is the scope's parent, not something inside it, so the lookup finds no countdown
  // there.
  EXPECT_EQ(AutoCloseScope::progressOf(&window), nullptr);

  InfoSheet plain(std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return plain.route->hasOpened(); }, 5000));
  // The scope is there even without a time to close, but it does not start once the sheet has
  // opened.
  EXPECT_FALSE(plain.scope->isStarted());
  EXPECT_EQ(plain.button->fillWidth(), 0);
  plain.route->pop();
  frambo::testing::await(std::move(plain.task));
}

}  // namespace
}  // namespace frambo
