#pragma once

#include "host/platform/kwin/kwin_screenshot_image.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace frambo {

// KWin's screenshot service on the session bus: org.kde.KWin, object
// /org/kde/KWin/ScreenShot2. KWin answers only a program whose installed
// .desktop file lists the interface in X-KDE-DBUS-Restricted-Interfaces.
namespace kwin {
inline constexpr char kService[] = "org.kde.KWin";
inline constexpr char kPath[] = "/org/kde/KWin/ScreenShot2";
inline constexpr char kInterface[] = "org.kde.KWin.ScreenShot2";
inline constexpr char kNotAuthorized[] = "org.kde.KWin.ScreenShot2.Error.NoAuthorized";
}  // namespace kwin

// One screenshot call's outcome.
struct KWinShot {
  // The image whose bits start the caller's buffer; none on failure.
  std::optional<KWinImage> image;
  QVariantMap results;
  // The D-Bus error KWin (or the bus) answered with, if any.
  QString errorName;
  QString errorMessage;
  // Why there is no image, for the log and the user.
  QString message;

  bool refused() const { return errorName == QLatin1String(kwin::kNotAuthorized); }
  // Failures that say KWin's screenshot service is not there at all.
  bool serviceMissing() const;
};

class KWinScreenShot2 {
 public:
  // KWin answers within a frame or two; its first screenshot after start
  // loads its effect, which takes longer on a loaded machine.
  static constexpr int kTimeoutMs = 5000;

  explicit KWinScreenShot2(QDBusConnection bus, int timeoutMs = kTimeoutMs)
      : bus_(std::move(bus)), timeoutMs_(timeoutMs) {}

  // The interface's Version property, or none with `why` when org.kde.KWin
  // is not on the bus or serves no ScreenShot2.
  std::optional<uint> version(QString *why) const;

  // Calls `method` with `leading` arguments, then `options` and the write
  // end of a pipe, and reads what KWin writes into `buffer` (kept at its
  // size when that is enough; its first image.bytes() bytes are the
  // image). Blocks for at most the timeout, whatever KWin does.
  KWinShot capture(const QString &method, const QVariantList &leading, const QVariantMap &options,
                   QByteArray *buffer) const;
  // The same call for its results alone: what KWin writes into the pipe is
  // read to its end and dropped. The shot has no image; its message is
  // empty when the results came and the pipe ended in time.
  KWinShot results(const QString &method, const QVariantList &leading, const QVariantMap &options) const;

 private:
  // Sends the call with the write end of a new pipe, whose read end
  // (non-blocking) it leaves in `readEnd`; none, saying why, when it cannot.
  std::optional<QDBusPendingCall> start(const QString &method, const QVariantList &leading, const QVariantMap &options,
                                        int *readEnd, QString *why) const;

  QDBusConnection bus_;
  int timeoutMs_;
};

}  // namespace frambo
