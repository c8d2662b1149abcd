// The main window on a real X server, with a minimal window manager of the
// test's own that maps windows and records the requests sent to it (run by
// tests/e2e/window_test.sh under Xvfb with FRAMBO_TEST_XVFB=1).
#include "host/main_window.h"
#include "host/platform/x11/x11_window_state.h"
#include "host/platform/x11/xcb_util.h"
#include "host/qt_displays.h"
#include "plugins/window/qt_window_manager.h"
#include "tests/host/fake_services.h"
#include "tests/support/await.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <array>
#include <gtest/gtest.h>
#include <vector>
#include <xcb/xcb.h>

namespace frambo {
namespace {

// Desktops count from zero, so 2 is the third of the four. It is not 0, so a window put on the
// first desktop by default would fail the checks.
constexpr uint32_t kCurrentDesktop = 2;

// Takes the window manager's place on the root window: maps and configures
// what asks for it, publishes four desktops with the third one current, and
// keeps every client message sent to the root.
class StandInWindowManager {
 public:
  // A copy of a client message, as drain() frees the event it came in. Which word means what
  // depends on the type.
  struct Message {
    xcb_window_t window;
    xcb_atom_t type;
    std::array<uint32_t, 5> data;
  };

  // Uses a connection of its own, apart from Qt's, so the server sees the manager and the tested
  // windows as different clients.
  StandInWindowManager() : c_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // With the redirect mask the server sends map and configure requests here instead of carrying
    // them out, so windows appear only once drain() has answered them.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Only one client may hold the redirect mask on the root window. The checked request returns
    // an error if another has it, and ok_ stays false.
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &mask)));
    ok_ = !error;
    const uint32_t desktops = 4;
    setRootCardinal("_NET_NUMBER_OF_DESKTOPS", desktops);
    setRootCardinal("_NET_CURRENT_DESKTOP", kCurrentDesktop);
    xcb_flush(c_);
    // Both the notifier and the timer need a running event loop, so tests wait with QTest's
    // functions, which run it, rather than sleep.
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
    // Events can sit in xcb's queue without the socket being readable.
    QObject::connect(&poll_, &QTimer::timeout, [this] { drain(); });
    poll_.start(10);
  }
  ~StandInWindowManager() {
    // The notifier watches the descriptor that the disconnect closes, so it has to go first.
    notifier_.reset();
    xcb_disconnect(c_);
  }

  bool ok() const { return ok_; }
  // As a window manager records the window that has the focus.
  void setActiveWindow(xcb_window_t window) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &window);
    xcb_flush(c_);
  }
  xcb_atom_t atom(const char *name) { return internAtom(c_, name, false); }

  // Drains first, so a message already delivered counts even if neither the notifier nor the timer
  // has fired. The result is in order of arrival, so back() is the latest.
  std::vector<Message> messagesFor(xcb_window_t window, const char *type) {
    drain();
    std::vector<Message> out;
    for (const Message &m : messages_)
      if (m.window == window && m.type == atom(type)) out.push_back(m);
    return out;
  }
  // Does not filter by window, so a test can notice a message sent for the wrong one.
  std::vector<Message> messagesOfType(const char *type) {
    drain();
    std::vector<Message> out;
    for (const Message &m : messages_)
      if (m.type == atom(type)) out.push_back(m);
    return out;
  }

  // Reads up to 64 words of 32 bits. A missing property is answered with format 0 and gives an
  // empty list, and so does one of another type, whose reply carries no value.
  std::vector<uint32_t> property(xcb_window_t window, const char *name, xcb_atom_t type) {
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, atom(name), type, 0, 64), nullptr));
    if (!reply || reply->format != 32) return {};
    const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes are 3 values.
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
  }

 private:
  void setRootCardinal(const char *name, uint32_t value) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom(name), XCB_ATOM_CARDINAL, 32, 1, &value);
  }
  void drain() {
    while (xcb_generic_event_t *event = xcb_poll_for_event(c_)) {
      // The top bit marks events sent by a client rather than made by the server. Client messages
      // arrive as 161, and 161 without 0x80 is 33, XCB_CLIENT_MESSAGE.
      switch (event->response_type & ~0x80) {
        case XCB_MAP_REQUEST:
          xcb_map_window(c_, reinterpret_cast<xcb_map_request_event_t *>(event)->window);
          break;
        case XCB_CONFIGURE_REQUEST: {
          const auto *e = reinterpret_cast<xcb_configure_request_event_t *>(event);
          std::vector<uint32_t> values;
          // Sibling and stacking mode are masked out, as no value is passed for them. The server
          // expects one value for each bit set, lowest bit first, so the pushes below must keep
          // this order and match the mask.
          const uint16_t mask = e->value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                                 XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_BORDER_WIDTH);
          // Positions are signed 16-bit numbers. Widening through int32_t keeps the sign: -5
          // becomes 0xFFFFFFFB, not 65531.
          if (mask & XCB_CONFIG_WINDOW_X) values.push_back(uint32_t(int32_t(e->x)));
          if (mask & XCB_CONFIG_WINDOW_Y) values.push_back(uint32_t(int32_t(e->y)));
          if (mask & XCB_CONFIG_WINDOW_WIDTH) values.push_back(e->width);
          if (mask & XCB_CONFIG_WINDOW_HEIGHT) values.push_back(e->height);
          if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values.push_back(e->border_width);
          xcb_configure_window(c_, e->window, mask, values.data());
          break;
        }
        case XCB_CLIENT_MESSAGE: {
          const auto *e = reinterpret_cast<xcb_client_message_event_t *>(event);
          Message m{e->window, e->type, {}};
          for (int i = 0; i < 5; ++i) m.data[i] = e->data.data32[i];
          messages_.push_back(m);
          break;
        }
        default:
          break;
      }
      // xcb hands over events allocated with malloc, and the caller frees them.
      std::free(event);
    }
    // The map and configure calls above only queue requests; without the flush the windows could
    // stay unmapped.
    xcb_flush(c_);
  }

  xcb_connection_t *c_;
  xcb_window_t root_ = 0;
  bool ok_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer poll_;
  // Grows for as long as the object lives, so a test that repeats an action compares counts before
  // and after it.
  std::vector<Message> messages_;
};

class LiveWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("FRAMBO_TEST_XVFB") != QLatin1String("1") ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs Xvfb";
    wm = std::make_unique<StandInWindowManager>();
    ASSERT_TRUE(wm->ok()) << "another window manager runs";
    for (HostDisplay d : QtDisplays().displays()) displays.list.append(d);
  }
  // Gives 0 while the widget has no native window. The id has to be read after the window is
  // shown.
  static xcb_window_t nativeOf(const QWidget &w) {
    return w.windowHandle() ? static_cast<xcb_window_t>(w.windowHandle()->winId()) : 0;
  }
  bool hasState(xcb_window_t window, const char *state) {
    const std::vector<uint32_t> atoms = wm->property(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
    return std::find(atoms.begin(), atoms.end(), wm->atom(state)) != atoms.end();
  }

  std::unique_ptr<StandInWindowManager> wm;
  testing::FakeDisplays displays;
  testing::FakeGrabber grabber;
  X11WindowState states;
};

TEST_F(LiveWindow, AWindowHiddenThroughThePluginIsSeenWhenShownAgain) {
  MainWindow window(&displays, &grabber, &states);
  QtWindowManager plugin(&window);
  testing::await(plugin.hide());
  testing::await(plugin.show());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // A missing property and 0xFFFFFFFF both mean fully opaque. Anything else would mean that the
  // zero opacity of a new window outlived the hide and show.
  const std::vector<uint32_t> opacity = wm->property(nativeOf(window), "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL);
  EXPECT_TRUE(opacity.empty() || opacity[0] == 0xFFFFFFFFu) << "opacity " << (opacity.empty() ? 0 : opacity[0]);
}

TEST_F(LiveWindow, RaisingBringsTheWindowToTheCurrentDesktopAsTheUserAsked) {
  MainWindow window(&displays, &grabber, &states);
  // The window was never shown, so this first raise has to map it.
  window.raiseWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const xcb_window_t native = nativeOf(window);
  EXPECT_EQ(wm->property(native, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<uint32_t>{kCurrentDesktop})
      << "set before the first map";
  EXPECT_TRUE(wm->property(native, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL).empty()) << "visible from start-up";
  // Already mapped: the window manager is asked to move and activate it.
  window.raiseWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !wm->messagesFor(native, "_NET_WM_DESKTOP").empty(); }, 5000));
  const auto moved = wm->messagesFor(native, "_NET_WM_DESKTOP").back();
  EXPECT_EQ(moved.data[0], kCurrentDesktop);
  EXPECT_EQ(moved.data[1], 2u) << "source: the user, through a pager";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !wm->messagesFor(native, "_NET_ACTIVE_WINDOW").empty(); }, 5000));
  // An activation request carries the source in its first word, while the desktop request above
  // has it in the second.
  EXPECT_EQ(wm->messagesFor(native, "_NET_ACTIVE_WINDOW").back().data[0], 2u);
}

