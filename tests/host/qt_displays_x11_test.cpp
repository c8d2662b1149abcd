// The pointer as the host reads it from a real X server, at scale 1 and 2
// (run by tests/e2e/cursors_test.sh under Xvfb with FRAMBO_TEST_XVFB=1).
#include "host/qt_displays.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace frambo {
namespace {

TEST(LiveScaledPointer, ThePointerIsInPointsWithItsFraction) {
  if (qEnvironmentVariable("FRAMBO_TEST_XVFB") != QLatin1String("1") ||
      QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs Xvfb";
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t *c = x11->connection();
  const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
  QtDisplays displays;
  // The last pixel of the display and one in its middle.
  for (const QPoint pixel : {QPoint(screen->width_in_pixels - 1, screen->height_in_pixels - 1), QPoint(301, 203)}) {
    xcb_warp_pointer(c, XCB_NONE, screen->root, 0, 0, 0, 0, int16_t(pixel.x()), int16_t(pixel.y()));
    xcb_flush(c);
    const QPointF expected = QPointF(pixel) / scale;
    EXPECT_TRUE(QTest::qWaitFor([&] { return displays.pointer() == expected; }, 5000))
        << "pixel " << pixel.x() << "," << pixel.y() << " read as " << displays.pointer().x() << ","
        << displays.pointer().y();
    EXPECT_TRUE(QRectF(displays.displays().first().geometry).contains(displays.pointer()));
  }
}

}  // namespace
}  // namespace frambo
