/*
 * Drives the capture handler through its method calls, with fake services in place of the
 * platform, and checks the replies together with what the fakes recorded. The fixture turns the
 * handler's reply callback into a return value, waiting for it if needed, so most tests read as
 * plain calls. Tests that must look at a reply while it is still pending, or from inside another
 * callback, go to the handler directly. Overlay tests add a real MainWindow that shares the fake
 * displays and grabber with the handler. The clipboard tests at the end leave the fixture and use
 * Qt's own clipboard.
 */
#include "host/capture_handler.h"
#include "host/image_clipboard.h"
#include "tests/host/fake_services.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/channel/channel_codec.h"
#include "toolkit/core/debug_print.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTest>
#include <gtest/gtest.h>
#include <random>

namespace frambo {
namespace {

using testing::FakeDisplays;
using testing::FakeHost;

// The format is the only thing that varies: the same 3x2 half-transparent image gives valid PNG
// data or valid data of another kind, so a refusal can only come from the format.
QByteArray encoded(const char *format) {
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(QColor(10, 20, 30, 128));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Records the replies of calls, and whether each came before the call
// returned.
class CaptureHandlerTest : public ::testing::Test {
 protected:
  // Two displays side by side with different scales. Display 7 is 600x400 at scale 2, so its
  // picture is 1200x800 pixels; display 9 starts at x = 600, so the pointer at x = 700 is 100 into
  // it. Tests that name no display get number 9 because of this pointer.
  void SetUp() override {
    host.displays.list = {FakeDisplays::display(7, QRect(0, 0, 600, 400), 2.0),
                          FakeDisplays::display(9, QRect(600, 0, 800, 600), 1.0)};
    host.displays.cursor = {700, 10};  // on display 9
    // The hook captures this fixture, so TearDown has to put the previous one back before the
    // fixture is destroyed.
    previousHook = setDebugPrintHook([this](const QString &line) { log.append(line); });
  }
  void TearDown() override { setDebugPrintHook(previousHook); }

  // Makes one call and returns its reply, whether it comes inside handle() or up to two seconds
  // later. It also checks that exactly one reply came. A call whose reply depends on a later step
  // of the test cannot go through here: the wait would run out and count as a failure.
  HostReply call(const QString &method, const ChannelValue &args = {}) {
    std::optional<HostReply> got;
    int count = 0;
    host.handler.handle(method, args, [&](const HostReply &r) {
      ++count;
      got = r;
    });
    // Taken before the wait below, which runs the event loop and would make a late reply look
    // immediate.
    answeredAtOnce = got.has_value();
    if (!got) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 2000)) << method.toStdString();
    }
    // One more turn of the event loop gives a second, queued reply the chance to arrive and be
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(count, 1) << method.toStdString();
    // After a timeout the test goes on with a recognizable error instead of reading an empty
    // optional.
    return got.value_or(HostReply::error(QStringLiteral("test: no reply")));
  }

  static ChannelValue args(std::initializer_list<std::pair<const char *, ChannelValue>> entries) {
    ChannelValue::Map m;
    for (const auto &[k, v] : entries) m.insert(QString::fromLatin1(k), v);
    return m;
  }

  // The message is compared even when the caller leaves it out, then with the default, so an error
  // that gains a text makes the short form fail.
  static void expectError(const HostReply &r, const char *code, const char *message = "") {
    EXPECT_EQ(r.kind, HostReply::Kind::Error);
    EXPECT_EQ(r.code, QString::fromLatin1(code));
    EXPECT_EQ(r.message, QString::fromLatin1(message));
  }
  // An error reply prints its code on failure, since its value alone would not tell what went
  // wrong.
  static void expectNull(const HostReply &r) {
    EXPECT_EQ(r.kind, HostReply::Kind::Value) << r.code.toStdString();
    EXPECT_TRUE(r.value.isNull()) << r.value.debugString().toStdString();
  }

  FakeHost host;
  QStringList log;
  // Belongs to the latest call() only; every further call() overwrites it, so a test reads it
  // right after the call it means.
  bool answeredAtOnce = false;
  DebugPrintHook previousHook;
};

// Names are matched exactly, so a change of case alone makes a name unknown. The reply is a kind
// of its own, not an error, which lets a caller tell a missing method from one that failed.
TEST_F(CaptureHandlerTest, UnknownNamesAndCaseVariantsAreNotImplemented) {
  for (const char *name : {"HasPermission", "capturescreen", "", "copyPNG", "nope"}) {
    EXPECT_EQ(call(QString::fromLatin1(name)).kind, HostReply::Kind::NotImplemented) << name;
  }
}

