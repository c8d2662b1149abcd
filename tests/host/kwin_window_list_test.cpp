// KWin's active window for window captures, against the stand-in for KWin
// (tests/e2e/kwin_screenshot_service.py) on a private session bus, and the
// rules its getWindowInfo maps go through.
#include "host/frontmost_window.h"
#include "host/platform/kwin/kwin_window_list.h"
#include "host/platform/null/ungated_screen_access.h"
#include "host/screen_permission.h"
#include "tests/host/fake_displays.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/test_env.h"
#include "toolkit/core/debug_print.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#ifndef FRAMBO_KWIN_STAND_IN
#error "FRAMBO_KWIN_STAND_IN names the stand-in's script"
#endif

namespace frambo {
namespace {

using testing::FakeDisplays;

const QString kPython = QStringLiteral("/usr/bin/python3");
// Names the connection both when it is made and when it is dropped; the two must agree.
const char kConnection[] = "kwin-window-list-test";

// A capture rectangle in points, measured from the corner of its own display and not from that of
// the whole desktop.
struct Frame {
  qint64 displayId;
  double x, y, w, h;
};

// Compares typed values, the id as an integer and the sides as doubles. A missing map ends this
// helper alone; the calling test goes on.
void expectFrame(const std::optional<ChannelValue::Map> &map, Frame f) {
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(map->value(QStringLiteral("displayId")), ChannelValue(f.displayId));
  EXPECT_EQ(map->value(QStringLiteral("winX")), ChannelValue(f.x));
  EXPECT_EQ(map->value(QStringLiteral("winY")), ChannelValue(f.y));
  EXPECT_EQ(map->value(QStringLiteral("winW")), ChannelValue(f.w));
  EXPECT_EQ(map->value(QStringLiteral("winH")), ChannelValue(f.h));
}

// Two outputs side by side, the second at scale 2, as the end-to-end test
// lays them out.
FakeDisplays twoDisplays() {
  FakeDisplays d;
  // The first covers x from 0 to 1280, the second from 1280 to 1680. The sizes are points, so the
  // scale of 2 does not widen the second one's range.
  d.list = {FakeDisplays::display(11, {0, 0, 1280, 720}), FakeDisplays::display(12, {1280, 0, 400, 300}, 2.0)};
  return d;
}

class KWinWindowListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = std::make_unique<testing::PrivateSessionBus>(testing::currentTestRoot);
    ASSERT_FALSE(bus_->address().isEmpty()) << "dbus-daemon is needed";
    // An assertion that fails inside start() leaves only start(); this makes it end the set-up
    // too.
    ASSERT_NO_FATAL_FAILURE(start({}));
    connection_ =
        std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_->address(), QLatin1String(kConnection)));
    ASSERT_TRUE(connection_->isConnected());
    previousHook_ = setDebugPrintHook([this](const QString &line) { log_.append(line); });
  }
  void TearDown() override {
    // Comes first, since the hook writes into this fixture's log.
    setDebugPrintHook(previousHook_);
    stop();
    QDBusConnection::disconnectFromBus(QLatin1String(kConnection));
  }

  // The options go between the command and the output's description. That output has no bearing on
  // the frames expected here, which are worked out against displays_.
  void start(const QStringList &options) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
    service_.setProcessEnvironment(env);
    service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Without this a second start would find the first one's "ready" and not wait for the new
    // process.
    output_.clear();
    service_.start(kPython, QStringList{QStringLiteral(FRAMBO_KWIN_STAND_IN), QStringLiteral("serve")} + options +
                                QStringList{QStringLiteral("HEADLESS-1=64x48@1")});
    while (!output_.contains("ready") && service_.waitForReadyRead(30000)) output_ += service_.readAll();
    ASSERT_TRUE(output_.contains("ready")) << "the stand-in did not start";
  }
  void stop() {
    service_.kill();
    // The process must be over before start() can use the same QProcess again.
    service_.waitForFinished();
  }

  void call(const char *method, const QVariantList &args) {
    QDBusMessage m =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
                                       QStringLiteral("org.frambo.test.KWin"), QLatin1String(method));
    m.setArguments(args);
    const QDBusMessage reply = connection_->call(m, QDBus::Block, 10000);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }
  void mode(const char *name) { call("SetMode", {QString::fromLatin1(name)}); }
  // The id of the new active window, from the stand-in's line about it.
  QString activate(int x, int y, int w, int h, const QString &appId) {
    call("SetActiveWindow", {x, y, w, h, appId});
    // The window is found by its position, as in `active window {...} 200,100`. All output so far
    // is searched and the first match taken, so a test that needs the id has to use a position it
    // has not used before.
    const QRegularExpression line(QStringLiteral("active window (\\{[^}]+\\}) %1,%2").arg(x).arg(y));
    QRegularExpressionMatch m;
    while (!(m = line.match(QString::fromUtf8(output_))).hasMatch() && service_.waitForReadyRead(5000)) {
      output_ += service_.readAll();
    }
    // Empty when no such line came within the wait.
    return m.captured(1);
  }
  // The stand-in's lines so far, once one holds `part`.
  QString outputWith(const QString &part) {
    while (!QString::fromUtf8(output_).contains(part) && service_.waitForReadyRead(5000)) output_ += service_.readAll();
    return QString::fromUtf8(output_);
  }
  int logged(const QString &part) const {
    return int(std::count_if(log_.begin(), log_.end(), [&](const QString &l) { return l.contains(part); }));
  }

  std::unique_ptr<testing::PrivateSessionBus> bus_;
  QProcess service_;
  QByteArray output_;
  std::unique_ptr<QDBusConnection> connection_;
  QStringList log_;
  DebugPrintHook previousHook_;
  // Each test has its own copy and may move the pointer in it.
  FakeDisplays displays_ = twoDisplays();
};

