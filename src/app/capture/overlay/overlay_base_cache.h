#pragma once

#include "app/annotations/annotation.h"
#include "app/capture/overlay/panel_theme.h"
#include "toolkit/channel/large_buffer.h"
#include "toolkit/core/geometry.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <optional>
#include <utility>
#include <vector>

namespace frambo {

// A painter whose logical points map to device pixels by a uniform scale
// and a whole-pixel offset: the only case where device-resolution images
// can be blitted unchanged.
struct DeviceGrid {
  double scale = 1;
  QPoint offset;
  double devicePixelRatio = 1;  // of the paint device
};
std::optional<DeviceGrid> deviceGrid(const QPainter &painter);

// Draws `image` with one image pixel per device pixel, its top-left corner
// at `at` device pixels from the logical origin.
void drawAtDevicePixels(QPainter &painter, const DeviceGrid &grid, QPoint at, const QImage &image);

// The same for an image without any translucent pixel, as row copies
// straight into a raster painter's image, on a few threads for large
// areas: the 33 MB base of a 4K frame is more than one thread copies
// within a frame's budget. False, having drawn nothing, where the painter
// is not a plain raster painter over a 32-bit image.
bool copyOpaqueAtDevicePixels(QPainter &painter, const DeviceGrid &grid, QPoint at, const QImage &image);

// The composed base of frozen overlay frames, kept by the overlay widget
// across painter rebuilds and handed to each OverlayPainter: the frozen
// image, the committed annotations, the dimming, the crop frame and the
// crop handles, as one device-resolution image. It holds one base at a
// time and rebuilds it whenever anything it shows changes.
class OverlayBaseCache {
 public:
  // What the base depends on. Annotations are held, not just compared by
  // address, so a freed value's address cannot come back as a false match.
  struct Key {
    qint64 frozen = 0;
    Size frozenSize;
    std::optional<Rect> selection;
    bool hasSelection = false;
    Size display;
    // Image and block size of each mosaic; empty: no paint context yet.
    std::vector<std::pair<qint64, double>> mosaics;
    std::vector<AnnotationPtr> annotations;
    std::optional<int> editingIndex;
    Size size;
    double scale = 1;
    double devicePixelRatio = 1;
    const PanelTheme *theme = nullptr;
    int renderHints = 0;

    bool operator==(const Key &other) const;
  };

  // The base before the dimming along the crop edge, where the per-frame
  // decorations are drawn under the dimming, frame and handles again.
  struct Strip {
    QRect device;
    QImage pixels;
  };

  // Drops everything, the spare base too.
  void clear();
  bool matches(const Key &key) const { return key_ && *key_ == key; }
  // True when a base of `device` pixels would be a fresh large buffer: the
  // frame is then painted without one, which costs less than composing a
  // base and copying it, and the buffer is set aside for the next frame to
  // build on. Mapping a fresh 5K buffer is the larger part of a first
  // frozen frame.
  bool deferBuild(QSize device);
  // Maps the set-aside buffer's pages on background threads; call once the
  // frame that deferred the build is on its way to the screen, which the
  // mapping would otherwise hold back on a machine with few cores. Frames
  // go on without a base until the pages are in; a build that comes when
  // this never ran maps them itself.
  void mapSpare();
  bool spareUnmapped() const { return !spare_.isNull() && !spareMapped_; }
  void store(Key key, QImage base, std::vector<Strip> strips, QRect interior, bool opaque);
  // Empties the cache and hands over the base's pixels (or the spare's)
  // for reuse when they fit `device`, else a fresh base of that size.
  QImage takeBase(QSize device);

  const QImage &base() const { return base_; }
  // Every pixel of the base has full alpha: over anything it is a copy.
  bool opaque() const { return opaque_; }
  // Whether a frozen image has no translucent pixel; scanned once per image.
  bool frozenOpaque(const QImage &frozen);
  const std::vector<Strip> &strips() const { return strips_; }
  // Device pixels well inside the crop area, where the base is untouched
  // by the dimming, frame and handles.
  QRect interior() const { return interior_; }
  // Bytes of pixels held.
  qsizetype bytes() const;
  // How many bases were composed so far.
  int builds() const { return builds_; }

 private:
  void dropBase();

  std::optional<Key> key_;
  QImage base_;
  std::vector<Strip> strips_;
  QRect interior_;
  bool opaque_ = false;
  qint64 frozenScanned_ = 0;
  bool frozenOpaque_ = false;
  int builds_ = 0;
  QImage spare_;
  bool spareMapped_ = false;
  PagePrefault spareMapping_;
};

}  // namespace frambo
