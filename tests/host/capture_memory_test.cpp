// The capture buffers kept warm between captures and given back after a
// capture or under memory pressure. The pressure trigger is a pipe standing
// in for the PSI file. The live part needs FRAMBO_TEST_XVFB (capture_memory_test.sh runs
// it on a 3840x2160 Xvfb, where a frame is 33 MB) and skips otherwise.
#include "host/capture_handler.h"
#include "host/display_lookup.h"
#include "host/host_platform.h"
#include "host/memory_pressure.h"
#include "tests/host/fake_services.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/channel/channel_codec.h"
#include "toolkit/channel/large_buffer.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace frambo {
namespace {

TEST(MemoryPressureWatch, FiresOncePerEventOfAPipeOrAnEventfd) {
  for (const bool pipeFd : {true, false}) {
    int fds[2] = {-1, -1};
    if (pipeFd) {
      ASSERT_EQ(::pipe(fds), 0);
    } else {
      fds[0] = fds[1] = ::eventfd(0, EFD_CLOEXEC);
      ASSERT_GE(fds[0], 0);
    }
    const int writer = pipeFd ? fds[1] : ::dup(fds[1]);
    std::atomic<int> fired{0};
    {
      auto watch = MemoryPressureWatch::fromFd(fds[0], [&] { ++fired; });
      for (int i = 1; i <= 2; ++i) {
        const uint64_t one = 1;
        ASSERT_EQ(::write(writer, &one, sizeof one), ssize_t(sizeof one));
        ASSERT_TRUE(QTest::qWaitFor([&] { return fired == i; }, 5000)) << (pipeFd ? "pipe" : "eventfd") << " event " << i;
      }
      QTest::qWait(50);
      EXPECT_EQ(fired, 2) << "drained: no event fires twice";
    }  // the watch stops and closes its descriptor
    ::close(writer);
  }
}

TEST(MemoryPressureWatch, WithoutPsiThereIsNoWatchAndTheReasonSays) {
  QString why;
  EXPECT_EQ(MemoryPressureWatch::openSystem([] {}, &why, "/nonexistent/pressure/memory"), nullptr);
  EXPECT_TRUE(why.contains(QStringLiteral("/nonexistent/pressure/memory"))) << why.toStdString();
}

// The "some" stall total of the system's memory pressure, or -1.
qint64 memoryStallTotal() {
  QFile f(QStringLiteral("/proc/pressure/memory"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray some = f.readLine();
  const qsizetype at = some.indexOf("total=");
  return at < 0 ? -1 : some.mid(at + 6).trimmed().toLongLong();
}

// The trigger's file always polls as readable: only its priority events
// are pressure.
TEST(MemoryPressureWatch, ARealTriggerIsQuietWhileNothingStalls) {
  std::atomic<int> fired{0};
  QString why;
  const qint64 before = memoryStallTotal();
  auto watch = MemoryPressureWatch::openSystem([&] { ++fired; }, &why);
  if (!watch) GTEST_SKIP() << "no pressure trigger here: " << why.toStdString();
  QTest::qWait(500);
  watch.reset();
  if (memoryStallTotal() != before) GTEST_SKIP() << "the system stalled on memory meanwhile";
  EXPECT_EQ(fired, 0);
}

// Answers a call to `host`'s handler, once, with null.
void expectNullReply(testing::FakeHost &host, const QString &method, const ChannelValue &args = {}) {
  std::optional<HostReply> got;
  int count = 0;
  host.handler.handle(method, args, [&](const HostReply &r) {
    ++count;
    got = r;
  });
  if (!got) EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 2000)) << method.toStdString();
  QCoreApplication::processEvents();
  EXPECT_EQ(count, 1) << method.toStdString();
  ASSERT_TRUE(got.has_value()) << method.toStdString();
  EXPECT_EQ(got->kind, HostReply::Kind::Value) << got->code.toStdString();
  EXPECT_TRUE(got->value.isNull()) << got->value.debugString().toStdString();
}

// A capture that follows at once keeps the grab buffers; they go once no
// capture has followed for a while.
TEST(CaptureMemory, GrabBuffersGoAfterTheLastCaptureOnly) {
  testing::FakeHost host;
  host.displays.list = {testing::FakeDisplays::display(7, QRect(0, 0, 600, 400), 2.0),
                        testing::FakeDisplays::display(9, QRect(600, 0, 800, 600), 1.0)};
  MainWindow window(&host.displays, &host.grabber);
  host.handler.setWindow(&window);
  const ChannelValue display7 = ChannelValue::Map{{QStringLiteral("displayId"), qint64{7}}};
  expectNullReply(host, capture_method::enterOverlay, display7);
  expectNullReply(host, capture_method::exitOverlay);
  expectNullReply(host, capture_method::enterOverlay, display7);
  QTest::qWait(CaptureMemory::kReleaseAfterMs + 300);
  EXPECT_EQ(host.grabber.releases, 0) << "released under a running capture";
  expectNullReply(host, capture_method::exitOverlay);
  EXPECT_EQ(host.grabber.releases, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return host.grabber.releases == 1; }, CaptureMemory::kReleaseAfterMs * 5));
}