TEST_F(KWinWindowListTest, AWindowCaptureTakesKWinsActiveWindowAndThePermissionProbeAsksNothing) {
  KWinWindowList list(*connection_);
  // Works through the addresses of the list and the displays, so both have to live as long as it
  // does.
  SystemFrontmostWindow frontmost(&list, &displays_);
  UngatedScreenAccess access(&list);
  const QString id = activate(200, 100, 500, 300, QStringLiteral("org.kde.konsole"));
  // An empty id would let the searches for `getWindowInfo` and the id below succeed for any
  // window.
  ASSERT_FALSE(id.isEmpty());
  // Every capture probes the permission first: no round trip to KWin.
  EXPECT_EQ(access.windowNamesVisible(), std::nullopt);
  // This backend knows the active window but gives no list of windows; nullopt says so without
  // asking KWin.
  EXPECT_EQ(list.windows(), std::nullopt);

  expectFrame(frontmost.activeWindow(), {11, 200, 100, 500, 300});
  // getWindowInfo is the later of the two calls, so once its line is there the screenshot's line
  // is as well.
  const QString out = outputWith(QStringLiteral("getWindowInfo ") + id);
  // The smallest image KWin makes of a window, named by the id that
  // getWindowInfo is then asked about.
  EXPECT_TRUE(out.contains(
      QStringLiteral("CaptureActiveWindow decoration=0 shadow=0 native=0 cursor=0 -> 500x300 window ") + id))
      << out.toStdString();
  // One request in all: neither the permission probe nor windows() caused another.
  EXPECT_EQ(out.count(QStringLiteral("CaptureActiveWindow")), 1) << out.toStdString();

  // On the scale-2 output: points from that output's corner.
  activate(1300, 20, 300, 200, QStringLiteral("org.kde.dolphin"));
  // 1300 - 1280 = 20 from the left of the second display. The size stays 300x200, as it is in
  // points already and is not multiplied by the scale.
  expectFrame(frontmost.activeWindow(), {12, 20, 20, 300, 200});
  EXPECT_TRUE(log_.isEmpty()) << log_.join('\n').toStdString();
}

TEST_F(KWinWindowListTest, AnImageLargerThanThePipeWrittenBeforeTheAnswerIsReadAndDropped) {
  KWinWindowList list(*connection_);
  SystemFrontmostWindow frontmost(&list, &displays_);
  // 1200x700 of 32-bit pixels is more than the pipe holds: the writer
  // waits for a reader that waits for the answer, unless it reads on.
  mode("write-first");
  // 1200 * 700 * 4 = 3360000 bytes, none of which the lookup keeps: it wants the window's id.
  activate(40, 10, 1200, 700, QStringLiteral("org.kde.kate"));
  expectFrame(frontmost.activeWindow(), {11, 40, 10, 1200, 700});
  mode("allow");
  // The same window with the answer sent before the pixels, so neither order is relied on. It also
  // shows that the first image left nothing behind to disturb the second.
  expectFrame(frontmost.activeWindow(), {11, 40, 10, 1200, 700});
}

