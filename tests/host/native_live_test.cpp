// The frontmost-window lookup, the shortcut probe and the login item
// through their real channels on a real X server. The end-to-end suite
// runs these with FRAMBO_TEST_NATIVE_XVFB on an Xvfb display without a
// window manager (native_test.sh); they skip otherwise.
#include "host/host_platform.h"
#include "host/login_item.h"
#include "host/platform/x11/xcb_util.h"
#include "tests/support/await.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/channel/method_channel.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace frambo {
namespace {

// Calls from the application's side of the channel and waits for the reply, so a test can read the
// result like a return value.
ChannelValue invoke(const QString &channel, const QString &method, const ChannelValue &args = {}) {
  const MethodChannel c(channel, ChannelSide::App);
  return testing::await(c.invokeMethod(method, args));
}

// The modifiers are fixed to control and shift, and must match the mask the other client grabs
// with, or the two would not collide.
ChannelValue probe(qint64 keyCode) {
  const ChannelValue::Map args{
      {QStringLiteral("keyCode"), keyCode},
      {QStringLiteral("modifiers"), ChannelValue::List{QStringLiteral("control"), QStringLiteral("shift")}}};
  return invoke(kCaptureChannel, capture_method::probeHotkey, args);
}

// Another X client on the same display: it holds keys and plays the
// window manager's part of publishing the window list.
class OtherClient {
 public:
  OtherClient() : c_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~OtherClient() {
    xcb_delete_property(c_, root_, atom("_NET_CLIENT_LIST_STACKING"));
    xcb_delete_property(c_, root_, atom("_NET_ACTIVE_WINDOW"));
    xcb_disconnect(c_);
  }
  // xcb_connect never returns null; a failed connection shows only through its error state.
  bool ok() const { return xcb_connection_has_error(c_) == 0; }

  // The server sends a table with a row for each keycode and several keysyms in a row. Dividing
  // the index by the row length gives the row: from keycode 8 with 7 keysyms each, index 415 is
  // row 59, keycode 67. Returns 0 when no key carries the keysym, which is no valid keycode.
  xcb_keycode_t keycodeOf(xcb_keysym_t keysym) {
    const xcb_setup_t *setup = xcb_get_setup(c_);
    // Both ends are included: keycodes 8 to 255 are 248 rows.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, count), nullptr));
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
    for (int i = 0; i < count * map->keysyms_per_keycode; ++i) {
      if (syms[i] == keysym) return static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
    }
    return 0;
  }
  // The server refuses a key combination that another client has grabbed. The checked request
  // waits for that answer and turns it into false.
  bool grab(xcb_keycode_t key, uint16_t mods) {
    XcbReply<xcb_generic_error_t> e(xcb_request_check(
        c_, xcb_grab_key_checked(c_, 1, root_, mods, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    return !e;
  }
  void ungrab(xcb_keycode_t key, uint16_t mods) {
    xcb_ungrab_key(c_, key, root_, mods);
    // The probe comes over another connection, so the server must have dealt with the release
    // before this returns.
    sync();
  }

  // A mapped top-level window of process `pid`, with a frame of `extents`
  // (left, right, top, bottom) as a window manager would announce it.
  xcb_window_t window(int x, int y, int w, int h, uint32_t pid, QList<uint32_t> extents = {}) {
    const xcb_window_t win = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, win, root_, x, y, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, win, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    // A window without extents gets no property at all. A list that is given needs four numbers,
    // because four are read from it.
    if (!extents.isEmpty()) {
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, win, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4,
                          extents.constData());
    }
    // Only queued here; the round trip in publish() makes sure the window exists before the host
    // looks for it. Publish after creating windows.
    xcb_map_window(c_, win);
    return win;
  }
  // `bottomToTop` as the stacking list; the last one is active.
  void publish(const QList<xcb_window_t> &bottomToTop) {
    // The list must not be empty, as its last element is read below for the active window.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 32,
                        bottomToTop.size(), bottomToTop.constData());
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                        &bottomToTop.last());
    sync();
  }

 private:
  xcb_atom_t atom(const char *name) { return internAtom(c_, name, false); }
  // Asks for something cheap that has a reply. The server handles the requests of one client in
  // order, so once the reply is here the earlier ones are done.
  void sync() {
    XcbReply<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  xcb_connection_t *c_;
  xcb_window_t root_ = 0;
};

class LiveNative : public ::testing::Test {
 protected:
  // Runs once for the suite, so the plugin is registered a single time for one shared window.
  // Without the variable the window stays null, and SetUp skips the tests on the same condition.
  static void SetUpTestSuite() {
    if (qEnvironmentVariableIsEmpty("FRAMBO_TEST_NATIVE_XVFB")) return;
    window = new MainWindow(&HostPlatform::shared().displays, HostPlatform::shared().backends.grabber.get(),
                           HostPlatform::shared().backends.windowState.get());
    FramboPlugin::registerWith(window);
  }
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("FRAMBO_TEST_NATIVE_XVFB")) GTEST_SKIP() << "needs FRAMBO_TEST_NATIVE_XVFB";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(other.ok());
  }
  static inline MainWindow *window = nullptr;
  // Made anew for each test, so the grabs and windows of one test end with its connection.
  OtherClient other;
};

