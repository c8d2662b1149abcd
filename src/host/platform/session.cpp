/*
 * Settles whether the run is an X11 or a Wayland session and what follows for Qt's platform and
 * for screen capture. sessionTypeFrom() holds the rule and currentSession() keeps its answer for
 * the run. The other functions take the type as an argument, and captureBlockedReason() builds on
 * onXWayland() to tell a blocked capture from a possible one.
 */
#include "host/platform/session.h"

#include <QCoreApplication>
#include <QDir>
#include <QtGlobal>

namespace frambo {

SessionType sessionTypeFrom(const QByteArray &forced, const QByteArray &waylandDisplay) {
  if (forced == "x11") return SessionType::x11;
  if (forced == "wayland") return SessionType::wayland;
  return waylandDisplay.isEmpty() ? SessionType::x11 : SessionType::wayland;
}

SessionType currentSession() {
  // Evaluated once, so later changes to either variable go unseen.
  static const SessionType type = sessionTypeFrom(qgetenv("FRAMBO_SESSION"), qgetenv("WAYLAND_DISPLAY"));
  return type;
}

const char *sessionName(SessionType type) { return type == SessionType::wayland ? "wayland" : "x11"; }

void chooseQtPlatform(SessionType type) {
  // A QT_QPA_PLATFORM that is set but empty counts as unset and is overwritten.
  if (type != SessionType::wayland || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  qputenv("QT_QPA_PLATFORM", "wayland;xcb");
}

bool onXWayland(SessionType type, const QString &qtPlatform) {
  return type == SessionType::wayland && qtPlatform == QLatin1String("xcb");
}

QString captureBlockedReason(SessionType type, const QString &qtPlatform, bool waylandPluginFound) {
  // A Wayland session with "xcb" goes on to a reason; an X11 session with "xcb" returns empty
  // here.
  if (!onXWayland(type, qtPlatform)) return {};
  const QString where =
      QStringLiteral("running on X11 (XWayland) inside a Wayland session, where the screen reads black; ");
  // Without the plug-in no setting can choose it.
  if (!waylandPluginFound) {
    return where + QStringLiteral(
                       "Qt's wayland platform plug-in is not installed: install it (the package qt6-wayland on "
                       "Debian and Ubuntu) and start Frambo again");
  }
  return where + QStringLiteral("start Frambo on Qt's wayland platform (QT_QPA_PLATFORM=wayland)");
}

bool waylandPlatformPluginFound() {
  for (const QString &folder : QCoreApplication::libraryPaths()) {
    // The wildcard accepts any variant, such as libqwayland-egl.so or libqwayland-generic.so; a
    // folder that does not exist lists nothing.
    if (!QDir(folder + QStringLiteral("/platforms"))
             .entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files)
             .isEmpty()) {
      return true;
    }
  }
  return false;
}

}  // namespace frambo