TEST_F(KWinWindowListTest, ThisProgramsOwnWindowInFrontTakesTheDisplay) {
  KWinWindowList list(*connection_);
  SystemFrontmostWindow frontmost(&list, &displays_);
  activate(100, 100, 600, 400, QStringLiteral("app.frambo.Frambo"));
  const std::optional<ActiveWindowRecord> active = list.activeWindow();
  ASSERT_TRUE(active.has_value());
  // The list does report the program's own window, marked as such; leaving it out is up to
  // SystemFrontmostWindow.
  EXPECT_TRUE(active->own);
  // With the default setting the lookup gives nothing, so the caller decides what to capture.
  EXPECT_EQ(frontmost.activeWindow(), std::nullopt);
  // As the session makes it: the whole display under the pointer.
  SystemFrontmostWindow session(&list, &displays_, SystemFrontmostWindow::Untold::wholeDisplay);
  expectFrame(session.activeWindow(), {11, 0, 0, 1280, 720});
  activate(100, 100, 600, 400, QStringLiteral("org.kde.kate"));
  expectFrame(frontmost.activeWindow(), {11, 100, 100, 600, 400});
  // The whole-display setting matters only when no window can be told; with another program in
  // front both lookups agree.
  expectFrame(session.activeWindow(), {11, 100, 100, 600, 400});
}

TEST_F(KWinWindowListTest, ARefusalIsLoggedOnceAndKWinIsAskedAgainAtEachCapture) {
  KWinWindowList list(*connection_);
  SystemFrontmostWindow frontmost(&list, &displays_);
  activate(200, 100, 500, 300, QStringLiteral("org.kde.konsole"));
  mode("refuse");
  EXPECT_EQ(frontmost.activeWindow(), std::nullopt);
  // The same call again on purpose: KWin has to be asked both times, while the log gets one line.
  EXPECT_EQ(frontmost.activeWindow(), std::nullopt);
  EXPECT_EQ(outputWith(QStringLiteral("CaptureActiveWindow refused\nCaptureActiveWindow refused"))
                .count(QStringLiteral("CaptureActiveWindow refused")),
            2);
  EXPECT_EQ(logged(QStringLiteral("[capture] KWin does not let this program ask for its active window "
                                  "(org.kde.KWin.ScreenShot2.Error.NoAuthorized")),
            1)
      << log_.join('\n').toStdString();
  // Counts all lines, so a second message in other words would fail here too.
  EXPECT_EQ(log_.size(), 1) << log_.join('\n').toStdString();
  // The session's lookup starts such a capture from the display the
  // pointer is on.
  SystemFrontmostWindow session(&list, &displays_, SystemFrontmostWindow::Untold::wholeDisplay);
  // x = 1400 lies between 1280 and 1680, on the second display, so the fallback frame moves there
  // although the window in front is on the first.
  displays_.cursor = QPointF(1400, 50);
  expectFrame(session.activeWindow(), {12, 0, 0, 400, 300});
  mode("allow");
  // The refusal was not remembered: the lookup that was refused before gets the window as soon as
  // KWin allows it.
  expectFrame(frontmost.activeWindow(), {11, 200, 100, 500, 300});
}

TEST_F(KWinWindowListTest, AKWinThatStallsEndsTheLookupAtTheTimeout) {
  // 400 ms instead of the default wait; the log line below gives it as 0.4 s.
  KWinWindowList list(*connection_, 400);
  SystemFrontmostWindow frontmost(&list, &displays_);
  activate(200, 100, 500, 300, QStringLiteral("org.kde.konsole"));
  mode("stall");
  EXPECT_EQ(frontmost.activeWindow(), std::nullopt);
  EXPECT_EQ(logged(QStringLiteral("[capture] KWin told no active window (KWin sent 0 bytes of its screenshot, then "
                                  "nothing for 0.4 s): the capture takes the display")),
            1)
      << log_.join('\n').toStdString();
  mode("allow");
  // A lookup that ran out of time leaves the list usable, and the next one starts afresh.
  expectFrame(frontmost.activeWindow(), {11, 200, 100, 500, 300});
  // Gone: the next window capture takes the display, saying why.
  stop();
  // With its owner gone the service's name is free on the bus, so the call fails at once with the
  // bus's own error. That reason differs from the stall's and gets a line of its own.
  EXPECT_EQ(frontmost.activeWindow(), std::nullopt);
  EXPECT_EQ(logged(QStringLiteral("[capture] KWin told no active window (org.freedesktop.DBus.Error.NameHasNoOwner")),
            1)
      << log_.join('\n').toStdString();
}

