// Frozen screen, mosaics and PNG rendering of the capture session.
#include "app/capture/annotation_painting.h"
#include "app/capture/capture_session.h"
#include "toolkit/core/errors.h"
#include "toolkit/core/vector_loop.h"
#include "toolkit/core/worker.h"
#include "toolkit/png/encode_png.h"
#include "toolkit/png/parallel_jobs.h"

#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace frambo {

namespace {

constexpr std::array<double, 4> kBlockSizes{8, 16, 24, 32};

int workerThreads() { return int(std::max(1u, std::thread::hardware_concurrency())); }

// One source span of an output pixel along an axis: whole pixels first..last
// with partial coverage at both ends.
struct Span {
  int first = 0;
  int last = 0;  // inclusive
  double firstWeight = 1;
  double lastWeight = 1;
  double length = 1;
};

std::vector<Span> spans(int source, int target) {
  std::vector<Span> out(static_cast<std::size_t>(target));
  const double ratio = double(source) / target;
  for (int i = 0; i < target; ++i) {
    const double a = i * ratio;
    const double b = std::min(double(source), (i + 1) * ratio);
    Span &s = out[std::size_t(i)];
    s.first = std::min(source - 1, int(std::floor(a)));
    s.last = std::clamp(int(std::ceil(b)) - 1, s.first, source - 1);
    s.length = b - a;
    if (s.first == s.last) {
      s.firstWeight = s.lastWeight = s.length;
    } else {
      s.firstWeight = (s.first + 1) - a;
      s.lastWeight = b - s.last;
    }
  }
  return out;
}

double weightAt(const Span &s, int i) { return i == s.first ? s.firstWeight : i == s.last ? s.lastWeight : 1.0; }

// acc[i] += line[i] x weight. The hottest loop of a mosaic build.
FRAMBO_VECTOR_LOOP void addWeightedRow(quint32 *__restrict acc, const uchar *__restrict line, int count,
                                       quint16 weight) {
  for (int i = 0; i < count; ++i) acc[i] += quint32(quint16(line[i]) * weight);
}

// Area-averaging downscale of a premultiplied image: every target pixel is
// the mean of the source area it covers, partial pixels weighted by their
// coverage.
QImage areaAverage(const QImage &source, int w, int h) {
  const QImage src = source.format() == QImage::Format_ARGB32_Premultiplied
                         ? source
                         : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int W = src.width(), H = src.height();
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) throw StateError(QStringLiteral("could not allocate a %1 x %2 mosaic").arg(w).arg(h));
  const std::vector<Span> columns = spans(W, w), rows = spans(H, h);

  // Rows are summed in integers with 8-bit fixed-point coverage (whole rows
  // weigh 256): this loop reads every source byte and vectorises far better
  // than a float one. Columns, few per output pixel, are weighed in floats.
  png::runParallel(h, workerThreads(), [&](int oy) {
    std::vector<quint32> acc(std::size_t(W) * 4, 0);
    const Span &rs = rows[std::size_t(oy)];
    double rowWeight = 0;
    for (int sy = rs.first; sy <= rs.last; ++sy) {
      const quint32 wy = quint32(std::lround(weightAt(rs, sy) * 256));
      rowWeight += wy;
      const uchar *line = src.constScanLine(sy);
      quint32 *a = acc.data();
      addWeightedRow(a, line, W * 4, quint16(wy));
    }
    auto *dst = reinterpret_cast<quint32 *>(out.scanLine(oy));
    for (int ox = 0; ox < w; ++ox) {
      const Span &cs = columns[std::size_t(ox)];
      float sum[4] = {0, 0, 0, 0};
      for (int sx = cs.first; sx <= cs.last; ++sx) {
        const float wx = float(weightAt(cs, sx));
        for (int c = 0; c < 4; ++c) sum[c] += wx * float(acc[std::size_t(sx) * 4 + std::size_t(c)]);
      }
      const float inv = float(1.0 / (cs.length * rowWeight));
      uchar bytes[4];
      for (int c = 0; c < 4; ++c) bytes[c] = uchar(std::clamp(std::lround(sum[c] * inv), 0L, 255L));
      std::memcpy(&dst[ox], bytes, 4);
    }
  });
  return out;
}