TEST_F(LiveWindow, TheOverlayIsOnEveryDesktopAndOutOfTaskBarPagerAndSwitcher) {
  MainWindow window(&displays, &grabber, &states);
  window.enterOverlay(displays.list.first());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const xcb_window_t native = nativeOf(window);
  for (const char *state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
    EXPECT_TRUE(hasState(native, state)) << state;
  EXPECT_TRUE(hasState(native, "_NET_WM_STATE_FULLSCREEN")) << "Qt's own states are kept";
  // Asked again of the mapped window, for a manager that cleared them as
  // it withdrew the window's last map.
  ASSERT_TRUE(QTest::qWaitFor([&] { return wm->messagesFor(native, "_NET_WM_STATE").size() >= 2; }, 5000));
  std::vector<uint32_t> asked;
  for (const auto &m : wm->messagesFor(native, "_NET_WM_STATE")) {
    // A first word of 1 asks to add states. One message names at most two, so the three states
    // need at least two messages, which is why two are awaited above.
    if (m.data[0] == 1) asked.insert(asked.end(), {m.data[1], m.data[2]});
  }
  for (const char *state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
    EXPECT_NE(std::find(asked.begin(), asked.end(), wm->atom(state)), asked.end()) << state;
  window.exitOverlay();
}

// The window the user worked in has the focus back when the overlay goes;
// one hidden meanwhile is left to the window manager.
TEST_F(LiveWindow, TheOverlayGivesTheFocusBackToTheWindowThatHadIt) {
  QWidget other;
  other.resize(200, 100);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  const xcb_window_t worked = nativeOf(other);
  MainWindow window(&displays, &grabber, &states);
  for (const bool hiddenMeanwhile : {false, true}) {
    SCOPED_TRACE(hiddenMeanwhile);
    // Has to come before enterOverlay, since this root property is the record of which window had
    // the focus.
    wm->setActiveWindow(worked);
    // The second pass still sees the messages of the first, so only growth beyond this count
    // matters.
    const std::size_t before = wm->messagesFor(worked, "_NET_ACTIVE_WINDOW").size();
    window.enterOverlay(displays.list.first());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (hiddenMeanwhile) {
      other.hide();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !other.isVisible(); }, 1000));
      // isVisible() turns false at once on the client side; the extra time lets the unmap reach
      // the server before the overlay goes.
      QTest::qWait(100);
    }
    window.exitOverlay();
    if (!hiddenMeanwhile) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return wm->messagesFor(worked, "_NET_ACTIVE_WINDOW").size() > before; }, 5000));
      EXPECT_EQ(wm->messagesFor(worked, "_NET_ACTIVE_WINDOW").back().data[0], 2u) << "asked as the user would";
    } else {
      // The absence of a message cannot be awaited, so the test gives it a fixed time to arrive
      // and then expects the same count.
      QTest::qWait(200);
      EXPECT_EQ(wm->messagesFor(worked, "_NET_ACTIVE_WINDOW").size(), before);
    }
  }
}

TEST_F(LiveWindow, EveryOverlayChangesTheLevelOfItsOwnWindow) {
  MainWindow window(&displays, &grabber, &states);
  // The second pass matters most: the native window may have been made anew since the first, and a
  // remembered id would then be stale.
  for (int overlay = 0; overlay < 2; ++overlay) {
    SCOPED_TRACE(overlay);
    window.enterOverlay(displays.list.first());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A first word of 0 asks to remove a state. Removals are collected for all windows, so one
    // aimed at an old id is still found and fails the comparison below.
    const auto removals = [&] {
      std::vector<StandInWindowManager::Message> out;
      for (const auto &m : wm->messagesOfType("_NET_WM_STATE")) {
        if (m.data[0] == 0 && m.data[1] == wm->atom("_NET_WM_STATE_ABOVE")) out.push_back(m);
      }
      return out;
    };
    const std::size_t before = removals().size();
    window.setOverlayBelowMenus(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return removals().size() > before; }, 5000)) << "above removed";
    EXPECT_EQ(removals().back().window, nativeOf(window)) << "the window on screen, not an earlier one";
    window.exitOverlay();
  }
}

}  // namespace
}  // namespace frambo