TEST_F(CaptureHandlerTest, CallsWithoutAnArgumentMapUseDefaults) {
  // No argument, null, a list, a string: all count as an empty map.
  const ChannelValue notMaps[] = {ChannelValue(), ChannelValue(ChannelValue::List{1, 2}), ChannelValue("x"),
                                  ChannelValue(qint64{3})};
  for (const ChannelValue &a : notMaps) {
    expectError(call(capture_method::copyPng, a), "bad_png");
    expectError(call(capture_method::revealFile, a), "bad_args", "path expected");
    expectNull(call(capture_method::setOverlayBelowMenus, a));
    expectNull(call(capture_method::probeHotkey, a));
    // An absent key reaches the service as nullopt, not as 0, which would be a key number like any
    // other.
    EXPECT_EQ(host.hotkeys.lastKey, std::nullopt);
    EXPECT_TRUE(host.hotkeys.lastModifiers.isEmpty());
    expectNull(call(capture_method::setTrayShortcuts, a));
    EXPECT_TRUE(host.tray.items.isEmpty());
    EXPECT_TRUE(host.tray.badges.isEmpty());
    expectNull(call(capture_method::pickSaveFolder, a));
    EXPECT_EQ(host.saveFolder.lastDirectory, std::nullopt);
    expectError(call(capture_method::beginSaveFolderAccess, a), "bad_bookmark");
    EXPECT_EQ(host.saveFolder.lastBookmark, std::nullopt);
  }
  // The refused calls in the loop must have stopped before their service: nothing was written and
  // nothing revealed in all four rounds.
  EXPECT_EQ(host.clipboard.writes, 0);
  EXPECT_TRUE(host.reveal.paths.isEmpty());
  // Without a window every window method is a quiet null, but entering the
  // overlay is an error.
  for (const QString &m : {capture_method::freezeOverlay, capture_method::exitOverlay, capture_method::raiseWindow,
                           capture_method::setOverlayBelowMenus}) {
    expectNull(call(m));
  }
  expectError(call(capture_method::enterOverlay), "no_window");
}

TEST_F(CaptureHandlerTest, ValuesOfAnotherKindCountAsAbsent) {
  host.hotkeys.answer = false;
  // A list counts only as a whole: the number 1 beside "meta" drops both entries, so no modifier
  // arrives. The key code is the text "49", not an integer, and is dropped as well. The probe is
  // still made, without either, and its answer comes back.
  const HostReply probe =
      call(capture_method::probeHotkey, args({{"keyCode", "49"}, {"modifiers", ChannelValue::List{"meta", 1}}}));
  EXPECT_EQ(probe.value, ChannelValue(false));
  EXPECT_EQ(host.hotkeys.lastKey, std::nullopt);
  EXPECT_TRUE(host.hotkeys.lastModifiers.isEmpty());

  call(capture_method::probeHotkey, args({{"keyCode", qint64{49}}, {"modifiers", ChannelValue::List{"meta", "shift"}}}));
  EXPECT_EQ(host.hotkeys.lastKey, std::optional<qint64>(49));
  EXPECT_EQ(host.hotkeys.lastModifiers, (QStringList{"meta", "shift"}));

  const ChannelValue::Map item{{QStringLiteral("id"), "region"}};
  // The same rule for the tray: "stray" is not a map, so the good item beside it goes too, and a
  // badge that is a number leaves the badges empty. The call after this one sends the same item
  // alone and a text badge, and both arrive.
  call(capture_method::setTrayShortcuts, args({{"items", ChannelValue::List{item, "stray"}},
                                 {"badges", ChannelValue::Map{{QStringLiteral("region"), qint64{1}}}}}));
  EXPECT_TRUE(host.tray.items.isEmpty());
  EXPECT_TRUE(host.tray.badges.isEmpty());
  call(capture_method::setTrayShortcuts, args({{"items", ChannelValue::List{item}},
                                 {"badges", ChannelValue::Map{{QStringLiteral("region"), "⌘1"}}}}));
  EXPECT_EQ(host.tray.items, ChannelValue::List{item});
  EXPECT_EQ(host.tray.badges.value("region"), QStringLiteral("⌘1"));

  // Bytes are not text, even where they spell a path. The next path has a space in it and must
  // reach the service unchanged.
  expectError(call(capture_method::revealFile, args({{"path", QByteArray("/tmp/a.png")}})), "bad_args", "path expected");
  expectNull(call(capture_method::revealFile, args({{"path", "/tmp/a b.png"}})));
  EXPECT_EQ(host.reveal.paths, QStringList{"/tmp/a b.png"});
  expectError(call(capture_method::copyPng, args({{"png", "not bytes"}})), "bad_png");
}

