// The wlroots screen copy against a real headless sway (in_sway.sh).
#include "host/platform/wlroots/wlr_screencopy_grabber.h"
#include "host/qt_displays.h"
#include "tests/host_wayland/sway_fixture.h"

#include <QPainter>

namespace frambo::testing {

void QuadrantWindow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const int w = width() / 2, h = height() / 2;
  p.fillRect(0, 0, w, h, QColor::fromRgb(kTopLeft));
  p.fillRect(w, 0, width() - w, h, QColor::fromRgb(kTopRight));
  p.fillRect(0, h, w, height() - h, QColor::fromRgb(kBottomLeft));
  p.fillRect(w, h, width() - w, height() - h, QColor::fromRgb(kBottomRight));
}

namespace {

class Screencopy : public SwaySession {
 protected:
  void SetUp() override {
    SwaySession::SetUp();
    if (IsSkipped()) return;
    QString why;
    grabber_ = WlrScreencopyGrabber::open(&why);
    ASSERT_NE(grabber_, nullptr) << why.toStdString();
  }

  std::optional<HostDisplay> display(const QString &name) {
    for (const HostDisplay &d : QtDisplays().displays()) {
      if (d.name == name) return d;
    }
    return std::nullopt;
  }

  static QRgb pixel(const GrabbedImage &img, int x, int y) {
    QRgb value;
    std::memcpy(&value, img.bytes.constData() + (qsizetype(y) * img.width + x) * 4, 4);
    return value;
  }

  // How many of the grab's pixels differ from grim's picture of the same size.
  static int pixelsDiffering(const GrabbedImage &img, const QImage &reference) {
    const QImage ours(reinterpret_cast<const uchar *>(img.bytes.constData()), img.width, img.height, img.width * 4,
                      QImage::Format_ARGB32);
    int differing = 0;
    for (int y = 0; y < img.height; ++y) {
      for (int x = 0; x < img.width; ++x) differing += ours.pixel(x, y) != reference.pixel(x, y);
    }
    return differing;
  }

  // Shows a full-screen quadrant window on `output` and waits until the
  // compositor has drawn it.
  std::unique_ptr<QuadrantWindow> showQuadrants(const QString &output) {
    auto w = std::make_unique<QuadrantWindow>();
    w->winId();  // the native window, to put on the output
    w->windowHandle()->setScreen(screenNamed(output));
    w->showFullScreen();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get(), 5000));
    const std::optional<HostDisplay> d = display(output);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const GrabResult r = grabber_->grab(*d);
          return r.image && pixel(*r.image, 2, 2) == QuadrantWindow::kTopLeft &&
                 pixel(*r.image, 2, r.image->height - 3) == QuadrantWindow::kBottomLeft;
        },
        5000))
        << "the compositor never showed the window on " << output.toStdString();
    return w;
  }

  std::unique_ptr<WlrScreencopyGrabber> grabber_;
};

TEST_F(Screencopy, OutputsCarryNamesLayoutAndPixelSizes) {
  const QList<WlrScreencopyGrabber::Output> outputs = grabber_->outputs();
  ASSERT_EQ(outputs.size(), 2);
  QMap<QString, WlrScreencopyGrabber::Output> byName;
  for (const auto &o : outputs) byName.insert(o.name, o);
  ASSERT_TRUE(byName.contains(QStringLiteral("HEADLESS-1")));
  ASSERT_TRUE(byName.contains(QStringLiteral("HEADLESS-2")));
  EXPECT_EQ(byName[QStringLiteral("HEADLESS-1")].logical, QRect(0, 0, 640, 480));
  EXPECT_EQ(byName[QStringLiteral("HEADLESS-1")].pixels, QSize(640, 480));
  EXPECT_EQ(byName[QStringLiteral("HEADLESS-2")].logical, QRect(640, 0, 400, 300));
  EXPECT_EQ(byName[QStringLiteral("HEADLESS-2")].pixels, QSize(800, 600));
  EXPECT_EQ(byName[QStringLiteral("HEADLESS-2")].scale, 2);
}

// Each output of Qt's screens, at its pixel size, pixel for pixel what grim
// reads; the top row first whatever the frame's orientation flag said.
TEST_F(Screencopy, EachDisplayAtItsPixelSizeEqualsGrimTopRowFirst) {
  struct Case {
    const char *output;
    QSize pixels;
  };
  for (const Case &c : {Case{"HEADLESS-1", {640, 480}}, Case{"HEADLESS-2", {800, 600}}}) {
    SCOPED_TRACE(c.output);
    const QString name = QString::fromLatin1(c.output);
    const auto window = showQuadrants(name);
    const std::optional<HostDisplay> d = display(name);
    ASSERT_TRUE(d.has_value());
    const GrabResult r = grabber_->grab(*d);
    ASSERT_TRUE(r.image.has_value()) << r.message.toStdString();
    const GrabbedImage &img = *r.image;
    EXPECT_EQ(QSize(img.width, img.height), c.pixels);
    ASSERT_EQ(img.bytes.size(), qsizetype(img.width) * img.height * 4);
    EXPECT_EQ(pixel(img, img.width - 3, 2), QuadrantWindow::kTopRight);
    EXPECT_EQ(pixel(img, img.width - 3, img.height - 3), QuadrantWindow::kBottomRight);

    const QImage reference = grim(name);
    if (reference.isNull()) continue;  // grim is a check beside ours, not needed
    ASSERT_EQ(reference.size(), c.pixels);
    EXPECT_EQ(pixelsDiffering(img, reference), 0);
  }
}

