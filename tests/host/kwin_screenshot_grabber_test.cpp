// The KWin grabber against the stand-in for KWin's screenshot service
// (tests/e2e/kwin_screenshot_service.py) on a private session bus.
#include "host/platform/session_backends.h"
#include "host/platform/kwin/kwin_screenshot_grabber.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/test_env.h"
#include "toolkit/core/debug_print.h"

#include <QDBusMessage>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

#ifndef FRAMBO_KWIN_STAND_IN
#error "FRAMBO_KWIN_STAND_IN names the stand-in's script"
#endif

namespace frambo {
namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

// Answers every grab with one 2x2 image.
class FallbackGrabber : public ScreenGrabber {
 public:
  // Lets a test tell whether the fallback was asked, apart from what the grab returned.
  int grabs = 0;
  GrabResult grab(const HostDisplay &) override {
    ++grabs;
    return {GrabbedImage{2, 2, QByteArray(16, '\x7f')}, {}};
  }
  bool composited() const override { return false; }
};

HostDisplay display(const QString &name, int width, int height) {
  HostDisplay d;
  d.name = name;
  d.geometry = QRect(0, 0, width, height);
  d.pixelRect = d.geometry;
  return d;
}

class KWinGrabberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = std::make_unique<testing::PrivateSessionBus>(testing::currentTestRoot);
    ASSERT_FALSE(bus_->address().isEmpty()) << "dbus-daemon is needed";
    // The address goes into the child's environment alone; the test process keeps its own session
    // bus address.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
    service_.setProcessEnvironment(env);
    service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // 640x480 of 32-bit pixels is more than the pipe holds: a writer that
    // answers after its pixels waits for the reader.
    service_.start(kPython, {QStringLiteral(FRAMBO_KWIN_STAND_IN), QStringLiteral("serve"), QStringLiteral("--format"),
                             QStringLiteral("6"), QStringLiteral("SMALL=64x48@1"), QStringLiteral("LARGE=640x480@1")});
    while (!output_.contains("ready") && service_.waitForReadyRead(30000)) output_ += service_.readAll();
    ASSERT_TRUE(output_.contains("ready")) << "the stand-in did not start";
    // Connects by address under a name of its own, apart from Qt's shared session bus connection.
    connection_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(bus_->address(), QStringLiteral("kwin-grabber-test")));
    ASSERT_TRUE(connection_->isConnected());
    // The hook captures this fixture, so it must not outlive it: TearDown() puts the previous one
    // back.
    previousHook_ = setDebugPrintHook([this](const QString &line) { log_.append(line); });
  }
  void TearDown() override {
    setDebugPrintHook(previousHook_);
    service_.kill();
    // Waits for the process to end, so that QProcess is not destroyed while its child still runs.
    service_.waitForFinished();
    // Qt keeps connections by name. Without this the next test's connectToBus() would get this one
    // back, bound to a bus that is gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("kwin-grabber-test"));
  }

  void mode(const char *name) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
                                       QStringLiteral("org.frambo.test.KWin"), QStringLiteral("SetMode"));
    call << QString::fromLatin1(name);
    ASSERT_EQ(connection_->call(call, QDBus::Block, 10000).type(), QDBusMessage::ReplyMessage);
  }

  // Without a fallback a refusal becomes the grab's own error. A test of a stalled service passes
  // a short timeout, so as not to wait out the default one.
  std::unique_ptr<KWinScreenshotGrabber> grabber(std::unique_ptr<ScreenGrabber> fallback = nullptr,
                                                 int timeoutMs = KWinScreenShot2::kTimeoutMs) {
    return std::make_unique<KWinScreenshotGrabber>(KWinScreenShot2(*connection_, timeoutMs), std::move(fallback));
  }

  // The stand-in's pattern for an output of that size, as it writes it.
  QImage pattern(const char *name, int width, int height) {
    const QString file = testing::currentTestRoot + QStringLiteral("/pattern.ppm");
    QProcess::execute(
        kPython, {QStringLiteral(FRAMBO_KWIN_STAND_IN), QStringLiteral("pattern"), QLatin1String(name),
                  QStringLiteral("0"), QStringLiteral("0"), QString::number(width), QString::number(height), file});
    // A PPM has no alpha, so the pixels load opaque and compare as whole 32-bit words. If the
    // script wrote nothing the image is null, which the size check in expectPattern() catches.
    return QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }

  // Sizes are asserted before any pixel is read: the comparison loop indexes the raw bytes and
  // relies on there being enough of them.
  void expectPattern(const GrabResult &result, const char *name, int width, int height) {
    ASSERT_TRUE(result.image) << result.message.toStdString();
    ASSERT_EQ(result.image->width, width);
    ASSERT_EQ(result.image->height, height);
    // Rows are packed without padding: 64x48 gives 64 * 48 * 4 = 12288 bytes.
    ASSERT_EQ(result.image->bytes.size(), qsizetype(width) * height * 4);
    const QImage want = pattern(name, width, height);
    ASSERT_EQ(want.size(), QSize(width, height));
    // Wrong pixels are counted and reported once; a check for each would print up to 307200
    // failures for the 640x480 output.
    int wrong = 0;
    const auto *got = reinterpret_cast<const uint32_t *>(result.image->bytes.constData());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) wrong += got[y * width + x] != want.pixel(x, y);
    }
    EXPECT_EQ(wrong, 0);
  }

  int logged(const QString &part) const {
    return int(std::count_if(log_.begin(), log_.end(), [&](const QString &l) { return l.contains(part); }));
  }

  // Members are destroyed in reverse order, so the connection and the process go before the bus
  // they use.
  std::unique_ptr<testing::PrivateSessionBus> bus_;
  QProcess service_;
  QByteArray output_;
  std::unique_ptr<QDBusConnection> connection_;
  QStringList log_;
  DebugPrintHook previousHook_;
};