qint64 rssBytes() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QList<QByteArray> fields = f.readAll().split(' ');
  return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

class LiveMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("FRAMBO_TEST_XVFB")) GTEST_SKIP() << "needs FRAMBO_TEST_XVFB";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    keepLargeBuffersOutOfTheHeap();
    HostPlatform &platform = HostPlatform::shared();
    window_ = std::make_unique<MainWindow>(&platform.displays, platform.backends.grabber.get(), platform.backends.windowState.get());
    handler_ = std::make_unique<CaptureHandler>(platform.services());
    handler_->setWindow(window_.get());
    const std::optional<HostDisplay> d = displayUnderCursor(platform.displays);
    ASSERT_TRUE(d.has_value());
    display_ = *d;
    frame_ = qint64(display_.pixelRect.width()) * display_.pixelRect.height() * 4;
    ASSERT_GE(frame_, qint64{30} << 20) << "run on a large display, or the test cannot tell the buffers from noise";
    ASSERT_EQ(::pipe(pipe_), 0);
    CaptureMemory *memory = &handler_->memory();
    memory->keepBuffersWarm(MemoryPressureWatch::fromFd(pipe_[0], [memory] { memory->onMemoryPressure(); }));
  }
  void TearDown() override {
    handler_.reset();
    if (window_) window_->exitOverlay();
    window_.reset();
    if (pipe_[1] >= 0) ::close(pipe_[1]);
    HostPlatform::shared().backends.grabber->release();
  }
  bool warm() const {
    return HostPlatform::shared().backends.grabber->isWarm(display_.pixelRect) && window_->overlayBufferBytes() >= frame_;
  }
  bool cold() const {
    return !HostPlatform::shared().backends.grabber->isWarm(display_.pixelRect) && window_->overlayBufferBytes() < frame_;
  }
  void pressure() {
    const char byte = 1;
    ASSERT_EQ(::write(pipe_[1], &byte, 1), 1);
  }
  static qint64 settledRss() {
    QTest::qWait(100);
    malloc_trim(0);
    return rssBytes();
  }

  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<CaptureHandler> handler_;
  HostDisplay display_;
  qint64 frame_ = 0;
  int pipe_[2] = {-1, -1};
};

TEST_F(LiveMemory, BuffersStayWarmAcrossCapturesAndGoUnderPressure) {
  ASSERT_TRUE(cold());
  const qint64 bufferFree = settledRss();
  handler_->memory().warmUp();
  ASSERT_TRUE(QTest::qWaitFor([&] { return warm(); }, 10000));
  const qint64 warmRss = settledRss();
  EXPECT_GE(warmRss - bufferFree, frame_ * 3 / 2) << "both frames are mapped, not only reserved";
  EXPECT_LE(warmRss - bufferFree, frame_ * 2 + (qint64{20} << 20));

  // A capture and a second after it: the buffers are still there, no more.
  window_->enterOverlay(display_);
  QTest::qWait(100);
  window_->exitOverlay();
  handler_->handle(capture_method::exitOverlay, {}, [](const HostReply &) {});
  QTest::qWait(CaptureMemory::kReleaseAfterMs + 300);
  EXPECT_TRUE(warm());
  EXPECT_LE(settledRss() - bufferFree, frame_ * 2 + (qint64{20} << 20));

  pressure();
  ASSERT_TRUE(QTest::qWaitFor([&] { return cold(); }, 5000));
  const qint64 released = settledRss();
  EXPECT_LE(released - bufferFree, qint64{20} << 20);
  RecordProperty("buffer_free_MiB", int(bufferFree >> 20));
  RecordProperty("warm_MiB", int(warmRss >> 20));
  RecordProperty("after_pressure_MiB", int(released >> 20));

  // The capture after the pressure maps them afresh and they stay after it.
  window_->enterOverlay(display_);
  window_->exitOverlay();
  handler_->handle(capture_method::exitOverlay, {}, [](const HostReply &) {});
  EXPECT_TRUE(QTest::qWaitFor([&] { return warm(); }, CaptureMemory::kReleaseAfterMs + 10000));
}