TEST_F(KWinWindowListTest, AKWinBeforeVersion4NamesNoWindow) {
  QString why;
  EXPECT_NE(KWinWindowList::open(*connection_, &why), nullptr) << why.toStdString();
  stop();
  // connection_ needs no renewal, as it is tied to the bus and not to the process serving on it.
  ASSERT_NO_FATAL_FAILURE(start({QStringLiteral("--version"), QStringLiteral("3")}));
  // Turned down for its version, although the service is there and would answer.
  EXPECT_EQ(KWinWindowList::open(*connection_, &why), nullptr);
  EXPECT_EQ(why, QStringLiteral("KWin's org.kde.KWin.ScreenShot2 version 3 does not name the window it captures "
                                "(version 4 does)"));
  // Asked all the same, it answers without the window's id.
  KWinWindowList list(*connection_);
  SystemFrontmostWindow frontmost(&list, &displays_);
  EXPECT_EQ(frontmost.activeWindow(), std::nullopt);
  // Asked twice to show that this message, too, is logged once.
  EXPECT_EQ(frontmost.activeWindow(), std::nullopt);
  EXPECT_TRUE(outputWith(QStringLiteral("window (none)")).contains(QStringLiteral("CaptureActiveWindow")));
  EXPECT_EQ(logged(QStringLiteral("[capture] KWin's screenshot of its active window names no window")), 1)
      << log_.join('\n').toStdString();
  // Without an id there is no window to ask about, so the lookup ends after the screenshot.
  EXPECT_FALSE(outputWith(QStringLiteral("window (none)")).contains(QStringLiteral("getWindowInfo")));
  stop();
  // No service at all gives another reason than one that is too old.
  EXPECT_EQ(KWinWindowList::open(*connection_, &why), nullptr);
  EXPECT_TRUE(why.contains(QLatin1String("serves no org.kde.KWin.ScreenShot2"))) << why.toStdString();
}

// A getWindowInfo answer for an ordinary window that is not minimized. The application id goes in
// as desktop file and class, and its last part as the instance: org.kde.kate gives kate.
QVariantMap info(double x, double y, double w, double h, const QString &appId) {
  return {{QStringLiteral("x"), x},
          {QStringLiteral("y"), y},
          {QStringLiteral("width"), w},
          {QStringLiteral("height"), h},
          {QStringLiteral("caption"), QStringLiteral("notes.txt")},
          {QStringLiteral("desktopFile"), appId},
          {QStringLiteral("resourceClass"), appId},
          {QStringLiteral("resourceName"), appId.section(QLatin1Char('.'), -1)},
          {QStringLiteral("type"), 0},
          {QStringLiteral("minimized"), false}};
}

// Takes the map by value, so the caller's stays as it was and several cases can start from one.
QVariantMap with(QVariantMap map, const QString &key, const QVariant &value) {
  map.insert(key, value);
  return map;
}

