/*
 * Drives a MainWindow with a fake display list and a fake grabber, so overlay entry and exit,
 * pointer tracking and button release can be checked without a desktop. The fixture copies the
 * offscreen platform's screens into the fake, and a test then sets the fake's cursor, buttons or
 * compositor flag before the call meant to read it. Debug lines reach the fixture's log through a
 * hook. A test that enters the overlay also leaves it, because the blank override cursor belongs
 * to the whole application.
 */
#include "host/main_window.h"
#include "host/qt_displays.h"
#include "tests/host/fake_services.h"
#include "toolkit/core/debug_print.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::FakeDisplays;
using testing::FakeGrabber;

// Records the mouse releases it receives.
class ReleaseRecorder : public QWidget {
 public:
  using QWidget::QWidget;
  QList<Qt::MouseButton> released;

 protected:
  // The base class is not called, so the event stays accepted and does not travel on to the parent
  // window.
  void mouseReleaseEvent(QMouseEvent *e) override { released.append(e->button()); }
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Real screens of the offscreen platform, so full-screen geometry is
    // the display's.
    for (HostDisplay d : QtDisplays().displays()) displays.list.append(d);
    // The hook captures this fixture, so the one it replaces is kept and put back in TearDown
    // before the log goes away.
    previousHook = setDebugPrintHook([this](const QString &line) { log.append(line); });
  }
  void TearDown() override { setDebugPrintHook(previousHook); }

  // The windows are locals of the test bodies and hold pointers to these two, which as fixture
  // members outlive them.
  FakeDisplays displays;
  FakeGrabber grabber;
  QStringList log;
  DebugPrintHook previousHook;
};

TEST_F(MainWindowTest, StartsInvisibleAndOrderOutRestoresOnlyZeroOpacity) {
  MainWindow w(&displays, &grabber);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.windowOpacity(), 0.0);
  w.close();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.windowOpacity(), 1.0);
  // A value other than zero must survive the close: if close set 1.0 in every case, the check for
  // 0.5 would fail.
  w.setWindowOpacity(0.5);
  w.show();
  w.close();
  EXPECT_FALSE(w.isVisible());
  // QWidget keeps the opacity in steps of 1/255, so 0.5 comes back slightly off.
  EXPECT_NEAR(w.windowOpacity(), 0.5, 0.01);
  w.show();
  EXPECT_TRUE(w.isVisible()) << "closing never destroys the window";
}

TEST_F(MainWindowTest, OverlayCoversTheDisplayAndExitRestoresTheNormalWindow) {
  MainWindow w(&displays, &grabber);
  w.orderOut();
  w.setGeometry(40, 50, 300, 200);
  // Read before the overlay adds its frameless and on-top hints, to compare with the flags after
  // the exit.
  const Qt::WindowFlags normalFlags = w.windowFlags();
  const HostDisplay &d = displays.list.first();

  w.enterOverlay(d);
  EXPECT_TRUE(w.overlayActive());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.windowOpacity(), 1.0);
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.geometry() == d.geometry; }, 2000)) << "overlay covers the display";
  // overrideCursor() is null when none is set; the fallback to the arrow turns that into a failed
  // comparison instead of a crash.
  EXPECT_EQ(QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor,
            Qt::BlankCursor);

  // A second call saves nothing: exit still restores the first state.
  w.enterOverlay(d);
  // Each entry grabs the screen again, but the saved flags and geometry must stay those of the
  // first entry, or the exit would restore the overlay's own.
  EXPECT_EQ(grabber.grabs, 2);
  w.setOverlayBelowMenus(true);
  EXPECT_TRUE(w.overlayBelowMenus());
  w.freezeOverlay();
  EXPECT_TRUE(w.overlayFrozen());
  w.raiseWindow();
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);

  w.exitOverlay();
  EXPECT_FALSE(w.overlayActive());
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.windowFlags(), normalFlags);
  EXPECT_EQ(w.geometry(), QRect(40, 50, 300, 200));
  EXPECT_FALSE(w.windowState() & Qt::WindowFullScreen);
  // Qt stacks override cursors, so null here means that two entries and one exit left none behind.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(w.overlayBackdrop().has_value());
}

TEST_F(MainWindowTest, OverlayOperationsNeedTheOverlay) {
  MainWindow w(&displays, &grabber);
  w.orderOut();
  w.show();
  // Without an overlay both calls must leave their flags unset.
  w.freezeOverlay();
  w.setOverlayBelowMenus(true);
  EXPECT_FALSE(w.overlayFrozen());
  EXPECT_FALSE(w.overlayBelowMenus());
  w.exitOverlay();
  EXPECT_TRUE(w.isVisible()) << "exit without an overlay does not even hide";
  w.hide();
  w.raiseWindow();
  EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindowTest, CursorComesBackOnlyWhenThePointerReallyMoves) {
  MainWindow w(&displays, &grabber);
  displays.cursor = {20, 20};
  w.enterOverlay(displays.list.first());
  // Same global position as the fake cursor had on entry, as when a window appears under a resting
  // pointer; the blank cursor must stay.
  QMouseEvent same(QEvent::MouseMove, QPointF(20, 20), QPointF(20, 20), Qt::NoButton, {}, {});
  QCoreApplication::sendEvent(&w, &same);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  // One pixel to the right is enough to count as a move.
  QMouseEvent moved(QEvent::MouseMove, QPointF(21, 20), QPointF(21, 20), Qt::NoButton, {}, {});
  QCoreApplication::sendEvent(&w, &moved);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  w.exitOverlay();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "restored once, not twice";
}

