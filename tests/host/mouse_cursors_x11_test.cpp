// The drawn cursors as the X server shows them, read back through XFixes
// (run by tests/e2e/cursors_test.sh under Xvfb with FRAMBO_TEST_XVFB=1).
#include "host/mouse_cursors.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xfixes.h>

namespace frambo {
namespace {

struct CursorImage {
  int width = 0, height = 0, hotX = 0, hotY = 0;
  std::vector<quint32> argb;
  // Pixels are stored row by row: with a width of 24, (17, 6) is index 6 x 24 + 17 = 161. A
  // position past the end throws.
  quint32 at(int x, int y) const { return argb.at(std::size_t(y) * width + x); }
};

// Gives nothing when Qt does not run on X11 or the server sends no reply.
std::optional<CursorImage> currentCursor() {
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return std::nullopt;
  xcb_connection_t *c = x11->connection();
  // XFixes wants the client to state its version before other requests. The answer is not needed,
  // only freed.
  std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
  std::unique_ptr<xcb_xfixes_get_cursor_image_reply_t, decltype(&std::free)> reply(
      xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr), &std::free);
  if (!reply) return std::nullopt;
  CursorImage image{reply->width, reply->height, reply->xhot, reply->yhot, {}};
  const quint32 *pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
  // The pixels lie inside the reply, which is freed on return, so they are copied.
  image.argb.assign(pixels, pixels + xcb_xfixes_get_cursor_image_cursor_image_length(reply.get()));
  return image;
}

TEST(LiveCursors, TheServerShowsTheDrawnArrowWithItsHotSpotInTheMiddle) {
  if (qEnvironmentVariable("FRAMBO_TEST_XVFB") != QLatin1String("1") ||
      QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs Xvfb";
  QWidget window;
  window.setGeometry(0, 0, 300, 300);
  window.setCursor(MouseCursors::cursorFor(QStringLiteral("resizeUpRightDownLeft")));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The server shows a window's cursor only while the pointer is over it, and (150, 150) is inside
  // the window.
  QCursor::setPos(150, 150);
  std::optional<CursorImage> image;
  // Tries for up to 50 x 50 ms, 2.5 seconds, as the change is not immediate. If the width never
  // reaches 24, the last image goes on to the checks below and fails there.
  for (int i = 0; i < 50; ++i) {
    QTest::qWait(50);
    image = currentCursor();
    if (image && image->width >= 24) break;
  }
  // The cursor is drawn at the screen's scale, rounded up: at scale 2 it is
  // 48 x 48 pixels with its hot spot at (24, 24).
  const int scale = static_cast<int>(std::ceil(window.devicePixelRatio()));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 24 * scale);
  ASSERT_EQ(image->height, 24 * scale);
  EXPECT_EQ(image->hotX, 12 * scale);
  EXPECT_EQ(image->hotY, 12 * scale);
  // Each pixel is 0xAARRGGBB, so opaque black, 0xFF000000, gives alpha 255 and red 0.
  const auto alpha = [](quint32 p) { return p >> 24; };
  const auto red = [](quint32 p) { return (p >> 16) & 0xff; };
  // Takes points and reads the first pixel of each: at scale 2, (17, 6) is pixel (34, 12).
  const auto at = [&](int x, int y) { return image->at(x * scale, y * scale); };
  EXPECT_GT(alpha(at(17, 6)), 200u) << "head at the top-right";
  EXPECT_LT(red(at(17, 6)), 60u);
  EXPECT_GT(alpha(at(6, 17)), 200u) << "head at the bottom-left";
  EXPECT_LT(alpha(at(5, 5)), 20u) << "nothing along the other diagonal";
  EXPECT_LT(alpha(at(18, 18)), 20u);
}

}  // namespace
}  // namespace frambo