TEST_F(KWinGrabberTest, VersionComesFromTheServiceAndIsNoneWithoutIt) {
  QString why;
  EXPECT_EQ(KWinScreenShot2(*connection_).version(&why), 4u) << why.toStdString();
  service_.kill();
  // While the process lives it could still answer, so the version is asked again only after it has
  // ended.
  service_.waitForFinished();
  EXPECT_FALSE(KWinScreenShot2(*connection_).version(&why));
  EXPECT_TRUE(why.contains(QLatin1String("serves no org.kde.KWin.ScreenShot2"))) << why.toStdString();
}

TEST_F(KWinGrabberTest, ThePatternComesThroughInEitherOrderAndTellsConsent) {
  auto g = grabber();
  // Before the first grab KWin has said neither yes nor no, which is a third state beside true and
  // false.
  EXPECT_EQ(g->authorized(), std::nullopt);
  expectPattern(g->grab(display(QStringLiteral("SMALL"), 64, 48)), "SMALL", 64, 48);
  EXPECT_EQ(g->authorized(), true);
  // Pixels before the answer: read while the answer is awaited, or the
  // writer would wait for a reader that waits for it.
  mode("write-first");
  // 640 * 480 * 4 = 1228800 bytes, against the 65536 a Linux pipe holds by default. The small
  // output's 12288 would fit and could not show a deadlock.
  expectPattern(g->grab(display(QStringLiteral("LARGE"), 640, 480)), "LARGE", 640, 480);
  mode("allow");
  expectPattern(g->grab(display(QStringLiteral("LARGE"), 640, 480)), "LARGE", 640, 480);
  while (!output_.contains("CaptureScreen SMALL") && service_.waitForReadyRead(5000)) output_ += service_.readAll();
  EXPECT_TRUE(output_.contains("CaptureScreen SMALL native=1 cursor=0")) << output_.toStdString();
}

TEST_F(KWinGrabberTest, ARefusalGoesToTheFallbackAndIsLoggedOnce) {
  auto fallback = std::make_unique<FallbackGrabber>();
  // Taken before the move, which leaves `fallback` null. The pointer is only good while the
  // grabber lives.
  FallbackGrabber *next = fallback.get();
  auto g = grabber(std::move(fallback));
  mode("refuse");
  // Two rounds, since one could not show the difference: the fallback serves both grabs, but the
  // refusal is logged for the first alone.
  for (int i = 0; i < 2; ++i) {
    const GrabResult r = g->grab(display(QStringLiteral("SMALL"), 64, 48));
    ASSERT_TRUE(r.image) << r.message.toStdString();
    EXPECT_EQ(r.image->width, 2);
  }
  EXPECT_EQ(next->grabs, 2);
  EXPECT_EQ(g->authorized(), false);
  EXPECT_EQ(logged(QStringLiteral("KWin does not let this program take screenshots")), 1)
      << log_.join('\n').toStdString();
  // KWin is asked again: once it allows, its pixels come back.
  mode("allow");
  expectPattern(g->grab(display(QStringLiteral("SMALL"), 64, 48)), "SMALL", 64, 48);
  // Still 2: the image came from KWin, and the fallback was not asked beside it.
  EXPECT_EQ(next->grabs, 2);
  EXPECT_EQ(g->authorized(), true);
}

TEST_F(KWinGrabberTest, WithoutAFallbackARefusalSaysHowKWinAllowsIt) {
  // With nothing to fall back on, the message has to carry both KWin's error name and the desktop
  // entry key that grants access.
  auto g = grabber();
  mode("refuse");
  const GrabResult r = g->grab(display(QStringLiteral("SMALL"), 64, 48));
  EXPECT_FALSE(r.image);
  EXPECT_TRUE(r.message.contains(QLatin1String("org.kde.KWin.ScreenShot2.Error.NoAuthorized")))
      << r.message.toStdString();
  EXPECT_TRUE(r.message.contains(QLatin1String("X-KDE-DBUS-Restricted-Interfaces"))) << r.message.toStdString();
}

