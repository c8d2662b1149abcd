#pragma once

#include "app/annotations/annotation.h"
#include "app/capture/capture_session.h"
#include "app/capture/overlay/panel_theme.h"
#include "app/capture/paint_context.h"
#include "toolkit/core/geometry.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace frambo {

// What the painter reads of the capture, gathered from the session once per
// rebuild. `source` identifies the session for shouldRepaint.
struct OverlayScene {
  const void *source = nullptr;
  std::optional<ScreenTarget> target;
  // Null while the display is live.
  QImage frozen;
  Size frozenSize;  // the captured display in points
  std::optional<Rect> selection;
  bool hasSelection = false;  // crop area of at least 2 x 2
  std::optional<PaintContext> paintContext;
  AnnotationList annotations;
  AnnotationPtr draft;
  std::vector<int> selectedIndices;
  AnnotationPtr selected;
  bool polylineCanClose = false;
  std::optional<Offset> polylineStart;

  static OverlayScene of(const CaptureSession &session);
};

// The overlay's presentation state that the painter shows.
struct OverlayPresentation {
  std::optional<Rect> marquee;
  bool sizeLabel = false;
  std::optional<Offset> pointer;
  std::optional<int> editingIndex;
  std::optional<Offset> cursor;
};

// The 8 crop handles, the area first kept 4 inside the display; painted
// and hit-tested with the same points.
std::array<Offset, 8> selectionHandles(const Rect &rect, Size size);

class OverlayBaseCache;

// The full-size layer under the overlay's panels. Built anew on every
// rebuild; holds nothing beyond its inputs. With a `cache` (owned by the
// overlay widget, so it outlives the painters), a frozen frame reuses the
// composed base of the previous one when only the pointer, crosshair,
// marquee, draft or selection decorations changed; the pixels are the same
// as without it.
class OverlayPainter {
 public:
  OverlayPainter(OverlayScene scene, OverlayPresentation presentation, const PanelTheme &theme,
                 QImage logo = {}, OverlayBaseCache *cache = nullptr);

  void paint(QPainter &canvas, Size size) const;
  bool shouldRepaint(const OverlayPainter &previous) const;

  // What the crosshair and its label cover on an overlay of `size`; the
  // overlay repaints only this (old and new) on a pointer move.
  std::optional<Rect> crosshairBounds(Size size) const;
  // The label text and its box (for a set cursor).
  QString labelText() const;
  std::optional<Rect> labelBox(Size size) const;

 private:
  void _paintFrozen(QPainter &canvas, Size size) const;
  bool _paintFrozenCached(QPainter &canvas, Size size) const;
  void _paintFrozenImage(QPainter &canvas) const;
  void _paintAnnotations(QPainter &canvas) const;
  // Steps after the annotations, each clipped to the crop area.
  bool _hasDecorations() const;
  void _paintDecorations(QPainter &canvas) const;
  // Dimming, crop frame and crop handles.
  void _paintSurroundings(QPainter &canvas, Size size) const;
  void _paintCloseHint(QPainter &canvas) const;
  void _paintCrosshair(QPainter &canvas, Size size) const;
  double _scale() const;

  OverlayScene scene_;
  OverlayPresentation presentation_;
  const PanelTheme &theme_;
  QImage logo_;
  OverlayBaseCache *cache_;
};

// The white flash and the pulsing crop frame when a window, screen or
// set-aside capture first appears.
class IntroPainter {
 public:
  // `animation` identifies the animation object, `value` its state (0..1).
  IntroPainter(const void *animation, double value, Rect rect, Size displaySize, bool flash);
  void paint(QPainter &canvas, Size size) const;
  bool shouldRepaint(const IntroPainter &previous) const;

  // The toolkit's standard ease-out curve.
  static double easeOut(double t);
  // What a pen of `width` with mitred joins strokes along `rect`.
  static void paintRing(QPainter &canvas, const Rect &rect, double width, const QColor &color);

 private:
  const void *animation_;
  double value_;
  Rect rect_;
  Size displaySize_;
  bool flash_;
};

}  // namespace frambo
