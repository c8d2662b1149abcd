/*
 * Checks how ScreenCapture turns host replies into typed results, and which exception each kind of
 * bad reply becomes. A test queues replies on the fixture's fake host, drives a call to its end
 * with run, and compares the result or the arguments the host recorded. Replies of the wrong shape
 * are expected as StateError and unusable sizes mostly as FormatError. Host errors arrive as
 * PlatformException and unanswered methods as MissingPluginException, except where a call absorbs
 * them. The image tests also follow how long the pixel bytes live and when they are copied.
 */
#include "app/services/screen_capture.h"

#include <cstring>
#include "tests/support/await.h"
#include "tests/support/fake_host_channel.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/errors.h"

#include <QCoro/QCoroTask>
#include <cmath>
#include <gtest/gtest.h>

using namespace frambo;
using frambo::testing::FakeHostChannel;
using Reply = FakeHostChannel::Reply;

namespace {

// Takes over the task and waits until it has finished. The task's exception comes out to the
// caller, which the EXPECT_THROW checks and the try blocks below depend on.
template <typename T>
T run(QCoro::Task<T> task) {
  return frambo::testing::await(std::move(task));
}

class ScreenCaptureTest : public ::testing::Test {
 protected:
  // Answers the capture channel for the length of one test. A method with no reply queued, or
  // whose replies are used up, behaves as one the host does not implement.
  FakeHostChannel host{ScreenCapture::channelName};
};

// Works on its own copy of the map, so the caller's stays whole.
ChannelValue::Map without(ChannelValue::Map map, const QString &key) {
  map.remove(key);
  return map;
}

}  // namespace

TEST_F(ScreenCaptureTest, ReadsTheGeometryMap) {
  auto map = frambo::testing::displayMap(7, 1440, 900, 2.0);
  map.insert(QStringLiteral("screenW"), qint64(1440));  // integers read as doubles
  // One coordinate comes as a double and the other as an integer; both must end up in the same
  // Offset, (10.5, 20).
  map.insert(QStringLiteral("cursorX"), 10.5);
  map.insert(QStringLiteral("cursorY"), qint64(20));
  host.then(capture_method::screenUnderCursor, Reply::of(map));
  const ScreenTarget t = run(ScreenCapture::screenUnderCursor());
  EXPECT_EQ(t.displayId, 7);
  EXPECT_EQ(t.scale, 2.0);
  EXPECT_EQ(t.size, Size(1440, 900));
  ASSERT_TRUE(t.cursor);
  EXPECT_EQ(*t.cursor, Offset(10.5, 20));
}

TEST_F(ScreenCaptureTest, ACursorNeedsBothCoordinates) {
  // A reply without cursorY still reads as a screen. Its cursor is left empty instead of being
  // half filled or failing the call.
  host.then(capture_method::screenUnderCursor,
            Reply::of(without(frambo::testing::displayMap(), QStringLiteral("cursorY"))));
  EXPECT_FALSE(run(ScreenCapture::screenUnderCursor()).cursor);
}