// A w x h premultiplied image in memory that asks for huge pages: a
// full-screen output otherwise costs tens of thousands of page faults, which
// take longer than filling it.
QImage largeImage(int w, int h) {
  constexpr std::size_t kHugePage = std::size_t(2) << 20;
  const std::size_t stride = std::size_t(w) * 4;
  const std::size_t bytes = (stride * std::size_t(h) + kHugePage - 1) / kHugePage * kHugePage;
  void *memory = std::aligned_alloc(kHugePage, bytes);
  if (!memory) throw StateError(QStringLiteral("could not allocate a %1 x %2 image").arg(w).arg(h));
  madvise(memory, bytes, MADV_HUGEPAGE);  // advice only; ignored where unsupported
  QImage image(static_cast<uchar *>(memory), w, h, qsizetype(stride), QImage::Format_ARGB32_Premultiplied,
               [](void *p) { std::free(p); }, memory);
  if (image.isNull()) {
    std::free(memory);
    throw StateError(QStringLiteral("could not allocate a %1 x %2 image").arg(w).arg(h));
  }
  return image;
}

// d[i] = the rounded mean of the 2 x 2 bytes under it, for whole pairs.
// Two bytes of a pixel share a 32-bit lane, 16 bits each, which holds a
// sum of four: one pixel's four bytes in two lanes, so the loop runs over
// pixels and vectorises across them.
FRAMBO_VECTOR_LOOP void halveRow(uchar *__restrict d, const uchar *__restrict a, const uchar *__restrict b,
                                 int pixels) {
  constexpr quint32 kEven = 0x00ff00ffu, kRound = 0x00020002u;
  for (int x = 0; x < pixels; ++x) {
    quint32 p[4];
    std::memcpy(&p[0], a + 8 * x, 4);
    std::memcpy(&p[1], a + 8 * x + 4, 4);
    std::memcpy(&p[2], b + 8 * x, 4);
    std::memcpy(&p[3], b + 8 * x + 4, 4);
    const quint32 even = (p[0] & kEven) + (p[1] & kEven) + (p[2] & kEven) + (p[3] & kEven) + kRound;
    const quint32 odd = ((p[0] >> 8) & kEven) + ((p[1] >> 8) & kEven) + ((p[2] >> 8) & kEven) + ((p[3] >> 8) & kEven) + kRound;
    const quint32 out = ((even >> 2) & kEven) | (((odd >> 2) & kEven) << 8);
    std::memcpy(d + 4 * x, &out, 4);
  }
}

// Half the size, each pixel the mean of the 2 x 2 it covers (of those that
// exist, at an odd edge), rounded.
QImage halved(const QImage &src) {
  const int W = src.width(), H = src.height();
  const int w = (W + 1) / 2, h = (H + 1) / 2;
  QImage out = largeImage(w, h);
  png::runParallel(h, workerThreads(), [&](int y) {
    const uchar *a = src.constScanLine(2 * y);
    const uchar *b = src.constScanLine(std::min(2 * y + 1, H - 1));
    const int rows = 2 * y + 1 < H ? 2 : 1;
    uchar *d = out.scanLine(y);
    const int whole = rows == 2 ? W / 2 : 0;
    halveRow(d, a, b, whole);
    for (int x = whole; x < w; ++x) {
      const int x0 = 2 * x * 4, x1 = std::min(2 * x + 1, W - 1) * 4;
      const int n = (2 * x + 1 < W ? 2 : 1) * rows;
      for (int c = 0; c < 4; ++c) {
        int sum = a[x0 + c] + (rows == 2 ? b[x0 + c] : 0);
        if (x1 != x0) sum += a[x1 + c] + (rows == 2 ? b[x1 + c] : 0);
        d[x * 4 + c] = uchar((sum + n / 2) / n);
      }
    }
  });
  return out;
}

// The image the mosaics of a screen are averaged from: on large screens a
// mip level, as medium-quality filtering uses, with at least 8 of its pixels
// across the smallest block. Each level halves the memory the four mosaic
// passes read, the bulk of attaching a 5K screen.
bool halvesForMosaics(QSize pixels, double pixelsPerBlock) {
  constexpr qint64 kMipFrom = 2'000'000;  // pixels; smaller screens are averaged whole
  return pixelsPerBlock >= 16 && qint64(pixels.width()) * pixels.height() >= kMipFrom;
}

