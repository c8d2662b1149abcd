// The Qt window plug-in: size, focus and its listeners.
#include "plugins/window/qt_window_manager.h"
#include "tests/support/await.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::await;

struct Recorder : WindowListener {
  QStringList events;
  void onWindowFocus() override { events << QStringLiteral("focus"); }
  void onWindowBlur() override { events << QStringLiteral("blur"); }
};

TEST(QtWindowManager, SetsTheHeightOfAFixedSizeWindow) {
  QWidget window;
  QtWindowManager manager(&window);
  await(manager.applyOptions({.title = QStringLiteral("Frambo"), .size = QSize(480, 560), .center = false}));
  await(manager.setResizable(false));
  EXPECT_EQ(window.minimumSize(), QSize(480, 560));
  await(manager.setSize(QSize(480, 700)));
  EXPECT_EQ(await(manager.size()), QSize(480, 700));
  // Still fixed: the user cannot drag it to another size.
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_GT(manager.displayHeight(), 0);
}

TEST(QtWindowManager, TellsListenersOfFocusChanges) {
  QWidget window;
  QtWindowManager manager(&window);
  Recorder recorder;
  manager.addListener(&recorder);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_TRUE(await(manager.isFocused()));
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_FALSE(await(manager.isFocused()));
  EXPECT_EQ(recorder.events, (QStringList{QStringLiteral("focus"), QStringLiteral("blur")}));
  manager.removeListener(&recorder);
  window.activateWindow();
  (void)QTest::qWaitForWindowActive(&window);
  EXPECT_EQ(recorder.events.size(), 2);
}

// Every close the window is asked for is counted, whether it goes through
// (Qt hides the window) or a handler takes it over.
TEST(QtWindowManager, CountsCloseRequests) {
  QWidget window;
  QtWindowManager manager(&window);
  window.show();
  EXPECT_EQ(manager.closeRequests(), 0u);
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(manager.closeRequests(), 1u);
  int handled = 0;
  manager.setCloseHandler([&handled] { ++handled; });
  await(manager.setPreventClose(true));
  window.show();
  window.close();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return handled == 1; }, 1000));
  EXPECT_EQ(manager.closeRequests(), 2u);
}

}  // namespace
}  // namespace frambo
