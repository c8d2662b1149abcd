// The real MIT-SHM grab. Runs only when an X server is reachable through
// $DISPLAY (the end-to-end suite runs it under Xvfb); it paints the root
// window itself, so it must not run against a user's desktop session.
#include "host/platform/x11/x11_shm_grabber.h"
#include "host/platform/x11/xcb_util.h"

#include <QThread>
#include <gtest/gtest.h>

namespace frambo {
namespace {

class X11Grab : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("FRAMBO_TEST_XVFB")) GTEST_SKIP() << "needs FRAMBO_TEST_XVFB and an Xvfb $DISPLAY";
    // Xvfb drops a connection set-up that arrives while it still tears
    // down the previous test's grabber and its segment; a retry gets in.
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (c_ != nullptr) xcb_disconnect(c_);
      if (attempt > 0) QThread::msleep(20 * attempt);
      c_ = xcb_connect(nullptr, nullptr);
      if (xcb_connection_has_error(c_) == 0) break;
    }
    ASSERT_EQ(xcb_connection_has_error(c_), 0);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    grabber_ = X11ShmGrabber::open();
    ASSERT_NE(grabber_, nullptr);
  }
  void TearDown() override {
    if (c_ != nullptr) xcb_disconnect(c_);
  }

  // Fills the root with `pixel` (0xRRGGBB) and one 10x10 block of `block`
  // at (20, 30).
  void paintRoot(quint32 pixel, quint32 block) {
    const uint32_t value = pixel;
    xcb_change_window_attributes(c_, screen_->root, XCB_CW_BACK_PIXEL, &value);
    xcb_clear_area(c_, 0, screen_->root, 0, 0, 0, 0);
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    const uint32_t values[] = {block, XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
    xcb_create_gc(c_, gc, screen_->root, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE, values);
    const xcb_rectangle_t r{20, 30, 10, 10};
    xcb_poly_fill_rectangle(c_, screen_->root, gc, 1, &r);
    xcb_free_gc(c_, gc);
    XcbReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }

  static QByteArray pixelAt(const GrabbedImage &img, int x, int y) {
    return img.bytes.mid((static_cast<qsizetype>(y) * img.width + x) * 4, 4);
  }

  xcb_connection_t *c_ = nullptr;
  xcb_screen_t *screen_ = nullptr;
  std::unique_ptr<X11ShmGrabber> grabber_;
};

TEST_F(X11Grab, WholeRootAsOpaqueBgraTopRowFirst) {
  paintRoot(0x336699, 0xff0000);
  const GrabResult r = grabber_->grabPixels(QRect(0, 0, screen_->width_in_pixels, screen_->height_in_pixels));
  ASSERT_TRUE(r.image.has_value()) << r.message.toStdString();
  const GrabbedImage &img = *r.image;
  EXPECT_EQ(img.width, screen_->width_in_pixels);
  EXPECT_EQ(img.height, screen_->height_in_pixels);
  ASSERT_EQ(img.bytes.size(), qsizetype{img.width} * img.height * 4);
  EXPECT_EQ(pixelAt(img, 0, 0), QByteArray("\x99\x66\x33\xff", 4));
  EXPECT_EQ(pixelAt(img, img.width - 1, img.height - 1), QByteArray("\x99\x66\x33\xff", 4));
  EXPECT_EQ(pixelAt(img, 20, 30), QByteArray("\x00\x00\xff\xff", 4));
  EXPECT_EQ(pixelAt(img, 29, 39), QByteArray("\x00\x00\xff\xff", 4));
  EXPECT_EQ(pixelAt(img, 30, 30), QByteArray("\x99\x66\x33\xff", 4));
}

TEST_F(X11Grab, SubRectangleIsClippedToRootAndBuffersAreNotShared) {
  paintRoot(0x000000, 0x00ff00);
  const int w = screen_->width_in_pixels;
  GrabResult first = grabber_->grabPixels(QRect(20, 30, 5, 5));
  ASSERT_TRUE(first.image.has_value());
  EXPECT_EQ(pixelAt(*first.image, 0, 0), QByteArray("\x00\xff\x00\xff", 4));

  // Held by the caller: the next grab must not write into it.
  const ByteBuffer held = first.image->bytes;
  paintRoot(0xffffff, 0xffffff);
  const GrabResult clipped = grabber_->grabPixels(QRect(w - 4, -10, 100, 20));
  ASSERT_TRUE(clipped.image.has_value());
  EXPECT_EQ(clipped.image->width, 4);
  EXPECT_EQ(clipped.image->height, 10);
  EXPECT_EQ(clipped.image->bytes.size(), 4 * 10 * 4);
  EXPECT_EQ(held.mid(0, 4), QByteArray("\x00\xff\x00\xff", 4));

  const GrabResult outside = grabber_->grabPixels(QRect(w + 10, 0, 10, 10));
  EXPECT_FALSE(outside.image.has_value());
  EXPECT_FALSE(outside.message.isEmpty());
}