// A capture reads the pointer while the X server may still be drawing the
// overlay: the window answers from the mouse events it saw instead.
TEST_F(MainWindowTest, OverlayPointerFollowsTheWindowsMouseEventsUntilThePointerLeaves) {
  MainWindow w(&displays, &grabber);
  ReleaseRecorder child(&w);
  displays.cursor = {20, 20};
  w.enterOverlay(displays.list.first());
  EXPECT_EQ(w.overlayPointer(), QPointF(20, 20));
  displays.cursor = {400, 300};  // not asked again
  // The local position (5, 5) and the global one (30, 40) differ, so the check tells which is
  // reported. The event goes to a child, whose moves must count too.
  QMouseEvent moved(QEvent::MouseMove, QPointF(5, 5), QPointF(30, 40), Qt::NoButton, {}, {});
  QCoreApplication::sendEvent(&child, &moved);
  EXPECT_EQ(w.overlayPointer(), QPointF(30, 40));
  QEvent left(QEvent::Leave);
  QCoreApplication::sendEvent(&w, &left);
  EXPECT_EQ(w.overlayPointer(), std::nullopt);
  // Without this move the pointer would still be empty from the Leave, and the check after the
  // exit would prove nothing.
  QCoreApplication::sendEvent(&child, &moved);
  w.exitOverlay();
  EXPECT_EQ(w.overlayPointer(), std::nullopt);

  // A pointer on another display is never seen by the window.
  displays.cursor = QPointF(displays.list.first().geometry.right() + 50, 10);
  w.enterOverlay(displays.list.first());
  EXPECT_EQ(w.overlayPointer(), std::nullopt);
  w.exitOverlay();
}

TEST_F(MainWindowTest, ExitReleasesStuckButtonsLeftFirst) {
  MainWindow w(&displays, &grabber);
  auto *view = new ReleaseRecorder(&w);
  w.enterOverlay(displays.list.first());
  // The recorder fills the window, so the cursor position (30, 40) set below falls on it.
  view->setGeometry(w.rect());
  view->show();
  QCoreApplication::processEvents();

  displays.buttons = Qt::LeftButton | Qt::RightButton | Qt::MiddleButton;
  displays.cursor = {30, 40};
  w.exitOverlay();
  // The middle button is held as well but gets no release. The log shows Qt's button values, 1 for
  // left and 2 for right.
  EXPECT_EQ(view->released, (QList<Qt::MouseButton>{Qt::LeftButton, Qt::RightButton}));
  EXPECT_EQ(log, (QStringList{"[overlay] releasing stuck mouse button 1", "[overlay] releasing stuck mouse button 2"}));

  // Nothing held, nothing sent.
  view->released.clear();
  displays.buttons = {};
  w.enterOverlay(displays.list.first());
  w.exitOverlay();
  EXPECT_TRUE(view->released.isEmpty());
}

// With a compositor or without, the overlay shows (and the capture answers
// with) the screen grabbed before it was mapped, in an opaque window.
TEST_F(MainWindowTest, BackdropIsGrabbedBeforeTheOverlayIsMapped) {
  // A grabber that records whether the window was visible when it ran.
  struct VisibilityGrabber : FakeGrabber {
    QWidget *window = nullptr;
    QList<bool> visibleAtGrab;
    // Notes the visibility first and then lets the fake answer, so the overlay gets an ordinary
    // result.
    GrabResult grab(const HostDisplay &d) override {
      visibleAtGrab.append(window->isVisible());
      return FakeGrabber::grab(d);
    }
  } g;
  MainWindow w(&displays, &g);
  // The window needs the grabber in its constructor, so the grabber learns of the window only
  // afterwards.
  g.window = &w;
  for (const bool composited : {false, true}) {
    g.compositor = composited;
    w.enterOverlay(displays.list.first());
    ASSERT_TRUE(w.overlayBackdrop().has_value());
    EXPECT_TRUE(w.overlayBackdrop()->image.has_value());
    EXPECT_FALSE(w.testAttribute(Qt::WA_TranslucentBackground));
    w.exitOverlay();
  }
  // One entry for each pass; the second is false only because exitOverlay hid the window again.
  EXPECT_EQ(g.visibleAtGrab, (QList<bool>{false, false}));
}

}  // namespace
}  // namespace frambo