QImage mosaicSource(QImage source, double scale) {
  for (double pixelsPerBlock = 8 * scale; halvesForMosaics(source.size(), pixelsPerBlock); pixelsPerBlock /= 2) {
    source = halved(source);
  }
  return source;
}

// The output size along one axis: logical length x scale, halves away from
// zero.
int deviceLength(double logical, double scale) {
  const double v = std::round(logical * scale);
  return std::isfinite(v) && v >= 1 && v <= 32767 ? int(v) : 0;
}

// Copies the frozen pixels of the crop area unfiltered: output pixel i takes
// the source pixel under its centre, which is what drawing the image with
// nearest sampling gives. Centres that fall past the image edge (rounding of
// a crop that ends on it) take the edge pixel, so no output pixel is left
// blank.
QImage cropPixels(const QImage &screen, double originX, double originY, int w, int h) {
  const QImage src = screen.format() == QImage::Format_ARGB32_Premultiplied
                         ? screen
                         : screen.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage out = largeImage(w, h);
  const int W = src.width(), H = src.height();
  const int x0 = int(std::floor(originX + 0.5)), y0 = int(std::floor(originY + 0.5));
  // The run of output columns whose source lies inside the image.
  const int inFirst = std::clamp(-x0, 0, w), inEnd = std::clamp(W - x0, inFirst, w);
  // In bands on several threads: first touching a fresh buffer this large
  // costs more in page faults than the copy itself, and faults run in
  // parallel.
  uchar *bits = out.bits();
  const qsizetype stride = out.bytesPerLine();
  constexpr int kBand = 64;
  png::runParallel((h + kBand - 1) / kBand, workerThreads(), [&](int band) {
    for (int j = band * kBand; j < std::min(h, (band + 1) * kBand); ++j) {
      const auto *line = reinterpret_cast<const quint32 *>(src.constScanLine(std::clamp(y0 + j, 0, H - 1)));
      auto *dst = reinterpret_cast<quint32 *>(bits + j * stride);
      for (int i = 0; i < inFirst; ++i) dst[i] = line[0];
      if (inEnd > inFirst) std::memcpy(dst + inFirst, line + x0 + inFirst, std::size_t(inEnd - inFirst) * 4);
      for (int i = inEnd; i < w; ++i) dst[i] = line[W - 1];
    }
  });
  return out;
}

// The crop area as a view into the frozen pixels, where it lies inside them
// and nothing is drawn over it: the same pixels as cropPixels() without a
// copy of a whole screen. Null otherwise.
QImage cropView(const QImage &screen, double originX, double originY, int w, int h) {
  if (screen.format() != QImage::Format_ARGB32_Premultiplied) return {};
  const int x0 = int(std::floor(originX + 0.5)), y0 = int(std::floor(originY + 0.5));
  if (x0 < 0 || y0 < 0 || x0 + w > screen.width() || y0 + h > screen.height()) return {};
  // Read-only and borrowing: the caller keeps `screen` alive meanwhile.
  return QImage(screen.constScanLine(y0) + qsizetype(x0) * 4, w, h, screen.bytesPerLine(), screen.format());
}

}  // namespace

QCoro::Task<> CaptureSession::attachScreen(std::unique_ptr<CapturedScreen> screen) {
  if (!screen || screen->isDisposed() || screen->image().isNull()) {
    throw StateError(QStringLiteral("attachScreen needs a captured screen with an image"));
  }
  _disposeScreen();
  screen_ = std::move(screen);
  ++screenGeneration_;
  const std::uint64_t generation = screenGeneration_;
  // This handle keeps the pixels alive for the builds even when the session
  // disposes the screen meanwhile.
  QImage image = screen_->image();
  const double scale = screen_->target().scale;
  const QSize pixels = image.size();
  const QPointer<CaptureSession> self(this);
  const auto current = [&] { return self && self->screenGeneration_ == generation; };

  if (halvesForMosaics(pixels, 8 * scale)) {
    std::function<QImage()> work = [image = std::move(image), scale] { return mosaicSource(image, scale); };
    image = co_await onWorker(std::move(work));
  }
  std::map<double, QImage> built;
  for (const double block : kBlockSizes) {
    // An abandoned capture builds no further mosaics; what it built goes
    // with `built`.
    if (!current()) co_return;
    QImage mosaic = co_await _buildMosaic(image, pixels, scale, block);
    built.emplace(block, std::move(mosaic));
  }
  if (!current()) co_return;
  _Batch batch(*this);
  mosaics_ = std::move(built);
  batch.changed();
}

