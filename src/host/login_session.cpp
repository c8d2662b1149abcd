/*
 * Works out whether an autostart entry would run in this session, and words the reason when it
 * would not. The desktop's name is weighed first, and the systemd user manager is asked over D-Bus
 * when the name does not settle it. The decision itself depends on nothing but its arguments, so
 * it can be made without a bus or an environment; a wrapper gathers the inputs and keeps the
 * outcome until the process ends.
 */
#include "host/login_session.h"

#include "host/platform/session.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>

namespace frambo {
namespace {

constexpr char kTarget[] = "xdg-desktop-autostart.target";

// The variable is a colon-separated list: "ubuntu:GNOME" gives "ubuntu" and "gnome". An unset or
// empty one gives an empty list, which the decision treats as a session that names no desktop.
QStringList desktopsOf(const QString &currentDesktop) {
  QStringList names;
  for (const QString &name : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    names << name.trimmed().toLower();
  }
  return names;
}

// The desktops whose session manager starts ~/.config/autostart itself.
bool namesStartingDesktop(const QStringList &names) {
  // Names are compared after lowercasing, so an entry with a capital letter here would never
  // match. One match among the session's names is enough.
  static const QStringList kStarting{
      QStringLiteral("gnome"),        QStringLiteral("gnome-classic"), QStringLiteral("gnome-flashback"),
      QStringLiteral("kde"),          QStringLiteral("xfce"),          QStringLiteral("lxqt"),
      QStringLiteral("lxde"),         QStringLiteral("mate"),          QStringLiteral("x-cinnamon"),
      QStringLiteral("cinnamon"),     QStringLiteral("budgie"),        QStringLiteral("unity"),
      QStringLiteral("pantheon"),     QStringLiteral("deepin"),        QStringLiteral("dde"),
      QStringLiteral("enlightenment"), QStringLiteral("ukui"),
  };
  for (const QString &name : names) {
    if (kStarting.contains(name)) return true;
  }
  return false;
}

QDBusMessage managerCall(const QString &path, const QString &interface, const QString &method) {
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.systemd1"), path, interface, method);
  // A session without the manager must not start one by asking.
  call.setAutoStartService(false);
  return call;
}

}  // namespace

// Makes two blocking calls in turn: GetUnit finds the object path of the loaded unit, then Get
// reads its ActiveState. The caller can thus wait up to twice timeoutMs, one second by default.
AutostartTarget autostartTargetOf(const QDBusConnection &bus, int timeoutMs) {
  if (!bus.isConnected()) return AutostartTarget::unknown;
  QDBusMessage getUnit = managerCall(QStringLiteral("/org/freedesktop/systemd1"),
                                     QStringLiteral("org.freedesktop.systemd1.Manager"), QStringLiteral("GetUnit"));
  getUnit << QString::fromLatin1(kTarget);
  const QDBusMessage unit = bus.call(getUnit, QDBus::Block, timeoutMs);
  if (unit.type() == QDBusMessage::ErrorMessage) {
    // The manager answers that the unit is not loaded: nobody asked for it.
    return unit.errorName() == QLatin1String("org.freedesktop.systemd1.NoSuchUnit") ? AutostartTarget::notStarted
                                                                                     : AutostartTarget::unknown;
  }
  if (unit.arguments().isEmpty()) return AutostartTarget::unknown;
  // The cast gives an empty path when the reply holds another type, and the next check turns that
  // into unknown.
  const QString path = qvariant_cast<QDBusObjectPath>(unit.arguments().constFirst()).path();
  if (path.isEmpty()) return AutostartTarget::unknown;
  QDBusMessage get = managerCall(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.freedesktop.systemd1.Unit") << QStringLiteral("ActiveState");
  const QDBusMessage state = bus.call(get, QDBus::Block, timeoutMs);
  if (state.type() == QDBusMessage::ErrorMessage || state.arguments().isEmpty()) return AutostartTarget::unknown;
  // Properties.Get wraps its value in a D-Bus variant, so it is unwrapped once before the text can
  // be read.
  const QString active = qvariant_cast<QDBusVariant>(state.arguments().constFirst()).variant().toString();
  // A unit can be loaded without running: "inactive" or "failed", for example, falls through to
  // notStarted.
  if (active == QLatin1String("active") || active == QLatin1String("activating") ||
      active == QLatin1String("reloading")) {
    return AutostartTarget::started;
  }
  return AutostartTarget::notStarted;
}

// For "sway" on Wayland with notStarted, no name matches and a name is present, so runs is false
// and the text names both the desktop and the target. The same call with started returns the
// default, where runs is true and whyNot is empty.
LoginItemSupport loginItemSupportOf(const QString &currentDesktop, bool waylandSession, AutostartTarget target) {
  const QStringList names = desktopsOf(currentDesktop);
  if (namesStartingDesktop(names) || target == AutostartTarget::started) return {};
  if (names.isEmpty() && !waylandSession) return {};
  const QString session = names.isEmpty() ? QStringLiteral("This Wayland session names no desktop")
                                          : QStringLiteral("This session's desktop (%1) starts no login items")
                                                .arg(currentDesktop);
  // Only unknown and notStarted get this far, since started has already returned above.
  const QString manager = target == AutostartTarget::unknown
                              ? QStringLiteral("no systemd user manager answers on the session bus")
                              : QStringLiteral("its systemd user manager has not started %1").arg(QLatin1String(kTarget));
  return {.runs = false, .whyNot = session + QStringLiteral(", and ") + manager +
                                   QStringLiteral(": an autostart entry would never run")};
}

const LoginItemSupport &sessionLoginItemSupport() {
  static const LoginItemSupport support = [] {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    const bool wayland = currentSession() == SessionType::wayland;
    // The bus is asked only where the desktop's name does not settle it.
    const LoginItemSupport byName = loginItemSupportOf(desktop, wayland, AutostartTarget::unknown);
    // Passing unknown first is enough to test the name, because started is the one answer that can
    // turn a no into a yes. "GNOME" returns without a bus call; "sway" is decided again with the
    // manager's answer, which also replaces the provisional reason.
    return byName.runs ? byName : loginItemSupportOf(desktop, wayland, autostartTargetOf(QDBusConnection::sessionBus()));
  }();
  return support;
}

}  // namespace frambo