TEST_F(KWinGrabberTest, OtherFailuresFailTheGrabWithoutTheFallback) {
  auto fallback = std::make_unique<FallbackGrabber>();
  FallbackGrabber *next = fallback.get();
  // The 400 ms here is the 0.4 s in the message expected further down.
  auto g = grabber(std::move(fallback), 400);
  GrabResult r = g->grab(display(QStringLiteral("NONE"), 64, 48));
  EXPECT_FALSE(r.image);
  EXPECT_TRUE(r.message.contains(QLatin1String("InvalidScreen"))) << r.message.toStdString();
  // An answer and then no pixels: the grab ends at the timeout.
  mode("stall");
  r = g->grab(display(QStringLiteral("SMALL"), 64, 48));
  EXPECT_FALSE(r.image);
  // The total of 12288 is 64 * 48 * 4, known from the answer although no pixel came.
  EXPECT_EQ(r.message, QStringLiteral("KWin sent 0 of 12288 bytes of its screenshot, then nothing for 0.4 s"));
  // Half the pixels, then the end of the pipe.
  mode("short");
  r = g->grab(display(QStringLiteral("SMALL"), 64, 48));
  EXPECT_FALSE(r.image);
  EXPECT_EQ(r.message, QStringLiteral("KWin's screenshot ended after 6144 of its 12288 bytes"));
  // A fallback was there for all three failures and was not used: it is kept for a refusal.
  EXPECT_EQ(next->grabs, 0);
  // A wrong name, a stall and a cut-off image tell nothing about consent, even where KWin had
  // answered the call.
  EXPECT_EQ(g->authorized(), std::nullopt);
}

TEST_F(KWinGrabberTest, ConsentIsAskedWithAOnePixelScreenshot) {
  auto g = grabber();
  EXPECT_EQ(g->askConsent(), true);
  EXPECT_EQ(g->authorized(), true);
  mode("refuse");
  EXPECT_EQ(g->askConsent(), false);
  EXPECT_EQ(g->authorized(), false);
  while (!output_.contains("CaptureArea refused") && service_.waitForReadyRead(5000)) output_ += service_.readAll();
  // The loop above waits for the refusal, the later of the two requests, so the line of the first
  // one has been read by now.
  EXPECT_TRUE(output_.contains("CaptureArea 0,0 1x1")) << output_.toStdString();
  // Gone: nothing said either way, the last answer stands.
  service_.kill();
  service_.waitForFinished();
  EXPECT_EQ(g->askConsent(), false);
}

TEST_F(KWinGrabberTest, TheSessionTakesKWinWithoutAScreenCopyUnlessAnotherIsForced) {
  // No socket has this name, so the screencopy backend cannot connect, even when the tests run
  // inside a real Wayland session.
  const char *noCompositor = "frambo-test-no-such-compositor";
  auto chosen = makeWaylandGrabber(CaptureBackend::automatic, *connection_, noCompositor);
  ASSERT_NE(dynamic_cast<KWinScreenshotGrabber *>(chosen.get()), nullptr);
  expectPattern(chosen->grab(display(QStringLiteral("SMALL"), 64, 48)), "SMALL", 64, 48);
  EXPECT_EQ(logged(QStringLiteral("[capture] screen capture through KWin's ScreenShot2, version 4")), 1);

  // KWin's service is running here, yet a forced backend is not swapped for it. The factory still
  // returns a grabber, and the reason comes out of the grab.
  GrabResult r = makeWaylandGrabber(CaptureBackend::screencopy, *connection_, noCompositor)
                     ->grab(display(QStringLiteral("SMALL"), 64, 48));
  EXPECT_FALSE(r.image);
  EXPECT_TRUE(r.message.startsWith(QLatin1String("no screen capture on this Wayland session: cannot connect")))
      << r.message.toStdString();

  // Now neither way works, so the message alone tells which backend was tried.
  service_.kill();
  service_.waitForFinished();
  r = makeWaylandGrabber(CaptureBackend::kwin, *connection_, noCompositor)
          ->grab(display(QStringLiteral("SMALL"), 64, 48));
  EXPECT_FALSE(r.image);
  EXPECT_TRUE(r.message.contains(QLatin1String("org.kde.KWin on the session bus serves no org.kde.KWin.ScreenShot2")))
      << r.message.toStdString();
  EXPECT_FALSE(r.message.contains(QLatin1String("cannot connect"))) << "screencopy was not forced";
}

}  // namespace
}  // namespace frambo
