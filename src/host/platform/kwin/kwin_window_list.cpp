#include "host/platform/kwin/kwin_window_list.h"

#include "toolkit/core/application.h"
#include "toolkit/core/debug_print.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QFileInfo>

namespace frambo {
namespace {

// The first version whose screenshot results name the captured window.
constexpr uint kNamingVersion = 4;

// KWin's window types (NET::WindowType): unknown, normal and dialog
// windows are ordinary application windows, as on X11; docks, the
// desktop, menus, tool tips and the like sit in other layers.
constexpr int kUnknownType = -1;
constexpr int kNormalType = 0;
constexpr int kDialogType = 5;

std::optional<double> numberOf(const QVariantMap &info, const char *key) {
  const auto it = info.constFind(QLatin1String(key));
  if (it == info.constEnd()) return std::nullopt;
  bool ok = false;
  const double v = it->toDouble(&ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}

// A desktop file may be named with its folder and suffix.
QString desktopIdOf(const QString &desktopFile) {
  QString id = QFileInfo(desktopFile).fileName();
  if (id.endsWith(QLatin1String(".desktop"))) id.chop(8);
  return id;
}

bool isOwn(const QVariantMap &info) {
  const QString appId = QLatin1String(kAppId);
  // Qt's wayland platform gives a window the desktop file's name as its
  // app id, which KWin keeps as both; on XWayland the instance part of
  // WM_CLASS is the executable's name.
  if (desktopIdOf(info.value(QStringLiteral("desktopFile")).toString()).compare(appId, Qt::CaseInsensitive) == 0) {
    return true;
  }
  if (info.value(QStringLiteral("resourceClass")).toString().compare(appId, Qt::CaseInsensitive) == 0) return true;
  const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  return !executable.isEmpty() && info.value(QStringLiteral("resourceName")).toString() == executable;
}

QString whyOf(const KWinShot &shot) {
  return shot.errorName.isEmpty()
             ? shot.message
             : shot.errorName + (shot.errorMessage.isEmpty() ? QString() : QStringLiteral(": ") + shot.errorMessage);
}

}  // namespace

std::optional<ActiveWindowRecord> kwinWindowOf(const QVariantMap &info) {
  if (info.isEmpty() || info.value(QStringLiteral("minimized")).toBool()) return std::nullopt;
  ActiveWindowRecord active;
  WindowRecord &w = active.window;
  bool typed = false;
  const int type = info.value(QStringLiteral("type")).toInt(&typed);
  w.layer = !typed || type == kUnknownType || type == kNormalType || type == kDialogType ? 0 : 1;
  w.x = numberOf(info, "x");
  w.y = numberOf(info, "y");
  w.width = numberOf(info, "width");
  w.height = numberOf(info, "height");
  const QString resourceClass = info.value(QStringLiteral("resourceClass")).toString();
  if (!resourceClass.isEmpty()) w.ownerName = resourceClass;
  w.name = info.value(QStringLiteral("caption")).toString();
  active.own = isOwn(info);
  return active;
}

std::unique_ptr<KWinWindowList> KWinWindowList::open(const QDBusConnection &bus, QString *why) {
  const std::optional<uint> version = KWinScreenShot2(bus).version(why);
  if (!version) return nullptr;
  if (*version < kNamingVersion) {
    *why = QStringLiteral("KWin's %1 version %2 does not name the window it captures (version %3 does)")
               .arg(QLatin1String(kwin::kInterface))
               .arg(*version)
               .arg(kNamingVersion);
    return nullptr;
  }
  return std::make_unique<KWinWindowList>(bus);
}

KWinWindowList::KWinWindowList(QDBusConnection bus, int timeoutMs)
    : bus_(bus), service_(std::move(bus), timeoutMs), timeoutMs_(timeoutMs) {}

std::optional<ActiveWindowRecord> KWinWindowList::activeWindow() {
  // The logical size without frame and shadow is the smallest image KWin
  // makes of a window.
  const QVariantMap options{{QStringLiteral("include-cursor"), false},
                            {QStringLiteral("include-decoration"), false},
                            {QStringLiteral("include-shadow"), false},
                            {QStringLiteral("native-resolution"), false}};
  const KWinShot shot = service_.results(QStringLiteral("CaptureActiveWindow"), {}, options);
  if (shot.refused()) {
    // Asked again at every window capture, like the screenshots, so that
    // an installation takes effect; said once.
    if (!refusalLogged_) {
      refusalLogged_ = true;
      debugPrint(QStringLiteral("[capture] KWin does not let this program ask for its active window (%1): window "
                                "captures take the display")
                     .arg(whyOf(shot)));
    }
    return std::nullopt;
  }
  if (!shot.message.isEmpty()) {
    debugPrint(
        QStringLiteral("[capture] KWin told no active window (%1): the capture takes the display").arg(whyOf(shot)));
    return std::nullopt;
  }
  const QString id = shot.results.value(QStringLiteral("windowId")).toString();
  if (id.isEmpty()) {
    if (!unnamedLogged_) {
      unnamedLogged_ = true;
      debugPrint(
          QStringLiteral("[capture] KWin's screenshot of its active window names no window: window captures "
                         "take the display"));
    }
    return std::nullopt;
  }

  QDBusMessage call =
      QDBusMessage::createMethodCall(QLatin1String(kwin::kService), QLatin1String(kwin::kWindowsPath),
                                     QLatin1String(kwin::kWindowsInterface), QStringLiteral("getWindowInfo"));
  call << id;
  call.setAutoStartService(false);
  const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs_);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    debugPrint(QStringLiteral("[capture] KWin told nothing of its active window %1 (%2: %3): the capture takes the "
                              "display")
                   .arg(id, reply.errorName(), reply.errorMessage()));
    return std::nullopt;
  }
  // Closed between the two calls: an empty map.
  return kwinWindowOf(qdbus_cast<QVariantMap>(reply.arguments().first()));
}

}  // namespace frambo
