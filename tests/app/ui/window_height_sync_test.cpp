/*
 * Drives the registry that fits the window's height to its pages: a page reports its content and
 * viewport heights under a key, and a sync turns the tallest report into one resize of the fake
 * window manager. While the window is hidden, a sync leaves a bounded chain of retries behind
 * instead of resizing. The registry and its reports are shared by the whole process, so the
 * fixture resets them before and after each test. Most tests report by hand; the last one lets a
 * real scroll page do it.
 */
#include "app/ui/window_height_sync.h"

#include "tests/support/await.h"
#include "tests/support/fake_plugins.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/plugin_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::await;
using testing::FakeWindowManager;

class WindowHeightSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowHeightRegistry::resetForTests();
    window = std::make_shared<FakeWindowManager>();
    window->visible = true;
    PluginRegistry::set<WindowManager>(window);
    // The hook captures the fixture, so TearDown must put the previous one back before the fixture
    // is destroyed.
    previousHook = setDebugPrintHook([this](const QString &line) { lines << line; });
  }
  void TearDown() override {
    setDebugPrintHook(previousHook);
    PluginRegistry::clear();
    WindowHeightRegistry::resetForTests();
  }
  // Runs the event loop until the condition holds or the time is up. Running out of time is no
  // failure here, so callers check the outcome themselves afterwards.
  void waitUntil(const std::function<bool()> &done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  std::shared_ptr<FakeWindowManager> window;
  DebugPrintHook previousHook;
  QStringList lines;
  QWidget page;  // stands for the reporting tab page
  // Only its address is used, as the key of the reports; the value is never read.
  int pageKey = 0;
};

TEST_F(WindowHeightSyncTest, ResizesToTheTallestPageWithinTheDisplaysLimits) {
  // The target is window + content - viewport, then clamped. Row two: 560 + 504 - 500 = 564. Row
  // three: 560 + 1000 = 1560, cut to 1080 - 60 = 1020. Row five: 560 - 400 = 160, raised to 480.
  // In the last row 1118 is cut to 1020, only 2 px from 1018, so the dead band is applied after
  // the clamp.
  struct Case {
    double display;
    int window;
    double content;
    double viewport;
    int expected;  // window height afterwards
  } cases[] = {
      {1080, 560, 503, 500, 560},   // 3 px: inside the dead band
      {1080, 560, 504, 500, 564},   // 4 px: grows
      {1080, 560, 1500, 500, 1020}, // display 1080 - 60
      {2000, 560, 3000, 500, 1400}, // never past 1400
      {1080, 560, 100, 500, 480},   // shrinks, never below 480
      {500, 480, 900, 440, 480},    // 500 high: 480 at both ends
      {400, 480, 900, 440, 400},    // a display below 480 bounds the window
      {1080, 1018, 1100, 1000, 1018}, // clamped to 1020: change under 4 px
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.display);
    SCOPED_TRACE(c.content);
    WindowHeightRegistry::resetForTests();
    window->display = c.display;
    window->windowSize = QSize(480, c.window);
    WindowHeightRegistry::report(&pageKey, c.content, c.viewport);
    await(WindowHeightRegistry::sync(&page));
    EXPECT_EQ(window->windowSize, QSize(480, c.expected));
    EXPECT_FALSE(WindowHeightRegistry::syncing());
  }
}

// A page measured in the 480-high settings window must not shrink the
// full-screen overlay that took the window over before the sync ran.
TEST_F(WindowHeightSyncTest, MeasurementForAnotherWindowHeightIsNotApplied) {
  window->display = 800;
  window->windowSize = QSize(1200, 800);
  // The fourth argument is the window height the page was measured at. Here it is 480 while the
  // window is 800 high, so the report is ignored; applied, its 12 px of spare room would shrink
  // the overlay.
  WindowHeightRegistry::report(&pageKey, 408, 420, 480);
  await(WindowHeightRegistry::sync(&page));
  EXPECT_EQ(window->windowSize, QSize(1200, 800));
  EXPECT_EQ(window->sizeCalls, 0);
  // Measured at the height the window still has: applied.
  window->windowSize = QSize(480, 480);
  // 480 + 489 - 420 = 549, under the display's limit of 800 - 60 = 740.
  WindowHeightRegistry::report(&pageKey, 489, 420, 480);
  await(WindowHeightRegistry::sync(&page));
  EXPECT_EQ(window->windowSize, QSize(480, 549));
}

