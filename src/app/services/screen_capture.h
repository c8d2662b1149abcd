#pragma once

#include "toolkit/channel/channel_value.h"
#include "toolkit/core/geometry.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

namespace frambo {

// A display, as the host describes it.
struct ScreenTarget {
  double scale = 1.0;
  qint64 displayId = 0;
  Size size;                     // logical pixels
  std::optional<Offset> cursor;  // from the display's top-left corner

  bool operator==(const ScreenTarget &) const = default;

  // What a display can be: QImage's own limit on a side, in device pixels,
  // and scales well past any panel's either way.
  static constexpr qint64 maxDeviceSide = 1 << 15;
  static constexpr double minScale = 0.25;
  static constexpr double maxScale = 16;

  // Reads the host's geometry map; throws FormatError for a missing,
  // mistyped or unusable entry.
  static ScreenTarget _fromMap(const ChannelValue &map);
};

// The frontmost window and the display that holds it.
struct ActiveWindow {
  ScreenTarget target;
  Rect rect;  // in the display's logical coordinates, not clipped

  bool operator==(const ActiveWindow &) const = default;

  static ActiveWindow _fromMap(const ChannelValue &map);
};

// A frozen display image. Whoever holds it owns the image; dispose() frees
// it once (later calls do nothing).
class CapturedScreen {
 public:
  CapturedScreen(QImage image, ScreenTarget target)
      : image_(std::move(image)), target_(std::move(target)) {}

  const QImage &image() const { return image_; }
  const ScreenTarget &target() const { return target_; }
  bool isDisposed() const { return disposed_; }
  void dispose();

 private:
  QImage image_;
  ScreenTarget target_;
  bool disposed_ = false;
};

struct SaveFolderPick {
  QString path;
  std::optional<QString> bookmark;
};

struct SaveFolderAccess {
  QString path;
  std::optional<QString> freshBookmark;  // set when the stored bookmark was stale
};

// Wraps packed 32-bit BGRA premultiplied rows (width x 4 bytes each) as an
// image without copying them, which keeps the buffer; throws FormatError
// for unusable sizes.
QImage imageFromBgra(ByteBuffer bytes, qint64 width, qint64 height);

// The calling side of the host's capture channel, "frambo/capture". Host
// errors, a missing handler and malformed replies reach the caller, except
// in probeHotkey and revealFile.
class ScreenCapture {
 public:
  static QCoro::Task<bool> hasPermission();
  // `forCapture`: asked by a capture about to take the screen, whose own
  // grab may be the desktop's question. Throws PlatformException
  // "no_answer" when the desktop's question got no answer.
  static QCoro::Task<bool> requestPermission(bool forCapture = false);
  static QCoro::Task<bool> isPromptVisible();
  static QCoro::Task<> openSettings();
  static QCoro::Task<ScreenTarget> screenUnderCursor();
  static QCoro::Task<std::optional<ActiveWindow>> activeWindow();
  static QCoro::Task<CapturedScreen> capture(qint64 displayId);
  // `freezing`: a capture of the display follows at once (the whole screen
  // or a window), so the host gets its frame's memory ready meanwhile.
  static QCoro::Task<> enterOverlay(qint64 displayId, bool freezing = false);
  static QCoro::Task<> freezeOverlay();
  static QCoro::Task<> exitOverlay();
  // below: under pop-up menus (for the share chooser), else back on top.
  static QCoro::Task<> setOverlayBelowMenus(bool below = true);
  static QCoro::Task<> setTrayShortcuts(const ChannelValue::List &items, const ChannelValue::Map &badges);
  // keyCode: the X11 key code of the shortcut's physical key, none when it
  // has none (then nothing is sent). True free, false taken, none unknown.
  static QCoro::Task<std::optional<bool>> probeHotkey(std::optional<qint64> keyCode, const QStringList &modifiers);
  static QCoro::Task<> raiseWindow();
  static QCoro::Task<> copyPng(const QByteArray &png);
  static QCoro::Task<std::optional<SaveFolderPick>> pickSaveFolder(const std::optional<QString> &initialDirectory);
  static QCoro::Task<SaveFolderAccess> beginSaveFolderAccess(const QString &bookmark);
  static QCoro::Task<> endSaveFolderAccess();
  static QCoro::Task<> revealFile(const QString &path);

  static const QString channelName;
};

}  // namespace frambo