// A turned or flipped output is copied in its own orientation; the grab is
// the picture as the user sees it, as grim reads it.
TEST_F(Screencopy, TurnedAndFlippedOutputsEqualGrim) {
  struct Restore {
    ~Restore() { swayCommand("output HEADLESS-1 transform normal"); }
  } restore;
  const auto window = showQuadrants(QStringLiteral("HEADLESS-1"));
  for (const char *transform : {"90", "180", "270", "flipped", "flipped-90", "flipped-180", "flipped-270"}) {
    SCOPED_TRACE(transform);
    ASSERT_TRUE(swayCommand(QByteArray("output HEADLESS-1 transform ") + transform));
    const bool quarter = QByteArray(transform).endsWith("90") || QByteArray(transform).endsWith("270");
    const QSize upright = quarter ? QSize(480, 640) : QSize(640, 480);
    // Until the compositor has drawn the window anew at the turned size.
    QImage reference;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          reference = grim(QStringLiteral("HEADLESS-1"));
          return reference.size() == upright && reference.pixel(2, 2) == QuadrantWindow::kTopLeft &&
                 reference.pixel(upright.width() - 3, upright.height() - 3) == QuadrantWindow::kBottomRight;
        },
        10000))
        << "grim never showed the window upright at the turned size";
    std::optional<HostDisplay> d = display(QStringLiteral("HEADLESS-1"));
    ASSERT_TRUE(d.has_value());
    const GrabResult r = grabber_->grab(*d);
    ASSERT_TRUE(r.image.has_value()) << r.message.toStdString();
    const GrabbedImage &img = *r.image;
    ASSERT_EQ(QSize(img.width, img.height), upright);
    EXPECT_EQ(pixelsDiffering(img, reference), 0);
  }
}

// Qt rounds a fractional scale up; the displays take the compositor's pixel
// size and scale from the grabber, so the size an area shows while it is
// picked is the size of its copy.
TEST_F(Screencopy, DisplaysAtAFractionalScaleHaveTheCompositorsPixelSize) {
  struct Restore {
    ~Restore() { swayCommand("output HEADLESS-2 scale 2"); }
  } restore;
  ASSERT_TRUE(swayCommand("output HEADLESS-2 scale 1.5"));
  QtDisplays displays;
  displays.setOutputPixels([this](const QString &name) { return grabber_->outputPixels(name); });
  std::optional<HostDisplay> d;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const HostDisplay &each : displays.displays()) {
          if (each.name == QLatin1String("HEADLESS-2") && each.geometry.width() == 533) d = each;
        }
        return d.has_value();
      },
      5000))
      << "Qt never saw HEADLESS-2 at scale 1.5";
  EXPECT_EQ(d->pixelRect.size(), QSize(800, 600));
  EXPECT_NEAR(d->scale, 800.0 / 533, 1e-9);
  const GrabResult r = grabber_->grab(*d);
  ASSERT_TRUE(r.image.has_value()) << r.message.toStdString();
  EXPECT_EQ(QSize(r.image->width, r.image->height), QSize(800, 600));
}

TEST_F(Screencopy, KeepsItsBufferAcrossGrabsAndGivesItBack) {
  const auto window = showQuadrants(QStringLiteral("HEADLESS-1"));
  const std::optional<HostDisplay> d = display(QStringLiteral("HEADLESS-1"));
  ASSERT_TRUE(d.has_value());
  const QRect pixels(0, 0, 640, 480);
  grabber_->warm(pixels);
  EXPECT_TRUE(grabber_->isWarm(pixels));
  const char *first = nullptr;
  {
    const GrabResult r = grabber_->grab(*d);
    ASSERT_TRUE(r.image.has_value());
    first = r.image->bytes.constData();
  }
  const GrabResult held = grabber_->grab(*d);
  ASSERT_TRUE(held.image.has_value());
  EXPECT_EQ(held.image->bytes.constData(), first) << "a warm grab writes into the kept buffer";
  // Its own copy of what it held: the compositor's picture may change
  // between grabs, a held image may not.
  const QByteArray heldBefore(held.image->bytes.constData(), held.image->bytes.size());
  const GrabResult second = grabber_->grab(*d);
  ASSERT_TRUE(second.image.has_value());
  EXPECT_NE(second.image->bytes.constData(), held.image->bytes.constData()) << "never into an image still held";
  EXPECT_EQ(QByteArray(held.image->bytes.constData(), held.image->bytes.size()), heldBefore)
      << "the held image changed under a later grab";
  grabber_->release();
  EXPECT_FALSE(grabber_->isWarm(pixels));
  EXPECT_TRUE(grabber_->grab(*d).image.has_value()) << "grabs again after a release";
}

TEST_F(Screencopy, UnknownDisplayFailsWithItsName) {
  HostDisplay ghost;
  ghost.name = QStringLiteral("NOWHERE-7");
  ghost.geometry = QRect(5000, 5000, 10, 10);
  const GrabResult r = grabber_->grab(ghost);
  EXPECT_FALSE(r.image.has_value());
  EXPECT_TRUE(r.message.contains(QLatin1String("NOWHERE-7"))) << r.message.toStdString();
}

}  // namespace
}  // namespace frambo::testing