TEST_F(ScreenCaptureTest, MalformedOrMissingGeometryFails) {
  // These replies are expected as StateError. The scale of exactly zero belongs here and not with
  // the impossible sizes below, which are expected as FormatError.
  const QList<ChannelValue> bad = {
      ChannelValue(),                                                   // null reply
      ChannelValue(QStringLiteral("not a map")),                        // wrong kind
      without(frambo::testing::displayMap(), QStringLiteral("scale")),  // missing entry
      [] { auto m = frambo::testing::displayMap(); m.insert(QStringLiteral("displayId"), 1.5); return ChannelValue(m); }(),
      [] { auto m = frambo::testing::displayMap(); m.insert(QStringLiteral("scale"), 0.0); return ChannelValue(m); }(),
  };
  // Sizes and scales no display has: later steps turn them into pixel
  // counts, whose int conversion would overflow.
  const struct {
    // Each row spoils one value of an otherwise usable screen. A scale is refused at 0.2 and at
    // 17, and a width of 20000 is refused although 16384 passes further down. NaN needs care
    // because it compares false with any limit, so a check for too small or too large alone would
    // let it through.
    double width, height, scale;
  } impossible[] = {
      {1440, 900, 1e-284}, {1440, 900, 0.2}, {1440, 900, 17}, {8.6e155, 900, 1},
      {0, 900, 1},         {1440, -1, 1},    {20000, 900, 2}, {1440, std::nan(""), 1},
  };
  for (const auto &c : impossible) {
    host.then(capture_method::screenUnderCursor,
              Reply::of(frambo::testing::displayMap(1, c.width, c.height, c.scale)));
    EXPECT_THROW(run(ScreenCapture::screenUnderCursor()), FormatError) << c.width << " x " << c.height << " @" << c.scale;
  }
  // The largest a side can be.
  host.then(capture_method::screenUnderCursor, Reply::of(frambo::testing::displayMap(1, 16384, 900, 2)));
  EXPECT_EQ(run(ScreenCapture::screenUnderCursor()).size, Size(16384, 900));
  for (const ChannelValue &reply : bad) {
    host.then(capture_method::screenUnderCursor, Reply::of(reply));
    EXPECT_THROW(run(ScreenCapture::screenUnderCursor()), StateError) << reply.debugString().toStdString();
  }
}

TEST_F(ScreenCaptureTest, HostErrorsAndMissingHandlerPropagate) {
  host.then(capture_method::screenUnderCursor, Reply::error(QStringLiteral("no_screen")));
  try {
    run(ScreenCapture::screenUnderCursor());
    // Reached only if the call returned normally; without it a missing exception would let the
    // test pass.
    FAIL() << "expected no_screen";
  } catch (const PlatformException &e) {
    EXPECT_EQ(e.code, QStringLiteral("no_screen"));
  }
  // No reply was queued for this method, so the missing handler is reported and not read as a
  // refused permission.
  EXPECT_THROW(run(ScreenCapture::hasPermission()), MissingPluginException);
}

TEST_F(ScreenCaptureTest, BooleanRepliesCountNullAsFalse) {
  // The empty braces make a null reply, which must read as false and not as a malformed answer.
  host.then(capture_method::hasPermission, Reply::of(true)).then(capture_method::hasPermission, Reply::of({}));
  EXPECT_TRUE(run(ScreenCapture::hasPermission()));
  EXPECT_FALSE(run(ScreenCapture::hasPermission()));
}

TEST_F(ScreenCaptureTest, ActiveWindowRectIsNotClipped) {
  auto map = frambo::testing::displayMap(3, 800, 600, 1.0);
  // The window starts at -20 and is 900 wide on a display of 800. The expected edges are the plain
  // sums -20 + 900 = 880 and 10 + 100 = 110, with nothing cut to the display.
  map.insert(QStringLiteral("winX"), -20.0);
  map.insert(QStringLiteral("winY"), 10.0);
  map.insert(QStringLiteral("winW"), 900.0);
  map.insert(QStringLiteral("winH"), qint64(100));
  host.then(capture_method::activeWindow, Reply::of(map)).then(capture_method::activeWindow, Reply::of({}));
  const auto w = run(ScreenCapture::activeWindow());
  ASSERT_TRUE(w);
  EXPECT_EQ(w->rect, Rect(-20, 10, 880, 110));
  EXPECT_EQ(w->target.displayId, 3);
  // The second queued reply is null: having no active window is an empty result, not an error.
  EXPECT_FALSE(run(ScreenCapture::activeWindow()));
}

