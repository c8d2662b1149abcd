/*
 * Wraps the host's capture channel in typed calls. An operation sends its method through call()
 * and hands the pending reply to read(), ignore() or a reader of its own, which waits for it and
 * turns it into a result or an exception. Probing a shortcut and revealing a file absorb platform
 * errors; the other operations pass them on. Screen and image sizes are range-checked before an
 * image is built from them, and the pixels are borrowed from the reply's buffer where its
 * alignment allows.
 */
#include "app/services/screen_capture.h"

#include "toolkit/channel/capture_channel.h"
#include "toolkit/channel/method_channel.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/errors.h"

#include <cmath>
#include <limits>

namespace frambo {

const QString ScreenCapture::channelName = kCaptureChannel;

namespace {

// Built on the first call and not during static initialization, when channelName might not be set
// yet.
const MethodChannel &channel() {
  static const MethodChannel c(ScreenCapture::channelName, ChannelSide::App);
  return c;
}

ChannelValue args(std::initializer_list<std::pair<const char *, ChannelValue>> entries) {
  ChannelValue::Map map;
  for (const auto &[key, value] : entries) map.insert(QString::fromLatin1(key), value);
  return map;
}

// The operations below are plain functions: each sends its call and hands the
// reply to a reader through `read`.
QCoro::Task<ChannelValue> call(const QString &method, const ChannelValue &arguments = {}) {
  return channel().invokeMethod(method, arguments);
}

// Task and reader are taken by value, so both stay in this coroutine's frame until the reply
// comes, even when the caller passed a temporary lambda. What the reader throws reaches whoever
// awaits the result.
template <typename R, typename F>
QCoro::Task<R> read(QCoro::Task<ChannelValue> reply, F reader) {
  const ChannelValue value = co_await std::move(reply);
  co_return reader(value);
}

// Drops the value but still waits, so a host error reaches the caller.
QCoro::Task<> ignore(QCoro::Task<ChannelValue> reply) { co_await std::move(reply); }

// Null and a reply of another kind both read as false, so an odd answer to a permission query does
// not count as a grant.
bool boolOrFalse(const ChannelValue &v) { return v.asBool().value_or(false); }

FormatError missing(const QString &key) {
  return FormatError(QStringLiteral("capture reply: \"%1\" is missing or not of the expected kind").arg(key));
}

double requiredNumber(const ChannelValue &map, const QString &key) {
  const auto v = map.value(key).asNumber();
  if (!v) throw missing(key);
  return *v;
}

qint64 requiredInt(const ChannelValue &map, const QString &key) {
  const auto v = map.value(key).asInt();
  if (!v) throw missing(key);
  return *v;
}

void requireMap(const ChannelValue &reply, const QString &method) {
  if (!reply.asMap()) throw FormatError(method + QStringLiteral(": the reply is not a map"));
}

}  // namespace

// Expects a map, which the callers check first. Scale, display id and size are required and throw
// when absent; the cursor is optional.
ScreenTarget ScreenTarget::_fromMap(const ChannelValue &map) {
  ScreenTarget t;
  t.scale = requiredNumber(map, QStringLiteral("scale"));
  t.displayId = requiredInt(map, QStringLiteral("displayId"));
  t.size = Size(requiredNumber(map, QStringLiteral("screenW")), requiredNumber(map, QStringLiteral("screenH")));
  // Every later step divides by the scale and turns sizes times scales into
  // pixel counts; a value no display has is refused here, before any of
  // them can overflow.
  if (!(t.scale > 0) || !std::isfinite(t.scale)) throw FormatError(QStringLiteral("capture reply: scale is not positive"));
  if (t.scale < ScreenTarget::minScale || t.scale > ScreenTarget::maxScale) {
    throw FormatError(QStringLiteral("capture reply: a scale of %1 is no display's").arg(t.scale));
  }
  // The limit applies to device pixels: a side of 1920 at scale 2 is tested as 3840. NaN fails the
  // first comparison and infinity the second, so neither passes as a size.
  const auto usableSide = [&](double side) {
    return side > 0 && std::isfinite(side) && side * t.scale <= double(ScreenTarget::maxDeviceSide);
  };
  if (!usableSide(t.size.width) || !usableSide(t.size.height)) {
    throw FormatError(QStringLiteral("capture reply: a screen of %1 x %2 at scale %3 is no display's")
                          .arg(t.size.width)
                          .arg(t.size.height)
                          .arg(t.scale));
  }
  const auto cx = map.value(QStringLiteral("cursorX")).asNumber();
  const auto cy = map.value(QStringLiteral("cursorY")).asNumber();
  // Both coordinates or neither: a single one is dropped and the cursor keeps its default.
  if (cx && cy) t.cursor = Offset(*cx, *cy);
  return t;
}

// The host sends a position and a size, while the rectangle takes edges: winX 100 with winW 800
// gives a right edge of 900. The same map also carries the fields of the window's screen.
ActiveWindow ActiveWindow::_fromMap(const ChannelValue &map) {
  ActiveWindow w;
  w.target = ScreenTarget::_fromMap(map);
  const double x = requiredNumber(map, QStringLiteral("winX"));
  const double y = requiredNumber(map, QStringLiteral("winY"));
  w.rect = Rect(x, y, x + requiredNumber(map, QStringLiteral("winW")), y + requiredNumber(map, QStringLiteral("winH")));
  return w;
}

// Gives up this object's share of the image. The pixels are freed once no other QImage copy shares
// them. A second call does nothing.
void CapturedScreen::dispose() {
  if (disposed_) return;
  disposed_ = true;
  image_ = QImage();
}

// Expects four bytes per pixel and rows without padding. Too few bytes are refused; bytes beyond
// the needed count are ignored.
QImage imageFromBgra(ByteBuffer bytes, qint64 width, qint64 height) {
  if (width <= 0 || height <= 0) {
    throw FormatError(QStringLiteral("capture reply: %1 x %2 is not a usable image size").arg(width).arg(height));
  }
  constexpr qint64 maxSide = ScreenTarget::maxDeviceSide;
  if (width > maxSide || height > maxSide) {
    throw FormatError(QStringLiteral("capture reply: %1 x %2 is too large").arg(width).arg(height));
  }
  // Computed in 64 bits, and only after both sides are capped. 1920 x 1080 needs 8294400 bytes.
  const qint64 needed = width * height * 4;
  if (bytes.size() < needed) {
    throw FormatError(QStringLiteral("capture reply: %1 bytes for %2 x %3 pixels, %4 needed")
                          .arg(bytes.size()).arg(width).arg(height).arg(needed));
  }
  // QImage needs aligned rows. A frame shared out of a channel message is
  // aligned by the encoder; other bytes may not be.
  if (reinterpret_cast<quintptr>(bytes.constData()) % 4 != 0) bytes = QByteArray(bytes.constData(), needed);
  // The image borrows the buffer, which the cleanup hook then releases. It
  // is read-only: the buffer may still be shared with the received message,
  // and a writable pointer would copy all of it. Nothing writes into a
  // frozen screen; a writer would get its own copy from QImage.
  auto *owner = new ByteBuffer(std::move(bytes));
  // On a little-endian machine this format's 32-bit pixels lie in memory as B, G, R, A, so no
  // conversion is needed. The row length is given explicitly, 7680 bytes for a width of 1920, to
  // match the unpadded rows.
  QImage image(reinterpret_cast<const uchar *>(owner->constData()), static_cast<int>(width),
               static_cast<int>(height), static_cast<qsizetype>(width * 4), QImage::Format_ARGB32_Premultiplied,
               [](void *p) { delete static_cast<ByteBuffer *>(p); }, owner);
  return image;
}

QCoro::Task<bool> ScreenCapture::hasPermission() { return read<bool>(call(capture_method::hasPermission), boolOrFalse); }
QCoro::Task<bool> ScreenCapture::requestPermission(bool forCapture) {
  // The "capture" entry is sent only when it is true; a plain request carries no arguments.
  if (!forCapture) return read<bool>(call(capture_method::requestPermission), boolOrFalse);
  return read<bool>(call(capture_method::requestPermission, args({{"capture", true}})), boolOrFalse);
}
QCoro::Task<bool> ScreenCapture::isPromptVisible() {
  return read<bool>(call(capture_method::isPromptVisible), boolOrFalse);
}
QCoro::Task<> ScreenCapture::openSettings() { return ignore(call(capture_method::openSettings)); }

QCoro::Task<ScreenTarget> ScreenCapture::screenUnderCursor() {
  return read<ScreenTarget>(call(capture_method::screenUnderCursor), [](const ChannelValue &reply) {
    // No screen is an error here, while activeWindow takes a null reply as a normal "none".
    if (reply.isNull()) throw StateError(QStringLiteral("screenUnderCursor returned null"));
    requireMap(reply, capture_method::screenUnderCursor);
    return ScreenTarget::_fromMap(reply);
  });
}

QCoro::Task<std::optional<ActiveWindow>> ScreenCapture::activeWindow() {
  return read<std::optional<ActiveWindow>>(
      call(capture_method::activeWindow), [](const ChannelValue &reply) -> std::optional<ActiveWindow> {
        // Tested before requireMap, which would refuse a null reply as not being a map.
        if (reply.isNull()) return std::nullopt;
        requireMap(reply, capture_method::activeWindow);
        return ActiveWindow::_fromMap(reply);
      });
}

QCoro::Task<CapturedScreen> ScreenCapture::capture(qint64 displayId) {
  return read<CapturedScreen>(call(capture_method::captureScreen, args({{"displayId", displayId}})),
                              [](const ChannelValue &reply) {
                                if (reply.isNull()) throw StateError(QStringLiteral("captureScreen returned null"));
                                requireMap(reply, capture_method::captureScreen);
                                const qint64 width = requiredInt(reply, QStringLiteral("width"));
                                const qint64 height = requiredInt(reply, QStringLiteral("height"));
                                const ChannelValue bytesValue = reply.value(QStringLiteral("bytes"));
                                // The pointer is obtained from bytesValue, which is a named local
                                // so that it outlives the use of the buffer below.
                                const ByteBuffer *bytes = bytesValue.asBuffer();
                                if (!bytes) throw missing(QStringLiteral("bytes"));
                                // Read before the image is built, so a reply with unusable screen
                                // data fails without setting up an image.
                                ScreenTarget target = ScreenTarget::_fromMap(reply);
                                return CapturedScreen(imageFromBgra(*bytes, width, height), std::move(target));
                              });
}

QCoro::Task<> ScreenCapture::enterOverlay(qint64 displayId, bool freezing) {
  return ignore(call(capture_method::enterOverlay, args({{"displayId", displayId}, {"freeze", freezing}})));
}
QCoro::Task<> ScreenCapture::freezeOverlay() { return ignore(call(capture_method::freezeOverlay)); }
QCoro::Task<> ScreenCapture::exitOverlay() { return ignore(call(capture_method::exitOverlay)); }
QCoro::Task<> ScreenCapture::setOverlayBelowMenus(bool below) {
  return ignore(call(capture_method::setOverlayBelowMenus, args({{"below", below}})));
}
QCoro::Task<> ScreenCapture::setTrayShortcuts(const ChannelValue::List &items, const ChannelValue::Map &badges) {
  return ignore(call(capture_method::setTrayShortcuts, args({{"items", items}, {"badges", badges}})));
}

namespace {
// A missing plug-in, a platform error and a reply that is not a bool all give no value.
// _registerRun skips a shortcut as taken only on an explicit false, so an unknown answer does not
// block it.
QCoro::Task<std::optional<bool>> probeReply(QCoro::Task<ChannelValue> reply) {
  try {
    const ChannelValue value = co_await std::move(reply);
    co_return value.asBool();
  } catch (const MissingPluginException &) {
  } catch (const PlatformException &) {
  }
  co_return std::nullopt;  // the host cannot tell: the shortcut is registered anyway
}
}  // namespace

QCoro::Task<std::optional<bool>> ScreenCapture::probeHotkey(std::optional<qint64> keyCode, const QStringList &modifiers) {
  // This function is no coroutine, so the early answer needs a task of its own. The lambda
  // captures nothing, so its coroutine does not depend on the temporary object.
  if (!keyCode) return []() -> QCoro::Task<std::optional<bool>> { co_return std::nullopt; }();
  ChannelValue::List names;
  for (const QString &m : modifiers) names.append(m);
  return probeReply(call(capture_method::probeHotkey, args({{"keyCode", *keyCode}, {"modifiers", names}})));
}

QCoro::Task<> ScreenCapture::raiseWindow() { return ignore(call(capture_method::raiseWindow)); }
QCoro::Task<> ScreenCapture::copyPng(const QByteArray &png) {
  return ignore(call(capture_method::copyPng, args({{"png", png}})));
}

QCoro::Task<std::optional<SaveFolderPick>> ScreenCapture::pickSaveFolder(const std::optional<QString> &initialDirectory) {
  // An unset directory is still sent, as a null under the same key.
  const ChannelValue initial = initialDirectory ? ChannelValue(*initialDirectory) : ChannelValue();
  return read<std::optional<SaveFolderPick>>(
      call(capture_method::pickSaveFolder, args({{"initialDirectory", initial}})),
      [](const ChannelValue &reply) -> std::optional<SaveFolderPick> {
        const auto path = reply.value(QStringLiteral("path")).asString();
        if (!path) return std::nullopt;  // cancelled
        return SaveFolderPick{*path, reply.value(QStringLiteral("bookmark")).asString()};
      });
}

QCoro::Task<SaveFolderAccess> ScreenCapture::beginSaveFolderAccess(const QString &bookmark) {
  return read<SaveFolderAccess>(
      call(capture_method::beginSaveFolderAccess, args({{"bookmark", bookmark}})), [](const ChannelValue &reply) {
        const auto path = reply.value(QStringLiteral("path")).asString();
        // Uses the exception type of host errors, so a caller can handle a bookmark without a path
        // together with them.
        if (!path) throw PlatformException(QStringLiteral("unresolved"), QStringLiteral("no path"));
        SaveFolderAccess access{*path, std::nullopt};
        // A new bookmark is passed on only when the host calls the old one stale; otherwise
        // freshBookmark stays unset, even if the reply carries one.
        if (reply.value(QStringLiteral("stale")).asBool().value_or(false)) {
          access.freshBookmark = reply.value(QStringLiteral("bookmark")).asString();
        }
        return access;
      });
}

QCoro::Task<> ScreenCapture::endSaveFolderAccess() { return ignore(call(capture_method::endSaveFolderAccess)); }

namespace {
// The path is taken by value because the log line needs it after the wait. A platform error is
// logged and ends here, so a failed reveal does not fail the caller.
QCoro::Task<> revealReply(QCoro::Task<ChannelValue> reply, QString path) {
  try {
    co_await std::move(reply);
  } catch (const PlatformException &e) {
    debugPrint(QStringLiteral("[reveal] ") + path + QStringLiteral(": ") + e.code + QLatin1Char(' ') + e.message);
  }
}
}  // namespace

QCoro::Task<> ScreenCapture::revealFile(const QString &path) {
  return revealReply(call(capture_method::revealFile, args({{"path", path}})), path);
}

}  // namespace frambo