// A capture's end gives the buffers back; the next capture must see the
// screen as it is then, not a stale or empty segment.
TEST_F(X11Grab, GrabsAfterReleaseSeeTheCurrentScreen) {
  const QRect root(0, 0, screen_->width_in_pixels, screen_->height_in_pixels);
  paintRoot(0x336699, 0xff0000);
  ASSERT_TRUE(grabber_->grabPixels(root).image.has_value());
  grabber_->release();
  paintRoot(0x102030, 0x00ff00);
  const GrabResult after = grabber_->grabPixels(root);
  ASSERT_TRUE(after.image.has_value()) << after.message.toStdString();
  EXPECT_EQ(pixelAt(*after.image, 0, 0), QByteArray("\x30\x20\x10\xff", 4));
  EXPECT_EQ(pixelAt(*after.image, 25, 35), QByteArray("\x00\xff\x00\xff", 4));
}

// A grab without a kept segment goes in strips over the connection, one
// with a segment in one shared-memory read: both give the same pixels,
// also in the last, shorter strip and at an offset into the root.
TEST_F(X11Grab, StripsAndSegmentGiveTheSamePixels) {
  const int w = screen_->width_in_pixels, h = screen_->height_in_pixels;
  paintRoot(0x336699, 0xff0000);
  const xcb_gcontext_t gc = xcb_generate_id(c_);
  const uint32_t values[] = {0x00ff00, XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
  xcb_create_gc(c_, gc, screen_->root, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE, values);
  const xcb_rectangle_t corner{int16_t(w - 7), int16_t(h - 3), 7, 3};
  xcb_poly_fill_rectangle(c_, screen_->root, gc, 1, &corner);
  xcb_free_gc(c_, gc);
  XcbReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));

  for (const QRect area : {QRect(0, 0, w, h), QRect(13, 29, w - 13, h - 29)}) {
    grabber_->release();
    const GrabResult strips = grabber_->grabPixels(area);
    ASSERT_TRUE(strips.image.has_value()) << strips.message.toStdString();
    ASSERT_TRUE(grabber_->prepare(area));
    const GrabResult segment = grabber_->grabPixels(area);
    ASSERT_TRUE(segment.image.has_value()) << segment.message.toStdString();
    const GrabbedImage &a = *strips.image, &b = *segment.image;
    ASSERT_EQ(a.width, area.width());
    ASSERT_EQ(a.height, area.height());
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(pixelAt(a, a.width - 1, a.height - 1), QByteArray("\x00\xff\x00\xff", 4));
    EXPECT_EQ(pixelAt(a, a.width - 8, a.height - 1), QByteArray("\x99\x66\x33\xff", 4));
    EXPECT_EQ(pixelAt(a, 20 - area.x(), 30 - area.y()), QByteArray("\x00\x00\xff\xff", 4)) << area.x();
  }
}

// A warm segment is the grab's own buffer: an image shares it with no copy,
// and while any copy of its bytes lives (even one taken out of the image)
// no grab writes there and no release unmaps it.
TEST_F(X11Grab, AWarmSegmentIsSharedUntilNoCopyOfItsBytesLives) {
  const QRect root(0, 0, screen_->width_in_pixels, screen_->height_in_pixels);
  grabber_->release();
  EXPECT_FALSE(grabber_->isWarm(root));
  grabber_->warm(root);
  ASSERT_TRUE(grabber_->isWarm(root));

  paintRoot(0x336699, 0xff0000);
  std::optional<GrabbedImage> first = grabber_->grabPixels(root).image;
  ASSERT_TRUE(first.has_value());
  const char *segment = first->bytes.constData();
  ByteBuffer escaped = first->bytes;
  first.reset();

  paintRoot(0x102030, 0x00ff00);
  std::optional<GrabbedImage> second = grabber_->grabPixels(root).image;
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second->bytes.constData(), segment) << "written into the segment a copy still shares";
  EXPECT_EQ(pixelAt(*second, 0, 0), QByteArray("\x30\x20\x10\xff", 4));
  EXPECT_EQ(escaped.mid(0, 4), QByteArray("\x99\x66\x33\xff", 4));

  // Released while shared: the segment stays until the last copy goes.
  grabber_->release();
  EXPECT_TRUE(grabber_->isWarm(root));
  EXPECT_EQ(escaped.mid((30 * qsizetype(root.width()) + 20) * 4, 4), QByteArray("\x00\x00\xff\xff", 4));
  escaped = QByteArray();
  second.reset();
  const std::optional<GrabbedImage> third = grabber_->grabPixels(root).image;
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(third->bytes.constData(), segment) << "no longer shared: the grab goes into the segment again";
  EXPECT_EQ(pixelAt(*third, 25, 35), QByteArray("\x00\xff\x00\xff", 4));
  grabber_->release();
  EXPECT_TRUE(grabber_->isWarm(root)) << "`third` still shares it";
}

}  // namespace
}  // namespace frambo