TEST_F(ScreenCaptureTest, CaptureDecodesBgraWithoutCopying) {
  // One opaque pixel and one half transparent, whose colours are already multiplied by alpha: none
  // of 0x40, 0x20 and 0x10 exceeds 0x80, as premultiplied storage requires.
  host.then(capture_method::captureScreen,
            Reply::of(frambo::testing::captureReply(2, 1, [](int x, int) { return x == 0 ? 0xff112233u : 0x80402010u; })));
  CapturedScreen screen = run(ScreenCapture::capture(1));
  ASSERT_EQ(host.callsOf(capture_method::captureScreen).size(), 1);
  EXPECT_EQ(host.calls().last().arguments.value(QStringLiteral("displayId")), ChannelValue(qint64(1)));
  const QImage &img = screen.image();
  EXPECT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(img.size(), QSize(2, 1));
  EXPECT_EQ(img.pixel(0, 0), 0xff112233u);
  // Read from memory because QImage::pixel undoes the premultiplication: for this pixel it would
  // give about 0x80 where 0x40 is stored. The opaque pixel above is the same either way.
  EXPECT_EQ(reinterpret_cast<const quint32 *>(img.constBits())[1], 0x80402010u);
  screen.dispose();
  EXPECT_TRUE(screen.isDisposed());
  // After dispose the screen hands out a null image, so pixels have to be read before it.
  EXPECT_TRUE(screen.image().isNull());
  screen.dispose();  // a second dispose does nothing
}

// A frame large enough to be handed out as a share of the reply's message:
// the image holds that share, so its pixels outlive the reply and its
// message.
TEST_F(ScreenCaptureTest, ASharedFrameLivesAsLongAsItsImage) {
  // Gives each pixel of the 200 by 100 frame its own value, so a shifted row or column shows up.
  // The largest sum, 199 * 977 + 99 * 131 = 207392, fits in the lower 24 bits and leaves the alpha
  // at 0xff.
  const auto pixel = [](int x, int y) { return 0xff000000u | quint32(x * 977 + y * 131); };
  // The pixels take 200 * 100 * 4 = 80000 bytes. A much smaller frame might no longer be shared,
  // and the test would then pass without covering that path.
  host.then(capture_method::captureScreen, Reply::of(frambo::testing::captureReply(200, 100, pixel)));
  CapturedScreen screen = run(ScreenCapture::capture(1));
  const QImage &img = screen.image();
  ASSERT_EQ(img.size(), QSize(200, 100));
  // Read here, not inside Qt, so that a sanitizer sees every read.
  for (int y = 0; y < img.height(); ++y) {
    const auto *row = reinterpret_cast<const quint32 *>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) ASSERT_EQ(row[x], pixel(x, y)) << x << "," << y;
  }
}

// The image wraps the bytes where they are aligned for QImage, and works on
// an aligned copy where they are not (bytes from inside a larger buffer).
TEST(ImageFromBgra, WrapsAlignedBytesAndCopiesMisalignedOnes) {
  // Aligned to 16 so that the offsets alone decide the alignment. Pixels start at 4 + offset: 4
  // suits 4-byte pixels, while 5 and 7 do not. The last start plus 16 bytes of pixels ends at 23,
  // inside the 32.
  alignas(16) char storage[32] = {};
  for (const int offset : {0, 1, 3}) {
    char *pixels = storage + 4 + offset;
    for (int i = 0; i < 4; ++i) {
      const quint32 value = 0xff000000u | quint32(i * 0x102030);
      // Copied bytewise because at offsets 1 and 3 a write through a quint32 pointer would be
      // misaligned.
      std::memcpy(pixels + 4 * i, &value, 4);
    }
    // fromRawData does not copy, so storage has to stay in place and unchanged for as long as the
    // image may refer to it.
    const QImage image = imageFromBgra(QByteArray::fromRawData(pixels, 16), 2, 2);
    EXPECT_EQ(reinterpret_cast<quintptr>(image.constBits()) % 4, 0u) << offset;
    // Equal addresses mean the image wraps the caller's bytes, which is expected at offset 0
    // alone; at the other two it must point at a copy.
    EXPECT_EQ(image.constBits() == reinterpret_cast<const uchar *>(pixels), offset == 0) << offset;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(image.pixel(i % 2, i / 2), 0xff000000u | quint32(i * 0x102030)) << offset;
  }
}

