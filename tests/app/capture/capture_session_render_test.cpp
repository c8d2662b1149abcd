#include "app/annotations/annotations.h"
#include "tests/app/capture/capture_session_fixture.h"
#include "tests/support/await.h"
#include "tests/support/held_workers.h"
#include "toolkit/core/errors.h"

#include <QImage>
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <memory>

namespace frambo::testing {
namespace {

// Opaque pixels that differ from their neighbours, so any shift shows.
QImage noise(int w, int h, quint32 seed = 7) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      line[x] = 0xFF000000u | (seed >> 8);
    }
  }
  return image;
}

QImage decoded(const QByteArray &png) {
  return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

class SessionRender : public SessionTest {
 protected:
  // Starts a capture of a display of the image's size at `scale` and
  // attaches the image as its frozen screen.
  void freeze(const QImage &image, double scale = 2.0) {
    const ScreenTarget target{scale, 7, Size(image.width() / scale, image.height() / scale), {}};
    session->start(target, CaptureMode::region);
    await(session->attachScreen(std::make_unique<CapturedScreen>(image, target)));
  }

  static std::unique_ptr<CapturedScreen> screenOf(const QImage &image, double scale = 2.0) {
    return std::make_unique<CapturedScreen>(
        image, ScreenTarget{scale, 7, Size(image.width() / scale, image.height() / scale), {}});
  }

  static QSize sizeOf(const QImage &image) { return image.size(); }
};

TEST_F(SessionRender, MosaicsHaveOnePixelPerBlockInBlockOrder) {
  EXPECT_FALSE(session->paintContext());
  freeze(QImage(3024, 1964, QImage::Format_ARGB32_Premultiplied));
  const auto context = session->paintContext();
  ASSERT_TRUE(context);
  ASSERT_EQ(context->mosaics().size(), 4u);
  const std::pair<double, QSize> expected[] = {{8, {189, 123}}, {16, {95, 62}}, {24, {63, 41}}, {32, {48, 31}}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(context->mosaics()[i].blockSize, expected[i].first);
    EXPECT_EQ(context->mosaics()[i].image.size(), expected[i].second) << expected[i].first;
  }
}

TEST_F(SessionRender, MosaicPixelsAverageTheAreaTheyCover) {
  // 16 x 16 device-pixel tiles: at scale 2 each tile is one block of 8.
  QImage tiles(64, 32, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) tiles.setPixel(x, y, qRgb(x / 16 * 60, y / 16 * 200, 30));
  // Left half black, right half white, 20 wide: the 8-block mosaic is 2 wide
  // at scale 1.25, each pixel covering 10 source columns.
  QImage halves(20, 10, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) halves.setPixel(x, y, x < 9 ? qRgb(0, 0, 0) : qRgb(250, 250, 250));

  freeze(tiles);
  const QImage m8 = session->mosaics().at(8);
  ASSERT_EQ(m8.size(), QSize(4, 2));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(m8.pixel(x, y), qRgb(x * 60, y * 200, 30)) << x << "," << y;
  // Block 24 at scale 2: 48 x 48 device pixels per mosaic pixel, so the
  // 64-wide image gives 2 columns of 32 columns each.
  const QImage m24 = session->mosaics().at(24);
  ASSERT_EQ(m24.size(), QSize(2, 1));
  EXPECT_EQ(m24.pixel(0, 0), qRgb(30, 100, 30));
  EXPECT_EQ(m24.pixel(1, 0), qRgb(150, 100, 30));

  freeze(halves, 1.25);
  const QImage h8 = session->mosaics().at(8);
  ASSERT_EQ(h8.size(), QSize(2, 1));
  EXPECT_EQ(h8.pixel(0, 0), qRgb(25, 25, 25));  // one white column of ten
  EXPECT_EQ(h8.pixel(1, 0), qRgb(250, 250, 250));
}

// Large screens are averaged from a mip level: every mosaic pixel stays
// within a few levels of the exact mean of the area it covers, which a
// shifted, mis-sized or channel-swapped build would be far from.
TEST_F(SessionRender, MosaicsOfALargeScreenStayCloseToTheExactAreaMean) {
  const int W = 2000, H = 1200;
  QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) image.setPixel(x, y, qRgb(x * 255 / W, y * 255 / H, (x / 50 + y / 50) % 2 * 200));
  freeze(image, 2.0);

  // Exact area weights along one axis for output pixel i of n.
  const auto covered = [](int source, int n, int i) {
    std::vector<std::pair<int, double>> weights;
    const double a = double(i) * source / n, b = std::min(double(source), double(i + 1) * source / n);
    for (int p = int(a); p < b; ++p) weights.push_back({p, std::min(b, p + 1.0) - std::max(a, double(p))});
    return weights;
  };
  for (const double block : {8.0, 16.0, 24.0, 32.0}) {
    const QImage m = session->mosaics().at(block);
    ASSERT_EQ(m.size(), QSize(int(std::ceil(W / (block * 2))), int(std::ceil(H / (block * 2))))) << block;
    int worst = 0;
    for (int oy = 0; oy < m.height(); ++oy) {
      const auto rows = covered(H, m.height(), oy);
      for (int ox = 0; ox < m.width(); ++ox) {
        const auto columns = covered(W, m.width(), ox);
        double sum[3] = {0, 0, 0}, area = 0;
        for (const auto &[y, wy] : rows)
          for (const auto &[x, wx] : columns) {
            const QRgb p = image.pixel(x, y);
            sum[0] += wx * wy * qRed(p), sum[1] += wx * wy * qGreen(p), sum[2] += wx * wy * qBlue(p);
            area += wx * wy;
          }
        const QRgb got = m.pixel(ox, oy);
        const int channels[3] = {qRed(got), qGreen(got), qBlue(got)};
        for (int c = 0; c < 3; ++c) worst = std::max(worst, int(std::abs(channels[c] - sum[c] / area) + 0.5));
      }
    }
    EXPECT_LE(worst, 5) << "block " << block;
  }
}

