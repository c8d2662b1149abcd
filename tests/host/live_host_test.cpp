// The real host services through the real channel, on a real platform.
// The end-to-end suite runs these with FRAMBO_TEST_XVFB (Xvfb 1200x800,
// QT_SCALE_FACTOR=2, root filled with #336699) and FRAMBO_TEST_SCREENS
// (the offscreen platform with the screen file of capture_test.sh); they
// skip otherwise.
#include "host/display_lookup.h"
#include "host/host_platform.h"
#include "host/platform/x11/xcb_util.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/channel/method_channel.h"

#include <QBackingStore>
#include <QBuffer>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace frambo {
namespace {

ChannelValue invoke(const QString &method, const ChannelValue &args = {}) {
  static const MethodChannel channel(kCaptureChannel, ChannelSide::App);
  return QCoro::waitFor(channel.invokeMethod(method, args));
}

ChannelValue withDisplay(const ChannelValue &geometry) {
  return ChannelValue::Map{{QStringLiteral("displayId"), geometry.value("displayId")}};
}

// Paints the whole window red: the overlay's content that must never be
// in a capture.
class RedView : public QWidget {
 public:
  using QWidget::QWidget;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent *) override {
    ++paints;
    QPainter(this).fillRect(rect(), Qt::red);
  }
};

class LiveXvfb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (qEnvironmentVariableIsEmpty("FRAMBO_TEST_XVFB")) return;
    window = new MainWindow(&HostPlatform::shared().displays, HostPlatform::shared().backends.grabber.get(),
                           HostPlatform::shared().backends.windowState.get());
    FramboPlugin::registerWith(window);
  }
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("FRAMBO_TEST_XVFB")) GTEST_SKIP() << "needs FRAMBO_TEST_XVFB";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  }
  static void expectSolid(const ChannelValue &reply, int width, int height, QRgb rgb = 0x336699) {
    ASSERT_EQ(reply.value("width"), ChannelValue(qint64{width}));
    ASSERT_EQ(reply.value("height"), ChannelValue(qint64{height}));
    const ChannelValue value = reply.value("bytes");
    const QByteArray *bytes = value.asBytes();
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(bytes->size(), qsizetype{width} * height * 4);
    const char bgra[] = {char(qBlue(rgb)), char(qGreen(rgb)), char(qRed(rgb)), char(0xff)};
    const QByteArray pixel(bgra, 4);
    qsizetype wrong = 0, first = -1;
    for (qsizetype i = 0; i < bytes->size(); i += 4) {
      if (bytes->mid(i, 4) == pixel) continue;
      if (wrong++ == 0) first = i / 4;
    }
    EXPECT_EQ(wrong, 0) << "pixels that are not #" << std::hex << (rgb & 0xffffff) << std::dec << ", the first at " << first % width << "," << first / width
                        << ": " << bytes->mid(first * 4, 4).toHex().toStdString();
  }
  static inline MainWindow *window = nullptr;
};

TEST_F(LiveXvfb, ScaledDisplayGeometryAndCapture) {
  const ChannelValue geometry = invoke(capture_method::screenUnderCursor);
  EXPECT_EQ(geometry.value("scale"), ChannelValue(2.0));
  EXPECT_EQ(geometry.value("screenW"), ChannelValue(600.0));
  EXPECT_EQ(geometry.value("screenH"), ChannelValue(400.0));
  EXPECT_EQ(geometry.value("screenY"), ChannelValue(0.0));
  ASSERT_TRUE(geometry.value("displayId").asInt().has_value());
  EXPECT_GT(*geometry.value("displayId").asInt(), 0);
  expectSolid(invoke(capture_method::captureScreen, withDisplay(geometry)), 1200, 800);
}

TEST_F(LiveXvfb, OverlayCoversTheDisplayAndStaysOutOfTheCapture) {
  window->setGeometry(30, 40, 200, 100);
  auto *view = new RedView(window);
  const ChannelValue geometry = invoke(capture_method::screenUnderCursor);
  invoke(capture_method::enterOverlay, withDisplay(geometry));
  view->setGeometry(window->rect());
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->paints > 0; }, 3000));
  QTest::qWait(100);

  xcb_connection_t *c = qtXcbConnection();
  XcbReply<xcb_get_geometry_reply_t> g(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, static_cast<xcb_window_t>(window->winId())), nullptr));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 1200);
  EXPECT_EQ(g->height, 800);

  expectSolid(invoke(capture_method::captureScreen, withDisplay(geometry)), 1200, 800);
  invoke(capture_method::freezeOverlay);
  expectSolid(invoke(capture_method::captureScreen, withDisplay(geometry)), 1200, 800);

  invoke(capture_method::exitOverlay);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->overlayActive());
  EXPECT_EQ(window->geometry(), QRect(30, 40, 200, 100));
  delete view;
}

