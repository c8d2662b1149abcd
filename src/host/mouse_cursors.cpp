#include "host/mouse_cursors.h"

#include "toolkit/core/cursors.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <cmath>

namespace frambo::MouseCursors {

namespace {

constexpr int kSize = 24;

// An 18-point double arrow along the x axis, centred on the origin: heads
// 9 points tall, shaft 3 points thick.
QPainterPath arrowPath() {
  static constexpr QPointF points[] = {{-9, 0}, {-3, 4.5}, {-3, 1.5},  {3, 1.5},  {3, 4.5},
                                       {9, 0},  {3, -4.5}, {3, -1.5}, {-3, -1.5}, {-3, -4.5}};
  QPainterPath path(points[0]);
  for (std::size_t i = 1; i < std::size(points); ++i) path.lineTo(points[i]);
  path.closeSubpath();
  return path;
}

QCursor makeCursor(double angle) {
  const QScreen *screen = QGuiApplication::primaryScreen();
  const qreal dpr = screen ? std::ceil(screen->devicePixelRatio()) : 1.0;
  QPixmap pixmap = QPixmap::fromImage(arrowImage(angle, dpr));
  pixmap.setDevicePixelRatio(dpr);
  // Qt's X11 platform hands the hot spot to the server as it stands, in
  // pixels of the image, so the centre of a 48-pixel image is (24, 24).
  const int hot = static_cast<int>(std::lround(kSize / 2 * dpr));
  return QCursor(pixmap, hot, hot);
}

}  // namespace

QImage arrowImage(double angle, qreal devicePixelRatio) {
  const int pixels = static_cast<int>(std::lround(kSize * devicePixelRatio));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(kSize / 2.0, kSize / 2.0);
  // Qt's y axis points down, so a counter-clockwise turn is a negative one.
  p.rotate(-angle);
  const QPainterPath path = arrowPath();
  // The fill covers the inner half of the stroke: a 1.25-point white rim.
  p.strokePath(path, QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.fillPath(path, Qt::black);
  return image;
}

const QCursor *diagonal(const QString &kind) {
  static const QHash<QString, int> kinds{
      {QStringLiteral("resizeUpLeftDownRight"), 0}, {QStringLiteral("resizeUpLeft"), 0},
      {QStringLiteral("resizeDownRight"), 0},       {QStringLiteral("resizeUpRightDownLeft"), 1},
      {QStringLiteral("resizeUpRight"), 1},         {QStringLiteral("resizeDownLeft"), 1},
  };
  const auto found = kinds.constFind(kind);
  if (found == kinds.cend()) return nullptr;
  if (*found == 0) {
    static const QCursor northWestSouthEast = makeCursor(-45);
    return &northWestSouthEast;
  }
  static const QCursor northEastSouthWest = makeCursor(45);
  return &northEastSouthWest;
}

QCursor standardCursor(const QString &kind) { return Cursors::standard(kind); }

QCursor cursorFor(const QString &kind, const CursorLookup &fallback) {
  if (const QCursor *drawn = diagonal(kind)) return *drawn;
  return fallback ? fallback(kind) : standardCursor(kind);
}

void install() {
  Cursors::setLookup([](const QString &kind) -> std::optional<QCursor> {
    if (const QCursor *drawn = diagonal(kind)) return *drawn;
    return std::nullopt;
  });
}

}  // namespace frambo::MouseCursors