TEST_F(CaptureHandlerTest, TheTrayStepRunsOnceAfterTheFirstTraySetUpIsAnswered) {
  int runs = 0;
  bool answeredBefore = false;
  std::optional<HostReply> reply;
  // The step looks at reply when it runs, so it records whether the tray call had been answered by
  // then, not merely whether both happened.
  host.handler.afterTraySetUp([&] {
    ++runs;
    answeredBefore = reply.has_value();
  });
  call(capture_method::probeHotkey);
  call(capture_method::raiseWindow);
  EXPECT_EQ(runs, 0);
  // Goes to the handler directly because call() keeps the reply in a local of its own, which the
  // step could not see. The checks follow without an event loop turn, so both the reply and the
  // step have to come inside handle().
  host.handler.handle(capture_method::setTrayShortcuts, {}, [&](const HostReply &r) { reply = r; });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(answeredBefore);
  call(capture_method::setTrayShortcuts);
  EXPECT_EQ(runs, 1);
}

TEST_F(CaptureHandlerTest, PermissionSkipsTheNameProbeWhenPreflightRefuses) {
  struct Case {
    bool preflight;
    std::optional<bool> names;
    bool expected;
    // The probe runs only after a granted preflight: {false, true} gives false with 0 probes
    // although the names are visible. An undecided probe (nullopt) leaves the preflight's yes
    // standing, and only a clear false overturns it.
    int probes;
  } cases[] = {{false, true, false, 0}, {true, std::nullopt, true, 1}, {true, true, true, 1}, {true, false, false, 1}};
  for (const Case &c : cases) {
    host.access.granted = c.preflight;
    host.access.namesVisible = c.names;
    // The fake adds up its probes, so the count starts again for each case.
    host.access.probes = 0;
    EXPECT_EQ(call(capture_method::hasPermission).value, ChannelValue(c.expected));
    EXPECT_EQ(host.access.probes, c.probes);
  }
  expectNull(call(capture_method::openSettings));
  EXPECT_EQ(host.access.settingsOpened, 1);
  EXPECT_EQ(call(capture_method::isPromptVisible).value, ChannelValue(false));
}

TEST_F(CaptureHandlerTest, ScreenUnderCursorNeedsANumberedDisplay) {
  const HostReply r = call(capture_method::screenUnderCursor);
  ASSERT_NE(r.value.asMap(), nullptr);
  EXPECT_EQ(r.value.asMap()->size(), 8);
  EXPECT_EQ(r.value.value("displayId"), ChannelValue(qint64{9}));
  // Relative to the display: 700 on the desktop less the 600 where display 9 begins.
  EXPECT_EQ(r.value.value("cursorX"), ChannelValue(100.0));

  // A display without a number is refused just like having no display under the pointer, as the
  // reply could not name it.
  host.displays.list[1].displayId.reset();
  expectError(call(capture_method::screenUnderCursor), "no_screen");
  host.displays.list.clear();
  expectError(call(capture_method::screenUnderCursor), "no_screen");
  expectError(call(capture_method::captureScreen), "no_screen");
  // Refers to the captureScreen call just above: with no display to take, it fails inside the call
  // and never reaches the grabber.
  EXPECT_TRUE(answeredAtOnce);
  EXPECT_EQ(host.grabber.grabs, 0);
}

