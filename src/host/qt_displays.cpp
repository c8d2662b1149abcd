#include "host/qt_displays.h"

#include "host/platform/x11/x11_monitors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace frambo {
namespace {

QRect scaled(const QRect &points, double scale) {
  return QRect(static_cast<int>(std::round(points.x() * scale)), static_cast<int>(std::round(points.y() * scale)),
               static_cast<int>(std::round(points.width() * scale)),
               static_cast<int>(std::round(points.height() * scale)));
}

}  // namespace

quint32 displayIdFromName(const QString &name) {
  quint32 h = 2166136261u;
  for (const char byte : name.toUtf8()) {
    h ^= static_cast<unsigned char>(byte);
    h *= 16777619u;
  }
  return h == 0 ? 1 : h;
}

QList<HostDisplay> QtDisplays::displays() const {
  QList<QScreen *> screens = QGuiApplication::screens();
  QScreen *primary = QGuiApplication::primaryScreen();
  if (primary != nullptr && screens.removeOne(primary)) screens.prepend(primary);

  // On X11 the RandR monitors number the displays.
  const std::optional<QList<X11Monitor>> x11 = x11Monitors_.monitors();
  const QList<X11Monitor> monitors = x11.value_or(QList<X11Monitor>{});
  QList<HostDisplay> out;
  for (QScreen *s : screens) {
    HostDisplay d;
    d.name = s->name();
    d.geometry = s->geometry();
    d.scale = s->devicePixelRatio();
    d.screen = s;
    d.pixelRect = scaled(d.geometry, d.scale);
    d.imageTellsScale = imagesTellScale_;
    if (!x11) {
      d.displayId = displayIdFromName(d.name);
      if (const std::optional<QSize> pixels = outputPixels_ ? outputPixels_(d.name) : std::nullopt;
          pixels && !pixels->isEmpty() && d.geometry.width() > 0) {
        d.pixelRect.setSize(*pixels);
        d.scale = double(pixels->width()) / d.geometry.width();
      }
    } else {
      // Qt names a screen after its monitor; the pixel rectangle is the
      // fallback for servers that name them otherwise.
      const X11Monitor *match = nullptr;
      for (const X11Monitor &m : monitors) {
        if (m.name == d.name) match = &m;
      }
      for (const X11Monitor &m : monitors) {
        if (match == nullptr && m.pixels == d.pixelRect) match = &m;
      }
      if (match != nullptr) {
        d.displayId = match->nameAtom;
        d.pixelRect = match->pixels;
      } else if (monitors.isEmpty()) {
        d.displayId = displayIdFromName(d.name);
      }
    }
    out.append(d);
  }
  return out;
}

int QtDisplays::mainIndex() const { return QGuiApplication::primaryScreen() != nullptr ? 0 : -1; }

QPointF QtDisplays::pointer() const {
  // QCursor::pos() rounds to whole points: at scale 2 the last pixel column
  // would read as the first point outside the display. The server's pixel
  // position, divided by its display's scale, keeps the fraction.
  const std::optional<QPoint> pixel = x11PointerPixel();
  if (!pixel) return QCursor::pos();
  for (const HostDisplay &d : displays()) {
    if (d.pixelRect.contains(*pixel) && d.scale > 0) {
      return QPointF(d.geometry.topLeft()) + QPointF(*pixel - d.pixelRect.topLeft()) / d.scale;
    }
  }
  return QCursor::pos();
}

Qt::MouseButtons QtDisplays::pressedButtons() const { return QGuiApplication::mouseButtons(); }

}  // namespace frambo
