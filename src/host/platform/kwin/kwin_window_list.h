#pragma once

#include "host/frontmost_window.h"
#include "host/platform/kwin/kwin_screenshot2.h"
#include "host/window_list.h"

#include <QDBusConnection>
#include <QVariantMap>
#include <memory>

namespace frambo {

// KWin's own object on the session bus, beside its screenshot service.
namespace kwin {
inline constexpr char kWindowsPath[] = "/KWin";
inline constexpr char kWindowsInterface[] = "org.kde.KWin";
}  // namespace kwin

// The window a map of /KWin's getWindowInfo describes: its frame in
// logical points (Qt's global space on Wayland), its kind, caption and
// class. KWin tells no process, so this program's own windows are known by
// the app id Qt gives them (desktopFile, resourceClass) or the
// executable's name (resourceName). None when the map names no window (an
// id KWin no longer knows gets an empty one) or the window is minimised.
std::optional<ActiveWindowRecord> kwinWindowOf(const QVariantMap &info);

// A KDE Plasma session's windows as KWin tells them over D-Bus: no list,
// only the active window. Which window that is comes from a screenshot of
// it (ScreenShot2's CaptureActiveWindow, whose results name the window from
// version 4 on; no option leaves the image out, so the smallest one is
// asked for and dropped), and where it is from getWindowInfo. Both are
// asked afresh on every window capture, and never for the permission
// probe. Whatever KWin does not tell makes the capture take the display.
class KWinWindowList : public WindowListSource, public ActiveWindowSource {
 public:
  // KWin answers at once; a stuck one must not hold the capture long, as
  // the capture still has its screenshot to take.
  static constexpr int kTimeoutMs = 2000;

  // None, saying why, when KWin serves no ScreenShot2 on `bus`, or one too
  // old to name the window it captures.
  static std::unique_ptr<KWinWindowList> open(const QDBusConnection &bus, QString *why);
  explicit KWinWindowList(QDBusConnection bus, int timeoutMs = kTimeoutMs);

  std::optional<QList<WindowRecord>> windows() override { return std::nullopt; }
  std::optional<qint64> frontmostPid() override { return std::nullopt; }
  // Blocks for at most twice the timeout. A refusal is logged once, any
  // other failure each time.
  std::optional<ActiveWindowRecord> activeWindow() override;

 private:
  QDBusConnection bus_;
  KWinScreenShot2 service_;
  int timeoutMs_;
  bool refusalLogged_ = false;
  bool unnamedLogged_ = false;
};

}  // namespace frambo