TEST_F(WindowHeightSyncTest, LogsTheResizeWithWholeNumbers) {
  window->windowSize = QSize(480, 560);
  // The fractions show the rounding: 504.5 is logged as 505 and 500.4 as 500, while the resize
  // uses the exact excess of 4.1 and lands on 564.
  WindowHeightRegistry::report(&pageKey, 504.5, 500.4);
  await(WindowHeightRegistry::sync(&page));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0], QStringLiteral("[WindowHeight] content=505 viewport=500 window 560 -> 564"));
}

TEST_F(WindowHeightSyncTest, FollowsTheTallerOfTwoPagesAndForgetsAClosedOne) {
  int other = 0;
  WindowHeightRegistry::report(&pageKey, 700, 500);
  // The shorter page reports last, with an excess of 20 against 200. The height must follow the
  // taller one, whatever the order of the reports.
  WindowHeightRegistry::report(&other, 520, 500);
  await(WindowHeightRegistry::sync(&page));
  EXPECT_EQ(window->windowSize.height(), 760);
  const int calls = window->sizeCalls;
  WindowHeightRegistry::forget(&pageKey);
  EXPECT_EQ(window->sizeCalls, calls);  // forgetting resizes nothing
  EXPECT_EQ(WindowHeightRegistry::pageCount(), 1u);
}

TEST_F(WindowHeightSyncTest, HiddenWindowIsResizedOnceItShows) {
  window->visible = false;
  WindowHeightRegistry::report(&pageKey, 600, 500);
  // The sync returns although the window is still hidden; the waiting goes on in the retry chain.
  await(WindowHeightRegistry::sync(&page));
  EXPECT_EQ(window->sizeCalls, 0);
  EXPECT_TRUE(WindowHeightRegistry::retryPending());
  // A second request joins the running chain.
  await(WindowHeightRegistry::sync(&page));
  window->visible = true;
  waitUntil([&] { return window->sizeCalls > 0; });
  EXPECT_EQ(window->windowSize.height(), 660);
  EXPECT_FALSE(WindowHeightRegistry::retryPending());
}

TEST_F(WindowHeightSyncTest, GivesUpAfterTwentyChecks) {
  window->visible = false;
  WindowHeightRegistry::report(&pageKey, 600, 500);
  await(WindowHeightRegistry::sync(&page));
  // The whole chain has to run out here, hence the longer limit.
  waitUntil([] { return !WindowHeightRegistry::retryPending(); }, 20000);
  EXPECT_FALSE(WindowHeightRegistry::retryPending());
  // Showing the window after the chain has ended must not bring the resize back.
  window->visible = true;
  QCoreApplication::processEvents();
  EXPECT_EQ(window->sizeCalls, 0);
}

TEST_F(WindowHeightSyncTest, StopsWhenThePageIsGone) {
  window->visible = false;
  auto *gone = new QWidget;
  WindowHeightRegistry::report(&pageKey, 600, 500);
  await(WindowHeightRegistry::sync(gone));
  // The retry chain outlives the sync call, so it has to notice the deletion by itself and stop,
  // even though the report under pageKey is still there.
  delete gone;
  waitUntil([] { return !WindowHeightRegistry::retryPending(); });
  window->visible = true;
  EXPECT_FALSE(WindowHeightRegistry::retryPending());
  EXPECT_EQ(window->sizeCalls, 0);
}

TEST_F(WindowHeightSyncTest, ScrollPageReportsItsContentAndRefitsOnFocus) {
  auto *content = new QWidget;
  auto *layout = new QVBoxLayout(content);
  for (int i = 0; i < 3; ++i) {
    auto *block = new QWidget;
    block->setFixedHeight(200);
    layout->addWidget(block);
  }
  // With no margins or spacing the content is exactly 3 x 200 = 600 high. In a 560 high view that
  // is 40 too much, so the window goes from 560 to 600.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  {
    WindowHeightSyncScroll scroll(content);
    scroll.resize(480, 560);
    scroll.show();
    waitUntil([&] { return window->sizeCalls > 0; });
    EXPECT_EQ(window->windowSize.height(), 600);
    EXPECT_EQ(WindowHeightRegistry::pageCount(), 1u);
    // The window was resized but this view was not: a focus fits it again.
    window->windowSize = QSize(480, 560);
    window->setFocused(true);
    waitUntil([&] { return window->sizeCalls > 1; });
    EXPECT_EQ(window->windowSize.height(), 600);
  }
  // Closing the scope destroyed the scroll page, which takes its report out of the registry.
  EXPECT_EQ(WindowHeightRegistry::pageCount(), 0u);
}

}  // namespace
}  // namespace frambo
