#include "host/platform/session.h"
#include "host/platform/session_backends.h"
#include "host/qt_displays.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace frambo {
namespace {

TEST(Session, ForcedNameWinsElseWaylandDisplayDecides) {
  struct Case {
    const char *forced, *waylandDisplay;
    SessionType expected;
  };
  const Case cases[] = {
      {"", "", SessionType::x11},
      {"", "wayland-1", SessionType::wayland},
      {"x11", "wayland-1", SessionType::x11},
      {"wayland", "", SessionType::wayland},
      {"mir", "wayland-0", SessionType::wayland},  // an unknown name is ignored
      {"mir", "", SessionType::x11},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(sessionTypeFrom(c.forced, c.waylandDisplay), c.expected) << c.forced << " / " << c.waylandDisplay;
  }
}

TEST(Session, CaptureBackendIsForcedByItsNameOnly) {
  EXPECT_EQ(captureBackendFrom(""), CaptureBackend::automatic);
  EXPECT_EQ(captureBackendFrom("screencopy"), CaptureBackend::screencopy);
  EXPECT_EQ(captureBackendFrom("kwin"), CaptureBackend::kwin);
  EXPECT_EQ(captureBackendFrom("KWin"), CaptureBackend::automatic);
  EXPECT_EQ(captureBackendFrom("grim"), CaptureBackend::automatic);
}

TEST(Session, OnlyXcbInsideAWaylandSessionIsBlocked) {
  EXPECT_TRUE(captureBlockedReason(SessionType::wayland, QStringLiteral("xcb")).contains(QLatin1String("XWayland")));
  EXPECT_TRUE(captureBlockedReason(SessionType::wayland, QStringLiteral("wayland")).isEmpty());
  EXPECT_TRUE(captureBlockedReason(SessionType::x11, QStringLiteral("xcb")).isEmpty());
}

// A Wayland backend where no compositor answers (and, under Xvfb, the X11
// program inside a "Wayland session") captures nothing and says why; it
// never falls back to a root grab.
TEST(Session, WaylandGrabberWithoutACompositorFailsWithAReason) {
  const QByteArray saved = qgetenv("WAYLAND_DISPLAY");
  qputenv("WAYLAND_DISPLAY", "frambo-test-no-such-compositor");
  // KWin's service on a developer's own bus would answer otherwise.
  qputenv("FRAMBO_CAPTURE_BACKEND", "screencopy");
  const auto grabber = makeScreenGrabber(SessionType::wayland);
  qunsetenv("FRAMBO_CAPTURE_BACKEND");
  qputenv("WAYLAND_DISPLAY", saved);
  const QList<HostDisplay> displays = QtDisplays().displays();
  ASSERT_FALSE(displays.isEmpty());
  const GrabResult r = grabber->grab(displays.first());
  EXPECT_FALSE(r.image.has_value());
  EXPECT_TRUE(r.message.startsWith(QLatin1String("no screen capture"))) << r.message.toStdString();
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    EXPECT_TRUE(r.message.contains(QLatin1String("XWayland"))) << r.message.toStdString();
  }
  EXPECT_FALSE(makeHotkeyProbe(SessionType::wayland)->isFree(38, {QStringLiteral("control")}).has_value())
      << "no key can be tried without a global-shortcut service";
}

}  // namespace
}  // namespace frambo
