// The host's window and window list on Qt's wayland platform in a real
// headless sway (in_sway.sh).
#include "host/display_lookup.h"
#include "host/frontmost_window.h"
#include "host/platform/session_backends.h"
#include "host/main_window.h"
#include "host/platform/wlroots/sway_window_list.h"
#include "host/platform/wlroots/wlroots_backend.h"
#include "host/platform/wlroots/wlr_screencopy_grabber.h"
#include "host/qt_displays.h"
#include "tests/host_wayland/sway_fixture.h"

namespace frambo::testing {
namespace {

// The real screen copy, noting whether the overlay was on screen when asked:
// whether sway shows a view of this program (the window may be shown to Qt
// already; sway maps it once it has a frame).
class WatchingGrabber : public ScreenGrabber {
 public:
  explicit WatchingGrabber(std::unique_ptr<WlrScreencopyGrabber> real) : real_(std::move(real)) {}
  std::function<bool()> mapped;
  QList<bool> mappedAtGrab;
  GrabResult grab(const HostDisplay &display) override {
    mappedAtGrab.append(mapped());
    return real_->grab(display);
  }
  bool composited() const override { return real_->composited(); }

 private:
  std::unique_ptr<WlrScreencopyGrabber> real_;
};

class WaylandWindow : public SwaySession {
 protected:
  std::optional<HostDisplay> display(const QString &name) {
    for (const HostDisplay &d : displays_.displays()) {
      if (d.name == name) return d;
    }
    return std::nullopt;
  }
  QtDisplays displays_;
};

// A window that was never shown has no buffer yet: warming it must make
// one, not read the paint device it does not have.
TEST_F(WaylandWindow, WarmingTheBuffersOfAWindowNeverShownMakesThem) {
  MainWindow w(&displays_, nullptr);
  w.warmOverlayBuffers(QSize(640, 480));
  EXPECT_GE(w.overlayBufferBytes(), qsizetype(640) * 480 * 4);
  w.releaseOverlayBuffers();
  EXPECT_LT(w.overlayBufferBytes(), qsizetype(640) * 480 * 4);
}

TEST_F(WaylandWindow, OverlayIsTheScreenBeforeItMappedFullScreenOnItsOutputAndFocused) {
  QString why;
  auto real = WlrScreencopyGrabber::open(&why);
  ASSERT_NE(real, nullptr) << why.toStdString();
  WatchingGrabber grabber(std::move(real));
  grabber.mapped = [] { return !ownNode(tree()).isEmpty(); };
  MainWindow w(&displays_, &grabber);
  // The output the user works on, wherever the pointer was last seen.
  ASSERT_TRUE(swayCommand("focus output HEADLESS-2"));
  const QtDisplays current(swayCurrentDisplay());
  const std::optional<HostDisplay> d = displayUnderCursor(current);
  ASSERT_TRUE(d.has_value());
  ASSERT_EQ(d->name, QStringLiteral("HEADLESS-2"));

  w.enterOverlay(*d);
  ASSERT_EQ(grabber.mappedAtGrab, QList<bool>{false}) << "one grab, before the overlay mapped";
  ASSERT_TRUE(w.overlayBackdrop().has_value());
  ASSERT_TRUE(w.overlayBackdrop()->image.has_value()) << w.overlayBackdrop()->message.toStdString();
  EXPECT_EQ(QSize(w.overlayBackdrop()->image->width, w.overlayBackdrop()->image->height), QSize(800, 600))
      << "a 2x output's frame at its pixel size";

  QJsonObject node;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        node = ownNode(tree());
        return node.value(QLatin1String("fullscreen_mode")).toInt() == 1 && node.value(QLatin1String("focused")).toBool();
      },
      5000))
      << QJsonDocument(node).toJson().toStdString();
  const QJsonObject rect = node.value(QLatin1String("rect")).toObject();
  EXPECT_EQ(QRect(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
                  rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt()),
            QRect(640, 0, 400, 300));
  w.exitOverlay();
  EXPECT_FALSE(w.isVisible());
}

// The focused window's geometry from sway's IPC, as the window capture
// presets its area.
TEST_F(WaylandWindow, FocusedWindowGeometryComesFromSwayIpc) {
  auto list = SwayWindowList::open();
  ASSERT_NE(list, nullptr);
  QWidget window;
  window.resize(200, 150);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->frontmostPid() == QCoreApplication::applicationPid(); }, 5000));
  const std::optional<QList<WindowRecord>> windows = list->windows();
  ASSERT_TRUE(windows.has_value());
  ASSERT_FALSE(windows->isEmpty());
  const WindowRecord &front = windows->first();
  EXPECT_EQ(front.ownerPid, QCoreApplication::applicationPid());
  const QJsonObject rect = ownNode(tree()).value(QLatin1String("rect")).toObject();
  EXPECT_EQ(front.x, rect.value(QLatin1String("x")).toDouble());
  EXPECT_EQ(front.y, rect.value(QLatin1String("y")).toDouble());
  EXPECT_EQ(front.width, rect.value(QLatin1String("width")).toDouble());
  EXPECT_EQ(front.height, rect.value(QLatin1String("height")).toDouble());
  // This program's own window is never the capture's; another one would be.
  EXPECT_FALSE(frontmostWindowMap(windows, displays_, QCoreApplication::applicationPid(), list->frontmostPid()));
  EXPECT_TRUE(frontmostWindowMap(windows, displays_, QCoreApplication::applicationPid() + 1, std::nullopt));
}

}  // namespace
}  // namespace frambo::testing
