/*
 * Tests the choice between X11 and Wayland handling and what follows from it for screen capture.
 * The first three tests hand plain strings and flags to the deciding functions. The last two
 * change state that belongs to the whole process, Qt's plug-in search list and WAYLAND_DISPLAY,
 * and put the saved value back for the tests that follow. The final one builds real backends and
 * follows one grab and one key probe through them to their failure results.
 */
#include "host/platform/session.h"
#include "host/platform/session_backends.h"
#include "host/qt_displays.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace frambo {
namespace {

TEST(Session, ForcedNameWinsElseWaylandDisplayDecides) {
  struct Case {
    const char *forced, *waylandDisplay;
    SessionType expected;
  };
  // An empty or unknown forced name leaves the decision to the display: "mir" with "wayland-0"
  // gives wayland, "mir" with "" gives x11.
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

// Matching is exact and case-sensitive, so "KWin" and "grim" end up as automatic, just like an
// empty name.
TEST(Session, CaptureBackendIsForcedByItsNameOnly) {
  EXPECT_EQ(captureBackendFrom(""), CaptureBackend::automatic);
  EXPECT_EQ(captureBackendFrom("screencopy"), CaptureBackend::screencopy);
  EXPECT_EQ(captureBackendFrom("kwin"), CaptureBackend::kwin);
  EXPECT_EQ(captureBackendFrom("KWin"), CaptureBackend::automatic);
  EXPECT_EQ(captureBackendFrom("grim"), CaptureBackend::automatic);
}

TEST(Session, OnlyXcbInsideAWaylandSessionIsBlocked) {
  // Both values run because the plug-in's presence may change the advice in the message, but not
  // whether capture is blocked.
  for (const bool found : {true, false}) {
    EXPECT_TRUE(captureBlockedReason(SessionType::wayland, QStringLiteral("xcb"), found).contains(QLatin1String("XWayland")));
    EXPECT_TRUE(captureBlockedReason(SessionType::wayland, QStringLiteral("wayland"), found).isEmpty());
    EXPECT_TRUE(captureBlockedReason(SessionType::x11, QStringLiteral("xcb"), found).isEmpty());
  }
  // Choosing the wayland platform helps only where its plug-in is there.
  const QString chosen = captureBlockedReason(SessionType::wayland, QStringLiteral("xcb"), true);
  EXPECT_TRUE(chosen.contains(QLatin1String("QT_QPA_PLATFORM=wayland"))) << chosen.toStdString();
  const QString missing = captureBlockedReason(SessionType::wayland, QStringLiteral("xcb"), false);
  EXPECT_FALSE(missing.contains(QLatin1String("QT_QPA_PLATFORM"))) << missing.toStdString();
  EXPECT_TRUE(missing.contains(QLatin1String("plug-in is not installed")) && missing.contains(QLatin1String("qt6-wayland")))
      << missing.toStdString();
}

TEST(Session, TheWaylandPluginIsFoundInQtsPluginFolders) {
  const QStringList saved = QCoreApplication::libraryPaths();
  const QString folder = testing::currentTestRoot + QStringLiteral("/qt-plugins");
  // A plug-in file left by an earlier run would make the first lookup succeed.
  QDir(folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/platforms")));
  // Replacing the whole list keeps a Wayland plug-in installed with Qt from satisfying the lookup.
  QCoreApplication::setLibraryPaths({folder});
  EXPECT_FALSE(waylandPlatformPluginFound());
  // An empty file is enough, so the lookup goes by presence under platforms/ and does not load the
  // library.
  QFile plugin(folder + QStringLiteral("/platforms/libqwayland-generic.so"));
  ASSERT_TRUE(plugin.open(QIODevice::WriteOnly));
  plugin.close();
  EXPECT_TRUE(waylandPlatformPluginFound());
  QCoreApplication::setLibraryPaths(saved);
}

// A Wayland backend where no compositor answers (and, under Xvfb, the X11
// program inside a "Wayland session") captures nothing and says why; it
// never falls back to a root grab.
TEST(Session, WaylandGrabberWithoutACompositorFailsWithAReason) {
  const QByteArray saved = qgetenv("WAYLAND_DISPLAY");
  qputenv("WAYLAND_DISPLAY", "frambo-test-no-such-compositor");
  // KWin's service on a developer's own bus would answer otherwise.
  const QtDisplays source;
  const SessionBackends wayland = makeSessionBackends(SessionType::wayland, CaptureBackend::screencopy, &source);
  const auto &grabber = wayland.grabber;
  // Restored before the first ASSERT, whose early return would otherwise leave the false name to
  // later tests.
  qputenv("WAYLAND_DISPLAY", saved);
  const QList<HostDisplay> displays = source.displays();
  ASSERT_FALSE(displays.isEmpty());
  const GrabResult r = grabber->grab(displays.first());
  EXPECT_FALSE(r.image.has_value());
  EXPECT_TRUE(r.message.startsWith(QLatin1String("no screen capture"))) << r.message.toStdString();
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    EXPECT_TRUE(r.message.contains(QLatin1String("XWayland"))) << r.message.toStdString();
  }
  // No value means "cannot tell", which differs from false, a key that is taken.
  EXPECT_FALSE(wayland.hotkeyProbe->isFree(38, {QStringLiteral("control")}).has_value())
      << "no key can be tried without a global-shortcut service";
}

}  // namespace
}  // namespace frambo