TEST_F(ScreenCaptureTest, UnusableCaptureRepliesAreFormatErrors) {
  const auto px = [](int, int) { return 0xff000000u; };
  auto shortBuffer = frambo::testing::captureReply(4, 4, px);
  // A 4 by 4 frame needs 4 * 4 * 4 = 64 bytes, so 63 is one short and reading the last pixel would
  // run past the buffer.
  shortBuffer.insert(QStringLiteral("bytes"), QByteArray(63, 0));
  auto zeroWidth = frambo::testing::captureReply(4, 4, px);
  zeroWidth.insert(QStringLiteral("width"), qint64(0));
  auto negativeHeight = frambo::testing::captureReply(4, 4, px);
  negativeHeight.insert(QStringLiteral("height"), qint64(-4));
  auto badScale = frambo::testing::captureReply(4, 4, px);
  badScale.insert(QStringLiteral("scale"), -1.0);
  auto hugeSize = frambo::testing::captureReply(4, 4, px);
  // 2 to the power of 40 does not fit in a 32-bit int and would become 0 when cut down, so the
  // width has to be judged before it is narrowed.
  hugeSize.insert(QStringLiteral("width"), qint64(1) << 40);
  for (const auto &reply : {shortBuffer, zeroWidth, negativeHeight, badScale, hugeSize}) {
    host.then(capture_method::captureScreen, Reply::of(reply));
    EXPECT_THROW(run(ScreenCapture::capture(1)), FormatError);
  }
  // Null is no frame at all, not a frame with bad values, hence StateError. A host error below
  // keeps its own type.
  host.then(capture_method::captureScreen, Reply::of({}));
  EXPECT_THROW(run(ScreenCapture::capture(1)), StateError);
  host.then(capture_method::captureScreen, Reply::error(QStringLiteral("capture_failed"), QStringLiteral("denied")));
  EXPECT_THROW(run(ScreenCapture::capture(1)), PlatformException);
}

// An empty result means that the host could not say, which differs from false, its definite
// answer. A missing method, an error and a null reply all give the empty result, so callers need
// no exception handling for them.
TEST_F(ScreenCaptureTest, ProbeHotkeyNeverFailsOnHostTrouble) {
  EXPECT_EQ(run(ScreenCapture::probeHotkey(std::nullopt, {QStringLiteral("meta")})), std::nullopt);
  EXPECT_TRUE(host.calls().isEmpty());  // no key code: nothing is sent

  EXPECT_EQ(run(ScreenCapture::probeHotkey(38, {})), std::nullopt);  // no handler for the method
  host.then(capture_method::probeHotkey, Reply::error(QStringLiteral("bad_args")))
      .then(capture_method::probeHotkey, Reply::of(false))
      .then(capture_method::probeHotkey, Reply::of({}));
  EXPECT_EQ(run(ScreenCapture::probeHotkey(38, {})), std::nullopt);
  EXPECT_EQ(run(ScreenCapture::probeHotkey(38, {QStringLiteral("shift"), QStringLiteral("meta")})), false);
  EXPECT_EQ(run(ScreenCapture::probeHotkey(38, {})), std::nullopt);
  // Index 2 is the call with modifiers: the fake also records the first call, which had no
  // handler, and the one answered with an error.
  const ChannelValue args = host.callsOf(capture_method::probeHotkey)[2].arguments;
  EXPECT_EQ(args.value(QStringLiteral("keyCode")), ChannelValue(qint64(38)));
  EXPECT_EQ(args.value(QStringLiteral("modifiers")), ChannelValue(ChannelValue::List{QStringLiteral("shift"), QStringLiteral("meta")}));
}