QCoro::Task<QImage> CaptureSession::_buildMosaic(QImage image, QSize screenPixels, double scale, double block) {
  const double x = block * scale;
  if (!(x > 0) || !std::isfinite(x)) {
    throw StateError(QStringLiteral("a mosaic needs a positive screen scale, not %1").arg(scale));
  }
  // Checked in floating point: the int conversion of a count past its range
  // is undefined.
  const double blocksW = std::ceil(screenPixels.width() / x), blocksH = std::ceil(screenPixels.height() / x);
  if (!(blocksW <= double(ScreenTarget::maxDeviceSide) && blocksH <= double(ScreenTarget::maxDeviceSide))) {
    throw StateError(QStringLiteral("a mosaic of %1 x %2 blocks is too large (scale %3)").arg(blocksW).arg(blocksH).arg(scale));
  }
  const int w = int(blocksW);
  const int h = int(blocksH);
  std::function<QImage()> work = [image = std::move(image), w, h] { return areaAverage(image, w, h); };
  return onWorker(std::move(work));
}

std::optional<PaintContext> CaptureSession::paintContext() const {
  if (mosaics_.empty()) return std::nullopt;
  std::vector<PaintContext::Mosaic> list;
  list.reserve(mosaics_.size());
  for (const auto &[block, image] : mosaics_) list.push_back({image, block});
  return PaintContext(std::move(list));
}

QCoro::Task<QByteArray> CaptureSession::renderPng() { return _render(true); }

QCoro::Task<QByteArray> CaptureSession::renderCropPng() { return _render(false); }

QCoro::Task<QByteArray> CaptureSession::_render(bool withAnnotations) {
  finishPolyline();
  if (!screen_) throw StateError(QStringLiteral("nothing to render: the capture has no frozen screen"));
  if (!selection_) throw StateError(QStringLiteral("nothing to render: the capture has no crop area"));
  const std::optional<PaintContext> context = paintContext();
  if (!context) throw StateError(QStringLiteral("nothing to render: the mosaics are not built yet"));

  const Rect crop = *selection_;
  const double s = screen_->target().scale;
  const int w = deviceLength(crop.width(), s);
  const int h = deviceLength(crop.height(), s);
  if (!(crop.width() > 0) || !(crop.height() > 0) || w == 0 || h == 0) {
    throw StateError(QStringLiteral("nothing to render: the crop area %1 x %2 is empty at the display's resolution")
                         .arg(crop.width())
                         .arg(crop.height()));
  }

  const bool drawn = withAnnotations && !_annotations.empty();
  if (!drawn) {
    // The encoder reads the frozen pixels in place; the job holds the
    // screen image, so the pixels outlive a reset meanwhile.
    const QImage screen = screen_->image();
    const double x = crop.left * s, y = crop.top * s;
    if (!cropView(screen, x, y, w, h).isNull()) {
      std::function<QByteArray()> work = [screen, x, y, w, h] { return encodePng(cropView(screen, x, y, w, h)); };
      co_return co_await onWorker(std::move(work));
    }
  }
  QImage image = cropPixels(screen_->image(), crop.left * s, crop.top * s, w, h);
  if (drawn) {
    QPainter canvas(&image);
    canvas.scale(s, s);
    canvas.translate(-crop.left, -crop.top);
    for (const AnnotationPtr &annotation : _annotations) {
      canvas.save();
      paintAnnotation(canvas, *annotation, *context);
      canvas.restore();
    }
  }
  // The image is the job's own copy; it is freed with the job, encoded or not.
  std::function<QByteArray()> work = [image = std::move(image)] { return encodePng(image); };
  co_return co_await onWorker(std::move(work));
}

}  // namespace frambo
