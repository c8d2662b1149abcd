#include "app/services/screen_capture.h"

#include "toolkit/channel/method_channel.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/errors.h"

#include <limits>

namespace frambo {

const QString ScreenCapture::channelName = QStringLiteral("frambo/capture");

namespace {

const MethodChannel &channel() {
  static const MethodChannel c(ScreenCapture::channelName, ChannelSide::App);
  return c;
}

QCoro::Task<ChannelValue> call(const QString &method, ChannelValue arguments = {}) {
  co_return co_await channel().invokeMethod(method, arguments);
}

QCoro::Task<bool> callBool(const QString &method) {
  const ChannelValue reply = co_await call(method);
  co_return reply.asBool().value_or(false);
}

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

const ChannelValue::Map &requiredMap(const ChannelValue &reply, const char *method) {
  const auto *map = reply.asMap();
  if (!map) throw FormatError(QStringLiteral("%1: the reply is not a map").arg(QLatin1String(method)));
  return *map;
}

}  // namespace

ScreenTarget ScreenTarget::_fromMap(const ChannelValue &map) {
  ScreenTarget t;
  t.scale = requiredNumber(map, QStringLiteral("scale"));
  t.displayId = requiredInt(map, QStringLiteral("displayId"));
  t.size = Size(requiredNumber(map, QStringLiteral("screenW")), requiredNumber(map, QStringLiteral("screenH")));
  // Every later step divides by the scale.
  if (!(t.scale > 0) || !std::isfinite(t.scale)) throw FormatError(QStringLiteral("capture reply: scale is not positive"));
  const auto cx = map.value(QStringLiteral("cursorX")).asNumber();
  const auto cy = map.value(QStringLiteral("cursorY")).asNumber();
  if (cx && cy) t.cursor = Offset(*cx, *cy);
  return t;
}

ActiveWindow ActiveWindow::_fromMap(const ChannelValue &map) {
  ActiveWindow w;
  w.target = ScreenTarget::_fromMap(map);
  const double x = requiredNumber(map, QStringLiteral("winX"));
  const double y = requiredNumber(map, QStringLiteral("winY"));
  w.rect = Rect(x, y, x + requiredNumber(map, QStringLiteral("winW")), y + requiredNumber(map, QStringLiteral("winH")));
  return w;
}

void CapturedScreen::dispose() {
  if (disposed_) return;
  disposed_ = true;
  image_ = QImage();
}

QImage imageFromBgra(QByteArray bytes, qint64 width, qint64 height) {
  if (width <= 0 || height <= 0) {
    throw FormatError(QStringLiteral("capture reply: %1 x %2 is not a usable image size").arg(width).arg(height));
  }
  constexpr qint64 maxSide = 1 << 15;  // QImage's own limit on a side
  if (width > maxSide || height > maxSide) {
    throw FormatError(QStringLiteral("capture reply: %1 x %2 is too large").arg(width).arg(height));
  }
  const qint64 needed = width * height * 4;
  if (bytes.size() < needed) {
    throw FormatError(QStringLiteral("capture reply: %1 bytes for %2 x %3 pixels, %4 needed")
                          .arg(bytes.size()).arg(width).arg(height).arg(needed));
  }
  // The image borrows the buffer, which the cleanup hook then releases; the
  // decoded reply is its only owner, so data() does not copy.
  auto *owner = new QByteArray(std::move(bytes));
  QImage image(reinterpret_cast<uchar *>(owner->data()), static_cast<int>(width), static_cast<int>(height),
               static_cast<qsizetype>(width * 4), QImage::Format_ARGB32_Premultiplied,
               [](void *p) { delete static_cast<QByteArray *>(p); }, owner);
  return image;
}

QCoro::Task<bool> ScreenCapture::hasPermission() { co_return co_await callBool(QStringLiteral("hasPermission")); }
QCoro::Task<bool> ScreenCapture::requestPermission() { co_return co_await callBool(QStringLiteral("requestPermission")); }
QCoro::Task<bool> ScreenCapture::isPromptVisible() { co_return co_await callBool(QStringLiteral("isPromptVisible")); }
QCoro::Task<> ScreenCapture::openSettings() { co_await call(QStringLiteral("openSettings")); }

QCoro::Task<ScreenTarget> ScreenCapture::screenUnderCursor() {
  const ChannelValue reply = co_await call(QStringLiteral("screenUnderCursor"));
  if (reply.isNull()) throw StateError(QStringLiteral("screenUnderCursor returned null"));
  requiredMap(reply, "screenUnderCursor");
  co_return ScreenTarget::_fromMap(reply);
}

QCoro::Task<std::optional<ActiveWindow>> ScreenCapture::activeWindow() {
  const ChannelValue reply = co_await call(QStringLiteral("activeWindow"));
  if (reply.isNull()) co_return std::nullopt;
  requiredMap(reply, "activeWindow");
  co_return ActiveWindow::_fromMap(reply);
}

QCoro::Task<CapturedScreen> ScreenCapture::capture(qint64 displayId) {
  const ChannelValue reply =
      co_await call(QStringLiteral("captureScreen"), ChannelValue::Map{{QStringLiteral("displayId"), displayId}});
  if (reply.isNull()) throw StateError(QStringLiteral("captureScreen returned null"));
  requiredMap(reply, "captureScreen");
  const qint64 width = requiredInt(reply, QStringLiteral("width"));
  const qint64 height = requiredInt(reply, QStringLiteral("height"));
  const QByteArray *bytes = reply.value(QStringLiteral("bytes")).asBytes();
  if (!bytes) throw missing(QStringLiteral("bytes"));
  ScreenTarget target = ScreenTarget::_fromMap(reply);
  QImage image = imageFromBgra(*bytes, width, height);
  co_return CapturedScreen(std::move(image), std::move(target));
}

QCoro::Task<> ScreenCapture::enterOverlay(qint64 displayId) {
  co_await call(QStringLiteral("enterOverlay"), ChannelValue::Map{{QStringLiteral("displayId"), displayId}});
}

QCoro::Task<> ScreenCapture::freezeOverlay() { co_await call(QStringLiteral("freezeOverlay")); }
QCoro::Task<> ScreenCapture::exitOverlay() { co_await call(QStringLiteral("exitOverlay")); }

QCoro::Task<> ScreenCapture::setOverlayBelowMenus() {
  co_await call(QStringLiteral("setOverlayBelowMenus"), ChannelValue::Map{{QStringLiteral("below"), true}});
}

QCoro::Task<> ScreenCapture::setTrayShortcuts(const ChannelValue::List &items, const ChannelValue::Map &badges) {
  co_await call(QStringLiteral("setTrayShortcuts"),
                ChannelValue::Map{{QStringLiteral("items"), items}, {QStringLiteral("badges"), badges}});
}

QCoro::Task<std::optional<bool>> ScreenCapture::probeHotkey(std::optional<qint64> keyCode, const QStringList &modifiers) {
  if (!keyCode) co_return std::nullopt;
  ChannelValue::List names;
  for (const QString &m : modifiers) names.append(m);
  ChannelValue reply;
  try {
    reply = co_await call(QStringLiteral("probeHotkey"),
                          ChannelValue::Map{{QStringLiteral("keyCode"), *keyCode}, {QStringLiteral("modifiers"), names}});
  } catch (const MissingPluginException &) {
    co_return std::nullopt;
  } catch (const PlatformException &) {
    co_return std::nullopt;
  }
  co_return reply.asBool();
}

QCoro::Task<> ScreenCapture::raiseWindow() { co_await call(QStringLiteral("raiseWindow")); }

QCoro::Task<> ScreenCapture::copyPng(const QByteArray &png) {
  co_await call(QStringLiteral("copyPng"), ChannelValue::Map{{QStringLiteral("png"), png}});
}

QCoro::Task<std::optional<SaveFolderPick>> ScreenCapture::pickSaveFolder(const std::optional<QString> &initialDirectory) {
  const ChannelValue reply = co_await call(
      QStringLiteral("pickSaveFolder"),
      ChannelValue::Map{{QStringLiteral("initialDirectory"), initialDirectory ? ChannelValue(*initialDirectory) : ChannelValue()}});
  const auto path = reply.value(QStringLiteral("path")).asString();
  if (!path) co_return std::nullopt;
  co_return SaveFolderPick{*path, reply.value(QStringLiteral("bookmark")).asString()};
}

QCoro::Task<SaveFolderAccess> ScreenCapture::beginSaveFolderAccess(const QString &bookmark) {
  const ChannelValue reply =
      co_await call(QStringLiteral("beginSaveFolderAccess"), ChannelValue::Map{{QStringLiteral("bookmark"), bookmark}});
  const auto path = reply.value(QStringLiteral("path")).asString();
  if (!path) throw PlatformException(QStringLiteral("unresolved"), QStringLiteral("no path"));
  SaveFolderAccess access{*path, std::nullopt};
  if (reply.value(QStringLiteral("stale")).asBool().value_or(false)) {
    access.freshBookmark = reply.value(QStringLiteral("bookmark")).asString();
  }
  co_return access;
}

QCoro::Task<> ScreenCapture::endSaveFolderAccess() { co_await call(QStringLiteral("endSaveFolderAccess")); }

QCoro::Task<> ScreenCapture::revealFile(const QString &path) {
  try {
    co_await call(QStringLiteral("revealFile"), ChannelValue::Map{{QStringLiteral("path"), path}});
  } catch (const PlatformException &e) {
    debugPrint(QStringLiteral("[reveal] ") + path + QStringLiteral(": ") + e.code + QLatin1Char(' ') + e.message);
  }
}

}  // namespace frambo