TEST_F(ScreenCaptureTest, SaveFolderReplies) {
  // Null and a path that is not a string both end as no pick, without an exception; only the third
  // reply is a usable folder.
  host.then(capture_method::pickSaveFolder, Reply::of({}))
      .then(capture_method::pickSaveFolder, Reply::of(ChannelValue::Map{{QStringLiteral("path"), qint64(3)}}))
      .then(capture_method::pickSaveFolder, Reply::of(ChannelValue::Map{{QStringLiteral("path"), QStringLiteral("/p")},
                                                                           {QStringLiteral("bookmark"), QStringLiteral("b")}}));
  EXPECT_FALSE(run(ScreenCapture::pickSaveFolder(std::nullopt)));
  EXPECT_FALSE(run(ScreenCapture::pickSaveFolder(QStringLiteral("/start"))));
  const auto pick = run(ScreenCapture::pickSaveFolder(std::nullopt));
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->path, QStringLiteral("/p"));
  EXPECT_EQ(pick->bookmark, QStringLiteral("b"));
  EXPECT_EQ(host.callsOf(capture_method::pickSaveFolder)[1].arguments.value(QStringLiteral("initialDirectory")),
            ChannelValue(QStringLiteral("/start")));

  // Queues one reply and at once makes the call that uses it up, so each use tries another host
  // answer for the same stored bookmark.
  const auto access = [&](ChannelValue reply) {
    host.then(capture_method::beginSaveFolderAccess, Reply::of(std::move(reply)));
    return run(ScreenCapture::beginSaveFolderAccess(QStringLiteral("stored")));
  };
  // Both the fresh and the stale reply carry a bookmark, but it is passed on only when stale is
  // true. Otherwise freshBookmark stays empty and the caller has nothing to replace.
  const ChannelValue::Map fresh{{QStringLiteral("path"), QStringLiteral("/p")}, {QStringLiteral("stale"), false},
                                {QStringLiteral("bookmark"), QStringLiteral("new")}};
  EXPECT_EQ(access(fresh).freshBookmark, std::nullopt);
  ChannelValue::Map stale = fresh;
  stale.insert(QStringLiteral("stale"), true);
  EXPECT_EQ(access(stale).freshBookmark, QStringLiteral("new"));
  try {
    // The host did answer, with null, so this exception and its code come from ScreenCapture
    // itself.
    access({});
    FAIL() << "expected unresolved";
  } catch (const PlatformException &e) {
    EXPECT_EQ(e.code, QStringLiteral("unresolved"));
    EXPECT_EQ(e.message, QStringLiteral("no path"));
  }
}

TEST_F(ScreenCaptureTest, RevealFailureIsLoggedOnce) {
  QStringList lines;
  // The hook refers to the local lines, so it is put back before the test ends. EXPECT_NO_THROW
  // catches a stray exception, so the restoring call is reached in that case too.
  auto previous = setDebugPrintHook([&](const QString &l) { lines << l; });
  host.then(capture_method::revealFile, Reply::error(QStringLiteral("not_found"), QStringLiteral("gone")));
  EXPECT_NO_THROW(run(ScreenCapture::revealFile(QStringLiteral("/tmp/a.png"))));
  setDebugPrintHook(previous);
  EXPECT_EQ(lines, QStringList{QStringLiteral("[reveal] /tmp/a.png: not_found gone")});
  // With its single reply used up the method counts as missing, and that is passed on, unlike the
  // host's own error above.
  EXPECT_THROW(run(ScreenCapture::revealFile(QStringLiteral("/x"))), MissingPluginException);
}

TEST_F(ScreenCaptureTest, ArgumentsAreSentAsTheHostExpects) {
  host.always(capture_method::enterOverlay, Reply::of({}))
      .always(capture_method::setOverlayBelowMenus, Reply::of({}))
      .always(capture_method::copyPng, Reply::of({}));
  run(ScreenCapture::enterOverlay(42));
  run(ScreenCapture::setOverlayBelowMenus());
  run(ScreenCapture::copyPng(QByteArray("\x89PNG", 4)));
  run(ScreenCapture::enterOverlay(7, true));
  // calls() keeps the order across methods, so the indexes below follow the four calls above.
  ASSERT_EQ(host.calls().size(), 4);
  // freeze is sent as false even when the caller leaves it out; likewise below goes out as true
  // when setOverlayBelowMenus gets no argument.
  EXPECT_EQ(host.calls()[0].arguments, ChannelValue(ChannelValue::Map{{QStringLiteral("displayId"), qint64(42)},
                                                                      {QStringLiteral("freeze"), false}}));
  EXPECT_EQ(host.calls()[1].arguments, ChannelValue(ChannelValue::Map{{QStringLiteral("below"), true}}));
  EXPECT_EQ(host.calls()[2].arguments.value(QStringLiteral("png")), ChannelValue(QByteArray("\x89PNG", 4)));
  EXPECT_EQ(host.calls()[3].arguments.value(QStringLiteral("freeze")), ChannelValue(true));
}