TEST_F(CaptureHandlerTest, CaptureAnswersLaterWithGeometryAndPixels) {
  const HostReply r = call(capture_method::captureScreen, args({{"displayId", qint64{7}}}));
  // A grab answers after handle() has returned, even with a fake that has its picture ready.
  EXPECT_FALSE(answeredAtOnce);
  ASSERT_EQ(r.kind, HostReply::Kind::Value);
  const ChannelValue::Map *m = r.value.asMap();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->size(), 11);
  EXPECT_EQ(m->value("displayId"), ChannelValue(qint64{7}));
  EXPECT_EQ(m->value("screenW"), ChannelValue(600.0));
  EXPECT_EQ(m->value("scale"), ChannelValue(2.0));
  // In pixels, where screenW is in logical units: 600 x 2 = 1200 and 400 x 2 = 800. At four bytes
  // a pixel the picture is 1200 x 800 x 4 = 3,840,000 bytes, with no padding between rows.
  EXPECT_EQ(m->value("width"), ChannelValue(qint64{1200}));
  EXPECT_EQ(m->value("height"), ChannelValue(qint64{800}));
  const ChannelValue bytes = m->value("bytes");
  ASSERT_NE(bytes.asBytes(), nullptr);
  EXPECT_EQ(bytes.asBytes()->size(), 1200 * 800 * 4);
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(QRegularExpression("^\\[Capture\\] 1200x800 in \\d+ ms$").match(log.first()).hasMatch())
      << log.first().toStdString();

  // An unknown number, or one sent as a string, is the display under the
  // pointer.
  for (const ChannelValue &id : {ChannelValue(qint64{8}), ChannelValue("7"), ChannelValue(7.0)}) {
    // The number has to be an integer value: 7.0 is a double and does not select display 7. All
    // three fall back to the display at x = 700, which is 9.
    EXPECT_EQ(call(capture_method::captureScreen, args({{"displayId", id}})).value.value("displayId"),
              ChannelValue(qint64{9}));
  }
}