TEST(KWinWindowInfo, RecordAndOwnership) {
  // Fractions of a point have to come through unrounded, as the checks on 10.5 and 300.25 show.
  const std::optional<ActiveWindowRecord> r = kwinWindowOf(info(10.5, 20, 300.25, 200, QStringLiteral("org.kde.kate")));
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->own);
  EXPECT_EQ(r->window.layer, 0);
  EXPECT_EQ(r->window.x, 10.5);
  EXPECT_EQ(r->window.width, 300.25);
  EXPECT_EQ(r->window.ownerName, QStringLiteral("org.kde.kate"));
  EXPECT_EQ(r->window.name, QStringLiteral("notes.txt"));
  // The map has no process id, so the record leaves it open instead of giving 0.
  EXPECT_EQ(r->window.ownerPid, std::nullopt);
  // An empty map makes no window; neither does a minimized one, even with a complete frame.
  EXPECT_FALSE(kwinWindowOf({}).has_value());
  EXPECT_FALSE(
      kwinWindowOf(with(info(0, 0, 300, 200, QStringLiteral("org.kde.kate")), QStringLiteral("minimized"), true))
          .has_value());

  const QString appId = QStringLiteral("app.frambo.Frambo");
  const QVariantMap other = info(0, 0, 300, 200, QStringLiteral("org.kde.kate"));
  // Read from the running test program, since its name is what the instance is compared with; a
  // fixed name would hold for one binary only.
  const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  struct Case {
    const char *what;
    QVariantMap map;
    bool own;
  };
  // Most cases change a single field of another application's window, which shows that one
  // matching field is enough. The last one shows that whole names are compared, not beginnings.
  const QList<Case> cases{
      {"another application", other, false},
      {"the app id as desktop file and class", info(0, 0, 300, 200, appId), true},
      {"the desktop file by its path",
       with(other, QStringLiteral("desktopFile"), QStringLiteral("/usr/share/applications/app.frambo.Frambo.desktop")),
       true},
      {"the class in other letter case",
       with(other, QStringLiteral("resourceClass"), QStringLiteral("APP.FRAMBO.FRAMBO")), true},
      {"the executable's name as the instance (XWayland)", with(other, QStringLiteral("resourceName"), executable),
       true},
      {"a desktop file that only begins alike",
       with(other, QStringLiteral("desktopFile"), QStringLiteral("app.frambo.FramboViewer")), false},
  };
  for (const Case &c : cases) {
    const std::optional<ActiveWindowRecord> rec = kwinWindowOf(c.map);
    // Own windows must give a record as well: ownership is a mark on it, not a reason to return
    // none.
    ASSERT_TRUE(rec.has_value()) << c.what;
    EXPECT_EQ(rec->own, c.own) << c.what;
  }
}

TEST(KWinWindowInfo, TheActiveWindowGoesThroughTheFrontmostWindowsRules) {
  const FakeDisplays displays = twoDisplays();
  // Runs the two steps as a capture does, first the record from KWin's map, then the rules on it.
  // Either may give nothing, and the checks below do not tell which.
  const auto map = [&](const QVariantMap &m) {
    const std::optional<ActiveWindowRecord> r = kwinWindowOf(m);
    return r ? activeWindowMap(*r, displays) : std::nullopt;
  };
  // The base for most cases: another application's window of type 0, well inside the first
  // display.
  const QVariantMap kate = info(100, 50, 400, 300, QStringLiteral("org.kde.kate"));
  expectFrame(map(kate), {11, 100, 50, 400, 300});
  // A dialog and a window of unknown type are ordinary windows too.
  expectFrame(map(with(kate, QStringLiteral("type"), 5)), {11, 100, 50, 400, 300});
  // -1 stands for a type that KWin could not tell; it is treated like 0.
  expectFrame(map(with(kate, QStringLiteral("type"), -1)), {11, 100, 50, 400, 300});
  // Docks, the desktop and menus are not; nor is a window under 40 points.
  for (const int type : {1, 2, 4, 12}) EXPECT_FALSE(map(with(kate, QStringLiteral("type"), type))) << type;
  // One point below the limit in width alone; the height of 300 does not make up for it.
  EXPECT_FALSE(map(info(100, 50, 39, 300, QStringLiteral("org.kde.kate"))));
  // A window filling its output, a point off, is the whole output.
  expectFrame(map(info(1280.6, -0.5, 400.4, 290, QStringLiteral("org.kde.kate"))), {12, 0, 0, 400, 300});
  // Off every output, or without its frame.
  EXPECT_FALSE(map(info(5000, 5000, 300, 300, QStringLiteral("org.kde.kate"))));
  // Removed from a copy. Without a width there is no frame, which must end in no result and not in
  // a window of width 0.
  QVariantMap noFrame = kate;
  noFrame.remove(QStringLiteral("width"));
  EXPECT_FALSE(map(noFrame));
  // The same frame as the accepted window at the top, so it is the ownership alone that rules it
  // out.
  EXPECT_FALSE(map(info(100, 50, 400, 300, QStringLiteral("app.frambo.Frambo"))));
}

}  // namespace
}  // namespace frambo