// The overlay's back buffer is the display's size as the overlay maps, for
// the first overlay of a window that was never painted too (Qt makes a
// store's image at its first paint): its pages are mapped during the grab
// instead of page by page in the first frame.
TEST_F(LiveXvfb, TheFirstOverlayHasItsBackBufferBeforeItsFirstPaint) {
  MainWindow fresh(&HostPlatform::shared().displays, HostPlatform::shared().backends.grabber.get(),
                   HostPlatform::shared().backends.windowState.get());
  const std::optional<HostDisplay> display = displayUnderCursor(HostPlatform::shared().displays);
  ASSERT_TRUE(display.has_value());
  fresh.enterOverlay(*display);
  QBackingStore *store = fresh.backingStore();
  ASSERT_NE(store, nullptr);
  QPaintDevice *device = store->paintDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->devType(), int(QInternal::Image));
  EXPECT_EQ(static_cast<QImage *>(device)->size(), QSize(1200, 800));
  fresh.exitOverlay();
}

// A window of another client, mapped straight below `above` and filled with
// one colour: what the user sees change under the overlay.
class ColourWindow {
 public:
  ColourWindow(xcb_window_t above, QRect rect, quint32 rgb) : c_(xcb_connect(nullptr, nullptr)) {
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    id_ = xcb_generate_id(c_);
    const uint32_t values[] = {rgb, 1};  // background pixel, override-redirect
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, screen->root, int16_t(rect.x()), int16_t(rect.y()),
                      uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, id_);
    const uint32_t stack[] = {above, XCB_STACK_MODE_BELOW};
    xcb_configure_window(c_, id_, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, stack);
    XcbReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  ~ColourWindow() { xcb_disconnect(c_); }

 private:
  xcb_connection_t *c_;
  xcb_window_t id_ = 0;
};

// The overlay is up and half-transparent red when the screen under it
// changes; the frozen image is the screen as it was when the overlay came,
// without a single overlay pixel and without the change. With a compositing
// manager (compositor_test.sh runs one) as without: the overlay is opaque
// and paints that grab, so the change never shows through it.
TEST_F(LiveXvfb, FrozenImageIsTheScreenWhenTheOverlayCame) {
  const bool compositor = !qEnvironmentVariableIsEmpty("FRAMBO_TEST_COMPOSITOR");
  // The compositor may still be starting.
  ASSERT_TRUE(QTest::qWaitFor([&] { return HostPlatform::shared().backends.grabber->composited() == compositor; }, 5000));
  class Veil : public QWidget {
   public:
    using QWidget::QWidget;
    int paints = 0;

   protected:
    void paintEvent(QPaintEvent *) override {
      ++paints;
      QPainter(this).fillRect(rect(), QColor(255, 0, 0, 128));
    }
  };
  auto *veil = new Veil(window);
  // As after an earlier capture: the overlay must reach the screen through
  // a back buffer that was given back.
  window->releaseOverlayBuffers();
  auto *grabber = HostPlatform::shared().backends.grabber.get();
  const QRect centre(600, 400, 1, 1);
  // A copy: a grab's bytes may share memory the next grab reuses.
  const auto shown = [&] {
    const std::optional<GrabbedImage> image = grabber->grab({.pixelRect = centre}).image;
    return image ? QByteArray(image->bytes.constData(), image->bytes.size()) : QByteArray();
  };
  // A compositor draws the root in a colour of its own.
  const QByteArray screen = shown();
  ASSERT_EQ(screen.size(), 4);
  const QRgb screenColour = qRgb(uchar(screen[2]), uchar(screen[1]), uchar(screen[0]));
  const ChannelValue geometry = invoke(capture_method::screenUnderCursor);
  invoke(capture_method::enterOverlay, withDisplay(geometry));
  veil->setGeometry(window->rect());
  veil->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return veil->paints > 0; }, 3000));

  // What the screen itself shows at its centre: the veil is on it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown() != screen; }, 3000))
      << "the overlay never reached the screen";

  const QByteArray before = shown();
  ColourWindow changed(static_cast<xcb_window_t>(window->windowHandle()->winId()), QRect(0, 0, 1200, 800), 0x993366);
  // A compositor draws the change a frame or two later, if at all.
  QTest::qWait(300);
  EXPECT_EQ(shown(), before) << "the screen showed through the overlay";
  expectSolid(invoke(capture_method::captureScreen, withDisplay(geometry)), 1200, 800, screenColour);
  EXPECT_EQ(shown(), before) << "the overlay left the screen for the grab";

  invoke(capture_method::freezeOverlay);
  invoke(capture_method::exitOverlay);
  delete veil;
}