TEST_F(SessionRender, AnAbandonedBuildStoresNothing) {
  const QImage image = noise(640, 480);
  startCapture();
  HeldWorkers held;
  auto building = session->attachScreen(screenOf(image));
  EXPECT_FALSE(session->paintContext());
  session->reset();
  // The session let go of the image at once; only the build holds it now.
  EXPECT_EQ(session->screen(), nullptr);
  const int before = notifications;
  held.release();
  await(std::move(building));
  EXPECT_TRUE(session->mosaics().empty());
  EXPECT_FALSE(session->paintContext());
  EXPECT_EQ(notifications, before);
  EXPECT_TRUE(image.isDetached());  // nobody else holds the pixels
}

TEST_F(SessionRender, AScaleNoDisplayHasBuildsNoMosaic) {
  // 1e-284 makes the block count overflow an int; 1e-6 asks for more
  // blocks than any image has pixels.
  for (const double scale : {1e-284, 1e-6}) {
    startCapture();
    EXPECT_THROW(await(session->attachScreen(screenOf(noise(64, 48), scale))), StateError) << scale;
    EXPECT_TRUE(session->mosaics().empty());
    session->reset();
  }
}

TEST_F(SessionRender, ALaterScreenReplacesTheFirstAndItsMosaics) {
  const QImage first = noise(640, 480), second = noise(320, 160);
  startCapture();
  auto a = session->attachScreen(screenOf(first));
  auto b = session->attachScreen(screenOf(second));
  await(std::move(b));
  await(std::move(a));
  ASSERT_NE(session->screen(), nullptr);
  EXPECT_EQ(session->screen()->image().size(), QSize(320, 160));
  EXPECT_EQ(session->mosaics().at(8).size(), QSize(20, 10));
  EXPECT_TRUE(first.isDetached());

  // An attach after the mosaics are in place frees them too.
  await(session->attachScreen(screenOf(first)));
  EXPECT_EQ(session->mosaics().at(8).size(), QSize(40, 30));
  EXPECT_TRUE(second.isDetached());
}

