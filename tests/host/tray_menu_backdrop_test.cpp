// The tray menu a panel asks for on Wayland: a popup of a full-screen window
// that shows the output under the pointer, opened once the pointer is over
// that window, and gone with the menu.
#include "host/tray_menu_backdrop.h"
#include "tests/host/fake_services.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::FakeDisplays;
using testing::FakeGrabber;

class TrayMenuBackdropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    displays.list = {FakeDisplays::display(1, QRect(0, 0, 640, 400)), FakeDisplays::display(2, QRect(640, 0, 320, 200), 2)};
    displays.list[0].screen = QGuiApplication::primaryScreen();
    displays.cursor = QPointF(20, 20);
    menu.addAction(QStringLiteral("Capture area"));
    menu.addAction(QStringLiteral("Quit"));
  }
  void enter(TrayMenuBackdrop &backdrop, QPointF at) {
    QEnterEvent event(at, backdrop.mapToGlobal(at), backdrop.mapToGlobal(at));
    QApplication::sendEvent(&backdrop, &event);
  }

  FakeDisplays displays;
  FakeGrabber grabber;
  QMenu menu;
};

TEST_F(TrayMenuBackdropTest, TheMenuOpensAsAPopupOfTheOutputsPictureOnceThePointerIsOverIt) {
  TrayMenuBackdrop backdrop(&displays, &grabber);
  backdrop.present(&menu);
  // The output under the pointer, grabbed once, full-screen.
  EXPECT_EQ(grabber.grabs, 1);
  EXPECT_TRUE(backdrop.isVisible());
  EXPECT_TRUE(backdrop.windowState().testFlag(Qt::WindowFullScreen));
  // No popup before the pointer's enter on the window.
  EXPECT_TRUE(backdrop.menuPending());
  EXPECT_FALSE(menu.isVisible());
  enter(backdrop, QPointF(60, 20));
  EXPECT_FALSE(backdrop.menuPending());
  ASSERT_TRUE(menu.isVisible());
  ASSERT_NE(menu.windowHandle(), nullptr);
  EXPECT_EQ(menu.windowHandle()->transientParent(), backdrop.windowHandle());
  EXPECT_EQ(menu.pos(), backdrop.mapToGlobal(QPoint(60, 20)));
  // A second request while it is open changes nothing.
  backdrop.present(&menu);
  EXPECT_EQ(grabber.grabs, 1);
  // The menu closes (an entry chosen, Esc, a press elsewhere): so does the window.
  menu.hide();
  EXPECT_FALSE(backdrop.isVisible());
  // And the next request opens it again.
  backdrop.present(&menu);
  EXPECT_EQ(grabber.grabs, 2);
  EXPECT_TRUE(backdrop.isVisible());
  enter(backdrop, QPointF(10, 10));
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
  EXPECT_FALSE(backdrop.isVisible());
}

TEST_F(TrayMenuBackdropTest, WithoutAPictureOrAMenu) {
  // A grab that fails still shows the menu, over a plain window.
  grabber.failure = QStringLiteral("no screen copy");
  TrayMenuBackdrop backdrop(&displays, &grabber);
  backdrop.present(&menu);
  ASSERT_TRUE(backdrop.isVisible());
  enter(backdrop, QPointF(5, 5));
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
  EXPECT_FALSE(backdrop.isVisible());
  // No menu at all: nothing opens.
  backdrop.present(nullptr);
  EXPECT_FALSE(backdrop.isVisible());
  // Esc on the window before the menu came ends the request.
  TrayMenuBackdrop plain(&displays, nullptr);
  plain.present(&menu);
  ASSERT_TRUE(plain.isVisible());
  QTest::keyClick(&plain, Qt::Key_Escape);
  EXPECT_FALSE(plain.isVisible());
  EXPECT_FALSE(plain.menuPending());
}

}  // namespace
}  // namespace frambo