TEST_F(LiveXvfb, ClipboardServesTheSentPngBytes) {
  QImage image(5, 4, QImage::Format_ARGB32);
  image.fill(QColor(200, 100, 50, 160));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  EXPECT_TRUE(invoke(capture_method::copyPng, ChannelValue::Map{{QStringLiteral("png"), png}}).isNull());

  // xclip asks the X server, which asks this process: the loop must run.
  for (const char *type : {"image/png", "image/tiff"}) {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", type, "-o"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 5000));
    const QByteArray out = xclip.readAllStandardOutput();
    if (QByteArray(type) == "image/png") {
      EXPECT_EQ(out, png);
    } else {
      QImage tiff;
      EXPECT_TRUE(tiff.loadFromData(out, "TIFF"));
      EXPECT_EQ(tiff.size(), QSize(5, 4));
    }
  }
}

// The screen file of capture_test.sh: "left" 1000x700 at scale 1 and
// "right" 800x600 at scale 2 to its right.
TEST(LiveScreens, DisplaysOfDifferentScalesByNumberAndUnderThePointer) {
  if (qEnvironmentVariableIsEmpty("FRAMBO_TEST_SCREENS")) GTEST_SKIP() << "needs FRAMBO_TEST_SCREENS";
  static MainWindow window(&HostPlatform::shared().displays, HostPlatform::shared().backends.grabber.get(),
                           HostPlatform::shared().backends.windowState.get());
  FramboPlugin::registerWith(&window);
  ASSERT_EQ(QGuiApplication::screens().size(), 2);

  // The offscreen platform keeps the pointer in the primary screen's cursor.
  QScreen *primary = QGuiApplication::primaryScreen();
  QCursor::setPos(primary, QPoint(1100, 50));
  const ChannelValue right = invoke(capture_method::screenUnderCursor);
  EXPECT_EQ(right.value("scale"), ChannelValue(2.0));
  EXPECT_EQ(right.value("screenX"), ChannelValue(1000.0));
  EXPECT_EQ(right.value("screenW"), ChannelValue(800.0));
  EXPECT_EQ(right.value("screenY"), ChannelValue(100.0));  // 700 - 600, bottom-up
  EXPECT_EQ(right.value("cursorX"), ChannelValue(100.0));
  EXPECT_EQ(right.value("cursorY"), ChannelValue(50.0));

  QCursor::setPos(primary, QPoint(10, 10));
  const ChannelValue left = invoke(capture_method::screenUnderCursor);
  EXPECT_EQ(left.value("scale"), ChannelValue(1.0));
  EXPECT_NE(left.value("displayId"), right.value("displayId"));

  // By number, whatever the pointer; an unknown number is the one under it.
  EXPECT_EQ(invoke(capture_method::captureScreen, withDisplay(right)).value("scale"), ChannelValue(2.0));
  const ChannelValue fallback =
      invoke(capture_method::captureScreen, ChannelValue::Map{{QStringLiteral("displayId"), qint64{1}}});
  EXPECT_EQ(fallback.value("displayId"), left.value("displayId"));
  const qint64 w = fallback.value("width").asInt().value_or(0), h = fallback.value("height").asInt().value_or(0);
  EXPECT_GT(w, 0);
  const ChannelValue bytes = fallback.value("bytes");
  ASSERT_NE(bytes.asBytes(), nullptr);
  EXPECT_EQ(bytes.asBytes()->size(), w * h * 4);

  invoke(capture_method::enterOverlay, withDisplay(right));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.geometry() == QRect(1000, 0, 800, 600); }, 2000))
      << window.geometry().x() << "," << window.geometry().width();
  EXPECT_EQ(window.screen(), QGuiApplication::screens().at(1));
  invoke(capture_method::exitOverlay);
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace frambo
