/*
 * Runs the capture overlay, session and controller inside GoogleTest with a fake host channel and
 * a fake window manager. SetUp scripts the host's general replies; open() adds those for the
 * display, creates the overlay and begins a capture, and frozenWith() goes on to drag out an area
 * and wait for the freeze. Replies have to be scripted before the call that needs them. Tests then
 * send input to the overlay and read the result from the session or from the calls the host
 * recorded.
 */
#pragma once

#include "app/annotations/box_annotations.h"
#include "app/capture/capture_controller.h"
#include "app/capture/overlay/capture_overlay.h"
#include "app/l10n/app_locale.h"
#include "app/services/screen_capture.h"
#include "app/settings/app_settings.h"
#include "tests/support/await.h"
#include "tests/support/fake_host_channel.h"
#include "tests/support/fake_plugins.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/plugin_registry.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace frambo::testing {

// A capture on a 1440 x 900 display against the scripted host, with the
// overlay filling a window of that size, driven by synthetic pointer events.
class OverlayFixture : public ::testing::Test {
 protected:
  using Reply = FakeHostChannel::Reply;
  static constexpr int screenW = 1440;
  static constexpr int screenH = 900;

  void SetUp() override {
    AppSettings::resetForTests();
    installAppLocalizations(QStringLiteral("en"), {});
    // The hook captures this, so TearDown has to put the previous one back before the fixture is
    // destroyed.
    previous_ = setDebugPrintHook([this](const QString &line) { lines << line; });
    host.always(capture_method::hasPermission, Reply::of(true));
    for (const QString &method :
         {capture_method::enterOverlay, capture_method::freezeOverlay, capture_method::exitOverlay,
          capture_method::copyPng, capture_method::setOverlayBelowMenus, capture_method::raiseWindow}) {
      host.always(method, Reply::of(nullptr));
    }
    PluginRegistry::set<WindowManager>(window);
  }

  void TearDown() override {
    // The overlay goes first, while the plugins and settings it was built with are still in place.
    overlay.reset();
    setDebugPrintHook(previous_);
    PluginRegistry::clear();
    AppSettings::resetForTests();
  }

  // Sizes are logical, while the image is in pixels: at scale 2 the 1440 x 900 display delivers
  // 2880 x 1800 pixels.
  void display(double scale) {
    host.always(capture_method::screenUnderCursor, Reply::of(displayMap(1, screenW, screenH, scale)));
    host.always(capture_method::captureScreen,
                Reply::of(captureReply(int(screenW * scale), int(screenH * scale),
                                       [](int, int) { return 0xFF336699u; }, 1, scale)));
  }

  // The overlay exists before the capture starts, as in the application.
  void makeOverlay() {
    // May run again within a test: the new overlay is built on the same session before the
    // assignment destroys the old one.
    overlay = std::make_unique<CaptureOverlay>(session, controller);
    overlay->resize(screenW, screenH);
    overlay->show();
  }

  void open(CaptureMode mode = CaptureMode::region, double scale = 1.0) {
    display(scale);
    makeOverlay();
    // A failed ASSERT returns from this helper and not from the test that called it; it also
    // requires the helper to return void.
    ASSERT_EQ(await(controller.begin(CaptureIntent::capture, mode)), CaptureStart::started);
  }

  bool waitFrozen() {
    return QTest::qWaitFor([this] { return session.screen() != nullptr && !controller.busy(); }, 10000);
  }

  // A region capture frozen with `area` dragged out.
  void frozenWith(const Rect &area, double scale = 1.0) {
    open(CaptureMode::region, scale);
    dragPointer(area.topLeft(), area.bottomRight());
    ASSERT_TRUE(waitFrozen());
    ASSERT_EQ(session.selection(), area);
  }

  void addRect(const Rect &r) {
    // Adding a mark may leave it selected, so the selection is cleared; tests that need one call
    // select() themselves.
    session.addAnnotation(std::make_shared<RectAnnotation>(r, ToolStyle::defaultFor(Tool::rect)));
    session.select(std::nullopt);
  }

  void send(QEvent::Type type, Offset p, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers modifiers) {
    const QPointF local = p.toQt();
    // Sent straight to the overlay, so a child widget lying at that point does not receive it.
    QMouseEvent event(type, local, overlay->mapToGlobal(local), button, buttons, modifiers);
    QApplication::sendEvent(overlay.get(), &event);
  }
  void press(Offset p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
    send(QEvent::MouseButtonPress, p, b, b, m);
  }
  void move(Offset p, Qt::KeyboardModifiers m = {}, Qt::MouseButtons b = Qt::LeftButton) {
    send(QEvent::MouseMove, p, Qt::NoButton, b, m);
  }
  void hover(Offset p, Qt::KeyboardModifiers m = {}) { move(p, m, Qt::NoButton); }
  void release(Offset p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
    // Qt reports the buttons still held after the event, so a release carries none while a press
    // includes its own button.
    send(QEvent::MouseButtonRelease, p, b, Qt::NoButton, m);
  }
  void click(Offset p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
    press(p, m, b);
    release(p, m, b);
  }
  void dragPointer(Offset from, Offset to, Qt::KeyboardModifiers m = {}) {
    press(from, m);
    // The stop halfway makes it a real drag: from (200, 150) to (1000, 700) it passes (600, 425).
    move((from + to) / 2, m);
    move(to, m);
    release(to, m);
  }
  void key(int k) { QTest::keyClick(overlay.get(), Qt::Key(k)); }

  int count(const QString &method) const { return host.callsOf(method).size(); }

  FakeHostChannel host{ScreenCapture::channelName};
  std::shared_ptr<FakeWindowManager> window = std::make_shared<FakeWindowManager>();
  // The order of these members matters: the controller is built from the session and the overlay
  // from both, and destruction runs in reverse.
  CaptureSession session{nlohmann::ordered_json::object(), std::nullopt, std::nullopt};
  CaptureController controller{session};
  std::unique_ptr<CaptureOverlay> overlay;
  QStringList lines;
  DebugPrintHook previous_;
};

}  // namespace frambo::testing