TEST_F(SessionRender, TheCropComesOutAtDeviceResolutionWithTheCapturedPixels) {
  const QImage image = noise(400, 300);
  freeze(image);
  struct Case {
    Rect crop;
    QSize size;
    QPoint origin;  // device pixel under the output's first pixel
  } cases[] = {
      {Rect::fromLTWH(10, 20, 100.25, 50.5), {201, 101}, {20, 40}},
      {Rect::fromLTWH(10.25, 20.75, 30, 20), {60, 40}, {21, 42}},
      {Rect(0, 0, 200, 150), {400, 300}, {0, 0}},
  };
  for (const Case &c : cases) {
    session->setSelection(c.crop);
    const QImage out = decoded(await(session->renderCropPng()));
    ASSERT_EQ(out.size(), c.size) << c.crop.left;
    bool same = true;
    for (int y = 0; y < out.height() && same; ++y)
      for (int x = 0; x < out.width() && same; ++x)
        same = out.pixel(x, y) == image.pixel(c.origin.x() + x, c.origin.y() + y);
    EXPECT_TRUE(same) << c.crop.left;
  }
}

TEST_F(SessionRender, AnnotationsArePaintedInListOrderOnlyIntoTheFullRender) {
  const QImage image = noise(400, 300);
  freeze(image);
  session->setSelection(Rect(0, 0, 200, 150));
  const auto colored = [](QRgb color) { return ToolStyle::defaultFor(Tool::rect).copyWith({.color = color}); };
  // Two outlines on the same spot, red under blue, and a red one apart.
  place({rect(20, 20, 80, 80, colored(0xFFFF0000)), rect(20, 20, 80, 80, colored(0xFF0000FF)),
         rect(100, 20, 150, 80, colored(0xFFFF0000))});

  const QImage crop = decoded(await(session->renderCropPng()));
  EXPECT_EQ(crop, image);

  const QImage full = decoded(await(session->renderPng()));
  EXPECT_EQ(full.pixel(40, 100), qRgb(0, 0, 255));        // the later on top
  EXPECT_EQ(full.pixel(200, 100), qRgb(255, 0, 0));       // the one apart
  EXPECT_EQ(full.pixel(100, 100), image.pixel(100, 100));  // inside an outline
  EXPECT_EQ(full.pixel(350, 250), image.pixel(350, 250));  // outside every mark
}

TEST_F(SessionRender, APolylineInProgressIsCommittedByRendering) {
  freeze(noise(400, 300));
  session->setSelection(Rect(0, 0, 200, 150));
  session->setTool(Tool::polyline);
  session->addPolylineVertex({20, 20});
  session->addPolylineVertex({150, 20});
  session->addPolylineVertex({150, 120});
  const QImage plain = decoded(await(session->renderCropPng()));
  EXPECT_EQ(session->draft(), nullptr);
  ASSERT_EQ(session->annotations().size(), 1u);
  EXPECT_EQ(session->annotations()[0]->tool(), Tool::polyline);
  EXPECT_EQ(session->selectedIndex(), 0);
  EXPECT_TRUE(session->canUndo());

  const QImage full = decoded(await(session->renderPng()));
  EXPECT_NE(full.pixel(170, 40), plain.pixel(170, 40));  // on the first segment
}

TEST_F(SessionRender, RenderingNeedsAFrozenScreenMosaicsAndAUsableCropArea) {
  const auto fails = [&] {
    const std::exception_ptr error = failureOf(session->renderPng());
    if (!error) return false;
    try {
      std::rethrow_exception(error);
    } catch (const StateError &) {
      return true;
    } catch (...) {
      return false;
    }
  };
  startCapture();
  session->setSelection(Rect(0, 0, 100, 100));
  EXPECT_TRUE(fails()) << "no screen";

  HeldWorkers held;
  auto building = session->attachScreen(screenOf(noise(1600, 1200)));
  EXPECT_TRUE(fails()) << "no mosaics yet";
  held.release();
  await(std::move(building));
  EXPECT_FALSE(fails());

  const std::optional<Rect> unusable[] = {
      std::nullopt, Rect(10, 10, 10, 50), Rect(10, 10, 10.2, 50), Rect(50, 50, 20, 80), Rect(50, 50, 80, 20)};
  for (const auto &crop : unusable) {
    session->setSelection(crop);
    EXPECT_TRUE(fails()) << (crop ? crop->width() : -1);
  }
}

}  // namespace
}  // namespace frambo::testing