// The frozen screen's message buffer is mapped while the overlay comes up
// when the capture freezes at once; for an area capture only after the
// overlay's first frame, which the mapping would hold back.
TEST_F(LiveMemory, TheFrozenFramesBufferWaitsForTheFirstFrameOfAnAreaCapture) {
  // Whether the buffer was there when the overlay's first paint began.
  struct FirstPaint : QObject {
    std::optional<bool> reserved;
    qint64 frame = 0;
    bool eventFilter(QObject *, QEvent *event) override {
      if (event->type() == QEvent::Paint && !reserved) reserved = reservedLargeBufferBytes() >= frame;
      return false;
    }
  } paint;
  paint.frame = frame_;
  window_->installEventFilter(&paint);
  dropReservedLargeBuffers();
  const ChannelValue id(qint64(*display_.displayId));
  for (const bool freeze : {true, false}) {
    paint.reserved.reset();
    handler_->handle(capture_method::enterOverlay,
                     ChannelValue::Map{{QStringLiteral("displayId"), id}, {QStringLiteral("freeze"), freeze}},
                     [](const HostReply &) {});
    if (freeze) EXPECT_GE(reservedLargeBufferBytes(), frame_);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reservedLargeBufferBytes() >= frame_ && paint.reserved; }, 5000))
        << "freeze " << freeze;
    ASSERT_TRUE(paint.reserved.has_value()) << "the overlay was never painted";
    EXPECT_EQ(*paint.reserved, freeze) << "freeze " << freeze;
    handler_->handle(capture_method::exitOverlay, {}, [](const HostReply &) {});
    dropReservedLargeBuffers();
  }
  window_->removeEventFilter(&paint);
}

// With the grab segment warm, the frozen screen's reply is built around the
// overlay's backdrop in the segment: no frame-sized message buffer is
// reserved or made, for either kind of capture, and the pixels decode as
// a share of the segment. A second reply of the same backdrop is copied.
TEST_F(LiveMemory, AWarmSegmentCarriesTheFrozenScreensReplyInPlace) {
  handler_->memory().warmUp();
  ASSERT_TRUE(QTest::qWaitFor([&] { return warm(); }, 10000));
  dropReservedLargeBuffers();
  const ChannelValue id(qint64(*display_.displayId));
  const ChannelValue::Map args{{QStringLiteral("displayId"), id}};
  for (const bool freeze : {true, false}) {
    handler_->handle(capture_method::enterOverlay,
                     ChannelValue::Map{{QStringLiteral("displayId"), id}, {QStringLiteral("freeze"), freeze}},
                     [](const HostReply &) {});
    ASSERT_TRUE(window_->overlayBackdrop() && window_->overlayBackdrop()->image);
    const char *backdrop = window_->overlayBackdrop()->image->bytes.constData();
    QList<ByteBuffer> messages;
    for (int i = 0; i < 2; ++i) {
      std::optional<HostReply> answer;
      handler_->handle(capture_method::captureScreen, args, [&](const HostReply &r) { answer = r; });
      ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
      ASSERT_EQ(answer->kind, HostReply::Kind::Value) << answer->code.toStdString();
      messages.append(ChannelCodec::encodeSuccessReply(answer->value));
    }
    QTest::qWait(300);  // past the first frame, where an area capture would reserve
    EXPECT_EQ(reservedLargeBufferBytes(), 0) << "freeze " << freeze;
    const auto pixelsOf = [](const ByteBuffer &message) {
      return *ChannelCodec::decodeReply(message).value.value(QStringLiteral("bytes")).asBytes();
    };
    EXPECT_EQ(pixelsOf(messages[0]).constData(), backdrop) << "freeze " << freeze << ": copied out of the segment";
    EXPECT_NE(pixelsOf(messages[1]).constData(), backdrop) << "freeze " << freeze << ": one room, two replies";
    EXPECT_TRUE(pixelsOf(messages[0]) == pixelsOf(messages[1]));
    messages.clear();
    window_->exitOverlay();
    handler_->handle(capture_method::exitOverlay, {}, [](const HostReply &) {});
  }
}

TEST_F(LiveMemory, PressureDuringACaptureWaitsForItsEnd) {
  handler_->memory().warmUp();
  ASSERT_TRUE(QTest::qWaitFor([&] { return warm(); }, 10000));
  window_->enterOverlay(display_);
  pressure();
  QTest::qWait(300);
  EXPECT_TRUE(HostPlatform::shared().backends.grabber->isWarm(display_.pixelRect)) << "the overlay's backdrop lives there";
  window_->exitOverlay();
  handler_->handle(capture_method::exitOverlay, {}, [](const HostReply &) {});
  EXPECT_TRUE(QTest::qWaitFor([&] { return cold(); }, CaptureMemory::kReleaseAfterMs + 5000));
}

}  // namespace
}  // namespace frambo