TEST_F(CaptureHandlerTest, FailedGrabIsCaptureFailedAndLogsNothing) {
  host.grabber.failure = QString();
  expectError(call(capture_method::captureScreen), "capture_failed", "no image");
  EXPECT_FALSE(answeredAtOnce);
  host.grabber.failure = QStringLiteral("MIT-SHM GetImage failed (X error 8)");
  // The grabber's own text is passed on unchanged, under the same code as before.
  expectError(call(capture_method::captureScreen), "capture_failed", "MIT-SHM GetImage failed (X error 8)");
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(CaptureHandlerTest, OverlayDisplayIsCapturedFromTheGrabBeforeTheOverlay) {
  MainWindow window(&host.displays, &host.grabber);
  host.handler.setWindow(&window);
  // Moved onto display 7 before the overlay comes, as this is the position the frozen screen has
  // to report later.
  host.displays.cursor = {15, 25};
  expectNull(call(capture_method::enterOverlay, args({{"displayId", qint64{7}}})));
  ASSERT_TRUE(window.overlayActive());
  EXPECT_EQ(host.grabber.grabs, 1);

  // The pointer comes from the overlay window, not from a server that may
  // still be drawing it.
  host.displays.cursor = {700, 10};
  // With the pointer now at x = 700, a fresh look at the displays could not give 15 and 25.
  const HostReply frozen = call(capture_method::captureScreen, args({{"displayId", qint64{7}}}));
  EXPECT_EQ(frozen.value.value("cursorX"), ChannelValue(15.0));
  EXPECT_EQ(frozen.value.value("cursorY"), ChannelValue(25.0));
  EXPECT_EQ(host.grabber.grabs, 1) << "no grab while the overlay is mapped";
  const ChannelValue frozenBytes = frozen.value.value("bytes");
  ASSERT_NE(frozenBytes.asBytes(), nullptr);
  EXPECT_EQ(frozenBytes.asBytes()->at(0), char(0x41)) << "the grab made at entry";
  EXPECT_EQ(frozen.value.value("width"), ChannelValue(qint64{1200}));

  // Another display is not under the overlay: a fresh grab.
  call(capture_method::captureScreen, args({{"displayId", qint64{9}}}));
  EXPECT_EQ(host.grabber.grabs, 2);

  expectNull(call(capture_method::exitOverlay));
  // Leaving the overlay ends the use of its picture, so the same display that was answered without
  // a grab a moment ago is now grabbed again, as the third.
  call(capture_method::captureScreen, args({{"displayId", qint64{7}}}));
  EXPECT_EQ(host.grabber.grabs, 3);
}

// A compositing window manager changes nothing: the screen is taken at the
// key, before the overlay maps and takes the focus, never from under it.
TEST_F(CaptureHandlerTest, WithACompositorTooTheOverlayDisplayIsGrabbedBeforeTheOverlay) {
  host.grabber.compositor = true;
  MainWindow window(&host.displays, &host.grabber);
  host.handler.setWindow(&window);
  expectNull(call(capture_method::enterOverlay, args({{"displayId", qint64{7}}})));
  EXPECT_EQ(host.grabber.grabs, 1);
  // A compositor would make a see-through window possible; the window stays opaque, as it shows
  // the picture taken at entry.
  EXPECT_FALSE(window.testAttribute(Qt::WA_TranslucentBackground));
  const ChannelValue bytes = call(capture_method::captureScreen, args({{"displayId", qint64{7}}})).value.value("bytes");
  ASSERT_NE(bytes.asBytes(), nullptr);
  EXPECT_EQ(bytes.asBytes()->at(0), char(0x41)) << "the grab made at entry";
  EXPECT_EQ(host.grabber.grabs, 1);
  expectNull(call(capture_method::exitOverlay));
}

// A desktop that asks the user before its screenshot: the overlay comes
// once the picture is there, and until then every other call is served.
TEST_F(CaptureHandlerTest, AGrabThatWaitsForTheDesktopLeavesEveryOtherCallServed) {
  host.grabber.later = true;
  MainWindow window(&host.displays, &host.grabber);
  host.handler.setWindow(&window);
  std::optional<HostReply> entered;
  // Not through call(), which would wait for a reply that comes only when the test lets the
  // grabber answer.
  host.handler.handle(capture_method::enterOverlay, args({{"displayId", qint64{7}}}),
                      [&](const HostReply &r) { entered = r; });
  ASSERT_EQ(host.grabber.waiting.size(), 1);
  EXPECT_FALSE(entered) << "answered before the desktop";
  EXPECT_FALSE(window.overlayActive()) << "an overlay without a picture";
  EXPECT_EQ(call(capture_method::hasPermission).value, ChannelValue(true));
  expectNull(call(capture_method::setTrayShortcuts));
  EXPECT_TRUE(answeredAtOnce);
  // A second capture while the first waits brings up no second overlay.
  expectError(call(capture_method::enterOverlay, args({{"displayId", qint64{9}}})), "busy",
              "a capture is already waiting for the desktop");
  // The refused call must not have queued a grab of its own, or the answer below would have two to
  // serve.
  EXPECT_EQ(host.grabber.waiting.size(), 1);

  // Both the reply and the overlay have to be there when this returns, since no event loop turn
  // follows.
  host.grabber.answer();
  ASSERT_TRUE(entered);
  expectNull(*entered);
  ASSERT_TRUE(window.overlayActive());
  // Still the display of the first call; the refused one asked for 9 and must not have changed the
  // target.
  EXPECT_EQ(window.overlayDisplayId(), 7u);
  // The freeze answers from the picture the overlay came with.
  const HostReply frozen = call(capture_method::captureScreen, args({{"displayId", qint64{7}}}));
  ASSERT_NE(frozen.value.value("bytes").asBytes(), nullptr);
  EXPECT_EQ(frozen.value.value("bytes").asBytes()->at(0), char(0x41));
  EXPECT_EQ(host.grabber.grabs, 1);
  expectNull(call(capture_method::exitOverlay));
}

TEST_F(CaptureHandlerTest, AWaitingGrabEndsWithTheDesktopsAnswerOrTheCapture) {
  host.grabber.later = true;
  MainWindow window(&host.displays, &host.grabber);
  host.handler.setWindow(&window);
  // A picture that arrives after the capture was left is dropped, and the pending call ends as
  // "cancelled". The other rows show the grabber's failure code passed on as the code of
  // enterOverlay. All cases share one handler and window, so one that left its wait behind would
  // make the next end as "busy".
  struct Case {
    const char *answer;  // the grab's failure code, "" for a picture
    bool leftFirst;      // the capture ended while the desktop asked
    const char *code;    // enterOverlay's error
  } cases[] = {
      {"", true, "cancelled"},
      {"no_permission", false, "no_permission"},
      {"no_answer", false, "no_answer"},
      {"capture_failed", false, "capture_failed"},
  };
  for (const Case &c : cases) {
    std::optional<HostReply> entered;
    host.handler.handle(capture_method::enterOverlay, args({{"displayId", qint64{7}}}),
                        [&](const HostReply &r) { entered = r; });
    // Leaving while the grab still waits is answered with null at once, though no overlay is up
    // yet; enterOverlay itself stays unanswered until the grabber does.
    if (c.leftFirst) expectNull(call(capture_method::exitOverlay));
    host.grabber.answer(QString::fromLatin1(c.answer));
    ASSERT_TRUE(entered) << c.code;
    EXPECT_EQ(entered->kind, HostReply::Kind::Error) << c.code;
    EXPECT_EQ(entered->code, QString::fromLatin1(c.code));
    EXPECT_FALSE(window.overlayActive()) << c.code;
  }
  // Nothing is left waiting: the next capture comes up.
  std::optional<HostReply> entered;
  host.handler.handle(capture_method::enterOverlay, args({{"displayId", qint64{7}}}),
                      [&](const HostReply &r) { entered = r; });
  host.grabber.answer();
  ASSERT_TRUE(entered);
  expectNull(*entered);
  EXPECT_TRUE(window.overlayActive());
  expectNull(call(capture_method::exitOverlay));
}

// A question the desktop got no answer to is no refusal; a capture asks
// in its own way (where its grab is the question).
TEST_F(CaptureHandlerTest, RequestPermissionTellsAQuestionLeftUnanswered) {
  // An unanswered question is an error, while a refusal is an ordinary reply of false, so a caller
  // can tell the two apart.
  host.access.answer = PermissionAnswer::unanswered;
  expectError(call(capture_method::requestPermission), "no_answer", "the desktop's question got no answer");
  host.access.answer = PermissionAnswer::refused;
  EXPECT_EQ(call(capture_method::requestPermission, args({{"capture", true}})).value, ChannelValue(false));
  // Only the call with capture set takes the other way. The count is still 1 after the last call,
  // which leaves the argument out.
  EXPECT_EQ(host.access.captureRequests, 1);
  host.access.answer = PermissionAnswer::granted;
  EXPECT_EQ(call(capture_method::requestPermission).value, ChannelValue(true));
  EXPECT_EQ(host.access.captureRequests, 1);
}

TEST_F(CaptureHandlerTest, EnterOverlayAfterTheWindowIsGoneIsNoWindow) {
  auto *window = new MainWindow(&host.displays, &host.grabber);
  host.handler.setWindow(window);
  // The handler is not told of the deletion, yet must notice it: the calls below behave as if no
  // window had ever been set, rather than reach a destroyed object.
  delete window;
  expectError(call(capture_method::enterOverlay, args({{"displayId", qint64{7}}})), "no_window");
  expectNull(call(capture_method::exitOverlay));
  expectNull(call(capture_method::raiseWindow));
  // The window is checked before the grab, so a capture that cannot be shown takes no picture.
  EXPECT_EQ(host.grabber.grabs, 0);
}

TEST_F(CaptureHandlerTest, CopyPngPutsTheSentBytes) {
  const QByteArray png = encoded("PNG");
  expectNull(call(capture_method::copyPng, args({{"png", png}})));
  ASSERT_EQ(host.clipboard.writes, 1);
  EXPECT_EQ(host.clipboard.png, png);

  // Other images Qt can read are not PNG data, and a PNG cut short or
  // altered is not one either.
  QByteArray altered = png;
  // Flips a single bit and keeps the length. The chunks of a PNG carry checksums, so the change
  // can be found without anything else looking wrong.
  altered[altered.size() / 2] = char(altered[altered.size() / 2] ^ 0x10);
  // The cuts go from half the file down to its last byte, which belongs to the checksum of the
  // closing chunk. The final entry is the PNG signature alone, so a look at the first bytes is not
  // enough to accept data.
  for (const QByteArray &bad : {encoded("BMP"), encoded("JPG"), png.left(png.size() / 2), png.left(png.size() - 1),
                                altered, QByteArray("\x89PNG\r\n\x1a\n")}) {
    expectError(call(capture_method::copyPng, args({{"png", bad}})), "bad_png");
  }
  // Still the one write of the good PNG: bad data is refused before it can replace what the
  // clipboard holds.
  EXPECT_EQ(host.clipboard.writes, 1);
}

// A PNG that noise makes large: a channel message shares it out, not copies.
QByteArray largePng() {
  // 256 x 256 pixels of four bytes are 262,144 bytes, and noise hardly compresses, so the file
  // stays well above the 64 KiB the caller asks for. A plain fill of the same size would shrink to
  // far less.
  QImage noise(256, 256, QImage::Format_ARGB32);
  // A fixed seed gives the same picture in every run.
  std::mt19937 rng(7);
  for (int y = 0; y < noise.height(); ++y) {
    auto *row = reinterpret_cast<quint32 *>(noise.scanLine(y));
    for (int x = 0; x < noise.width(); ++x) row[x] = quint32(rng());
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  noise.save(&buffer, "PNG");
  return png;
}

// A large PNG comes as a share of the call's message, and the clipboard
// keeps that share: no copy, and the bytes stay once the message is gone.
TEST_F(CaptureHandlerTest, CopyPngHandsTheClipboardAShareOfTheMessage) {
  const QByteArray png = largePng();
  ASSERT_GE(png.size(), 64 << 10) << "too small to be shared out of the message";
  // Optional so that the test can end the message's life by hand further down, while the clipboard
  // still has its share.
  std::optional<ByteBuffer> message = ChannelCodec::encodeMethodCall({capture_method::copyPng, args({{"png", png}})});
  {
    // The block ends the decoded call and its arguments, so they cannot be what keeps the bytes
    // alive afterwards.
    const MethodCall decoded = ChannelCodec::decodeMethodCall(*message);
    expectNull(call(decoded.method, decoded.arguments));
  }
  ASSERT_EQ(host.clipboard.writes, 1);
  const char *kept = host.clipboard.png.constData();
  // An address inside the message's own memory proves the share; equal contents would hold for a
  // copy too.
  EXPECT_TRUE(kept >= message->constData() && kept < message->constData() + message->size())
      << "the PNG was copied out of the message";
  // With the message gone, only the clipboard's share keeps the storage, and the bytes must still
  // read the same.
  message.reset();
  EXPECT_EQ(host.clipboard.png, png);
}

// The clipboard holds the share it was given until its item is replaced,
// and serves Qt bytes of its own, which outlive the share.
TEST(QtImageClipboard, KeepsTheSharedPngAndServesACopyOfIt) {
  const QByteArray png = largePng();
  // Shares its bytes with png only until data() below, which detaches it. From then on storage is
  // memory of its own, and blanking it leaves png intact for the last comparison.
  QByteArray storage = png;
  int releases = 0;
  QByteArray served;
  {
    // The callback tells when the last share is dropped and blanks the memory at that moment, so
    // whoever still reads through a view would see zeros instead of a PNG.
    const ByteBuffer shared = ByteBuffer::adopt(storage.data(), storage.size(), [&] {
      ++releases;
      storage.fill('\0');
    });
    // The temporary object is gone after this statement and shared after the block. The item on
    // Qt's clipboard must hold the PNG by itself for releases to stay 0.
    QtImageClipboard().setImage(shared);
  }
  EXPECT_EQ(releases, 0) << "the clipboard let go of its PNG";
  const QMimeData *data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  served = data->data("image/png");
  EXPECT_NE(served.constData(), storage.constData()) << "Qt was handed a view";
  // Replacing the item is what lets go of the share; the event loop turn after it leaves room for
  // queued clean-up. One release, not two, is expected.
  QGuiApplication::clipboard()->setText(QStringLiteral("after"));
  QCoreApplication::processEvents();
  EXPECT_EQ(releases, 1) << "a replaced item still holds its PNG";
  // storage has been blanked by now, so equality shows that the served bytes were independent of
  // it.
  EXPECT_EQ(served, png);
}

TEST(QtImageClipboard, HoldsExactlyThePngAndMakesTheTiffWhenAsked) {
  // Puts text there first, so the hasText() check at the end shows that the image replaced the old
  // item instead of joining it.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  const QByteArray png = encoded("PNG");
  QtImageClipboard().setImage(png);
  const QMimeData *data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  // The whole list is compared, so any further format fails the test. The TIFF is offered although
  // only a PNG was given.
  EXPECT_EQ(data->formats(), (QStringList{"image/png", "image/tiff"}));
  EXPECT_EQ(data->data("image/png"), png);
  QImage tiff;
  // Asking for the format is what yields the TIFF bytes. Decoding them as TIFF, and not by
  // guessing the type, rules out a PNG served under the other name.
  ASSERT_TRUE(tiff.loadFromData(data->data("image/tiff"), "TIFF"));
  EXPECT_EQ(tiff.size(), QSize(3, 2));
  EXPECT_FALSE(data->hasText());
}

}  // namespace
}  // namespace frambo