TEST_F(LiveNative, ShortcutHeldByAnotherClientIsTakenUntilItLetsGo) {
  const xcb_keycode_t f5 = other.keycodeOf(0xffc2);  // XK_F5
  ASSERT_NE(f5, 0);
  const uint16_t ctrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
  // Shows that the combination is free at first; otherwise the refusal below could come from some
  // other client.
  EXPECT_EQ(probe(f5), ChannelValue(true));
  ASSERT_TRUE(other.grab(f5, ctrlShift)) << "the probe must not keep its trial grab";
  EXPECT_EQ(probe(f5), ChannelValue(false));
  other.ungrab(f5, ctrlShift);
  EXPECT_EQ(probe(f5), ChannelValue(true));
  // A key the server has no code for cannot be probed.
  EXPECT_TRUE(invoke(kCaptureChannel, capture_method::probeHotkey,
                     ChannelValue::Map{{QStringLiteral("keyCode"), qint64{-1}}})
                  .isNull());
}

TEST_F(LiveNative, ActiveWindowFromTheWindowManagersList) {
  // No window manager has published a list yet.
  EXPECT_TRUE(invoke(kCaptureChannel, capture_method::activeWindow).isNull());

  // One more than this process's own id, so the windows pass for those of another application.
  const uint32_t app = static_cast<uint32_t>(QCoreApplication::applicationPid()) + 1;
  const xcb_window_t a = other.window(10, 10, 30, 30, app);
  const xcb_window_t b = other.window(300, 200, 30, 30, app);
  other.publish({a, b});
  EXPECT_TRUE(invoke(kCaptureChannel, capture_method::activeWindow).isNull()) << "30x30 windows are too small";

  // The extents are left 2, right 3, top 20, bottom 4. The reported frame is therefore x 100 - 2 =
  // 98, y 80 - 20 = 60, width 300 + 2 + 3 = 305 and height 200 + 20 + 4 = 224.
  const xcb_window_t big = other.window(100, 80, 300, 200, app, {2, 3, 20, 4});
  // The small window b is on top and active, so the lookup has to pass over it and take the next
  // one down, not simply trust the active window.
  other.publish({a, big, b});
  const ChannelValue reply = invoke(kCaptureChannel, capture_method::activeWindow);
  ASSERT_FALSE(reply.isNull());
  // The frame is part of the window; Xvfb is one display at scale 1.
  EXPECT_EQ(reply.value("winX"), ChannelValue(98.0));
  EXPECT_EQ(reply.value("winY"), ChannelValue(60.0));
  EXPECT_EQ(reply.value("winW"), ChannelValue(305.0));
  EXPECT_EQ(reply.value("winH"), ChannelValue(224.0));
  EXPECT_EQ(reply.value("screenW"), ChannelValue(1200.0));
}

TEST_F(LiveNative, AutostartEntryAppearsAndDisappears) {
  const QString entry = XdgAutostartItem::entryPath();
  // Takes any channel value, wraps it in the argument map and returns the reply, which is null on
  // success.
  auto set = [](ChannelValue enabled) {
    return invoke("frambo/autostart", QStringLiteral("setEnabled"),
                  ChannelValue::Map{{QStringLiteral("enabled"), std::move(enabled)}});
  };
  // The test starts from no entry; one left in the autostart folder by an earlier run would fail
  // it here.
  EXPECT_EQ(invoke("frambo/autostart", QStringLiteral("isEnabled")), ChannelValue(false));
  EXPECT_TRUE(set(true).isNull());
  ASSERT_TRUE(QFile::exists(entry));
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The line breaks on both sides pin the whole line, so extra arguments or a longer path would
  // not match.
  EXPECT_TRUE(file.readAll().contains(("\nExec=" + QCoreApplication::applicationFilePath() + " --autostart\n").toUtf8()));
  EXPECT_EQ(invoke("frambo/autostart", QStringLiteral("isEnabled")), ChannelValue(true));

  // A malformed call leaves the entry alone.
  const std::exception_ptr bad = testing::failureOf(
      MethodChannel(QStringLiteral("frambo/autostart"), ChannelSide::App)
          .invokeMethod(QStringLiteral("setEnabled"), ChannelValue::Map{{QStringLiteral("enabled"), QStringLiteral("no")}}));
  // Empty if the call had succeeded; rethrowing an empty pointer is not allowed, so this has to
  // stop the test first.
  ASSERT_TRUE(bad);
  try {
    std::rethrow_exception(bad);
  } catch (const PlatformException &e) {
    EXPECT_EQ(e.code, QStringLiteral("bad_args"));
  }
  EXPECT_TRUE(QFile::exists(entry));

  EXPECT_TRUE(set(false).isNull());
  // Disabling removes the file itself, rather than leaving an entry marked as off.
  EXPECT_FALSE(QFile::exists(entry));
  EXPECT_EQ(invoke("frambo/autostart", QStringLiteral("isEnabled")), ChannelValue(false));
}

}  // namespace
}  // namespace frambo
