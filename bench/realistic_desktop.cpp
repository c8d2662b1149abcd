#include "realistic_desktop.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace frambo::bench {

namespace {

// The layout's own coordinate space; everything is scaled from it.
constexpr double kDesignWidth = 5120;
constexpr double kDesignHeight = 2880;

// Scrambles all 64 bits by alternating xor-shifts with multiplications by odd constants, relying
// on unsigned wraparound. Every step can be inverted, so different inputs give different outputs;
// zero maps to zero.
std::uint64_t mix64(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  return h ^ (h >> 31);
}

// A small deterministic generator (same sequence on every machine and libc).
class Random {
 public:
  // The addition before mixing keeps seed 0 from giving state 0, and the mixing sets neighbouring
  // seeds far apart, which matters because the noise layers are seeded with consecutive numbers.
  explicit Random(std::uint64_t seed) : state_(mix64(seed + 0x9e3779b97f4a7c15ull)) {}
  // The state is a plain counter stepped by an odd constant, so it passes through all 2^64 values
  // before repeating; the mixing makes the output look random.
  std::uint64_t next() { return mix64(state_ += 0x9e3779b97f4a7c15ull); }
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The result is
  // in [0, 1): 0 can occur, 1 cannot.
  double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
  // Gives 0 to n - 1. n must be positive: zero would divide by zero, and a negative n would turn
  // into a huge unsigned divisor.
  int below(int n) { return int(next() % std::uint64_t(n)); }
  double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

 private:
  std::uint64_t state_;
};

// Value noise: random values on a lattice with cells of `cell` pixels,
// smoothly interpolated. Several layers at halving cell sizes give the
// self-similar detail of terrain, clouds and foliage.
class NoiseLayer {
 public:
  // The two extra columns and rows cover the partial last cell and the far corner that
  // interpolation reads. With width 5120 and cell 840, 5120 / 840 truncates to 6, giving 8
  // columns; x = 5119 falls at 6.09 and reads columns 6 and 7.
  NoiseLayer(int width, int height, double cell, std::uint64_t seed)
      : scale_(float(1.0 / cell)), columns_(int(width / cell) + 2), rows_(int(height / cell) + 2) {
    Random random(seed);
    values_.resize(std::size_t(columns_) * std::size_t(rows_));
    for (float &v : values_) v = float(random.uniform());
  }

  // Coordinates outside the layer's size wrap around (the lattice tiles).
  float at(float x, float y) const {
    const float gx = x * scale_, gy = y * scale_;
    // floor, not a cast, so that negative coordinates also get a fraction in [0, 1): -0.25 becomes
    // cell -1 with fraction 0.75.
    const float fx0 = std::floor(gx), fy0 = std::floor(gy);
    const float fx = smooth(gx - fx0), fy = smooth(gy - fy0);
    const int ix = wrap(int(fx0), columns_), iy = wrap(int(fy0), rows_);
    // The right and lower neighbours of the last column and row are the first ones, which keeps
    // the reads inside values_ and makes the tiling seamless.
    const int ix1 = ix + 1 == columns_ ? 0 : ix + 1, iy1 = iy + 1 == rows_ ? 0 : iy + 1;
    const float *row0 = values_.data() + std::size_t(iy) * std::size_t(columns_);
    const float *row1 = values_.data() + std::size_t(iy1) * std::size_t(columns_);
    const float top = row0[ix] + (row0[ix1] - row0[ix]) * fx;
    const float bottom = row1[ix] + (row1[ix1] - row1[ix]) * fx;
    return top + (bottom - top) * fy;
  }

 private:
  // Eases t so that the slope is zero at 0 and 1, which hides the lattice lines that plain linear
  // blending would show. 0.25 becomes 0.156, and 0.5 stays 0.5.
  static float smooth(float t) { return t * t * (3.f - 2.f * t); }
  // In C++ the remainder takes the sign of i, so negative indices need the correction: wrap(-1, 8)
  // computes -1 and returns 7.
  static int wrap(int i, int n) {
    const int m = i % n;
    return m < 0 ? m + n : m;
  }
  float scale_;
  int columns_, rows_;
  std::vector<float> values_;
};

// Adds up noise layers of shrinking cell size and falling weight: the first gives the large
// shapes, the later ones the fine detail.
class Fractal {
 public:
  // octaves is an upper limit, as layers stop once a cell would be under 1.5 pixels. A largest
  // cell of 260 with 8 octaves runs 260, 123.8, 59.0 and so on to 3.03; the eighth would be 1.44,
  // so seven layers are made. Each layer takes the next seed, so callers must space their own
  // seeds further apart than their octave count.
  Fractal(int width, int height, double largestCell, int octaves, std::uint64_t seed) {
    double cell = largestCell;
    for (int o = 0; o < octaves && cell >= 1.5; ++o, cell /= 2.1) layers_.emplace_back(width, height, cell, seed + o);
  }
  // In [0, 1], roughly centred on 0.5.
  float at(float x, float y) const {
    float sum = 0, weight = 0, amplitude = 1;
    for (const NoiseLayer &layer : layers_) {
      sum += amplitude * layer.at(x, y);
      weight += amplitude;
      amplitude *= 0.55f;
    }
    // Dividing by the total weight keeps the result within the range of a single layer. Three
    // layers weigh 1, 0.55 and 0.3025, so the first supplies 54% of the sum. With no layers the
    // middle value is returned.
    return weight > 0 ? sum / weight : 0.5f;
  }

 private:
  std::vector<NoiseLayer> layers_;
};

// Channels are on the 0 to 255 scale but may leave it during shading; paintPhoto clamps them when
// it packs the pixel.
struct Rgb {
  float r, g, b;
};

// t is not clamped here, so callers keep it within 0 to 1 unless they want to go past either
// colour.
Rgb lerp(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// kDusk and kMeadow fill these by position, so changing the order of the fields silently swaps
// their colours.
struct Palette {
  Rgb skyTop, skyHorizon, cloud, mountainNear, mountainFar, water;
};

// A landscape photograph: sky with clouds, a mountain ridge with textured
// slopes, a lake that mirrors the sky, and the grain and vignette of a real
// camera. Written straight into the pixels: painting it would be far slower.
void paintPhoto(QImage &image, std::uint64_t seed, const Palette &palette) {
  // The image must have 32 bits per pixel, since rows are written as QRgb. The pixels come out
  // opaque, which makes them equally valid in RGB32 and premultiplied ARGB32.
  const int w = image.width(), h = image.height();
  // Grows the features with the shorter side so that large pictures keep the same composition: 1
  // up to 1440 pixels, 2 at 5120x2880. Below 1440 it stays at 1, so a small picture shows fewer,
  // relatively larger shapes.
  const double scale = std::max(1.0, std::min(w, h) / 1440.0);
  // The seed offsets keep the layers apart: clouds use seed to seed + 5, terrain starts at seed +
  // 100, ripples at seed + 200 and the ridge at seed + 300.
  const Fractal clouds(w, h, 420 * scale, 6, seed);
  const Fractal terrain(w, h, 260 * scale, 8, seed + 100);
  const Fractal ripples(w, h, 40 * scale, 3, seed + 200);
  // The ridge needs noise along x alone, so these layers are a few pixels high and are read at the
  // fixed height 2.
  const NoiseLayer ridge(w, 8, 380 * scale, seed + 300);
  const NoiseLayer ridgeDetail(w, 8, 55 * scale, seed + 301);
  const float horizon = float(h) * 0.72f;

  // The ridge height for each column, worked out once rather than for every pixel. It lies between
  // 0.30 and 0.64 of the height, so it stays above the horizon at 0.72 and the slope depth below
  // never divides by zero. For 2880 rows that is 864 to 1843, with the horizon at 2073.6.
  std::vector<float> ridgeY(std::size_t(w) + 1);
  for (int x = 0; x <= w; ++x)
    ridgeY[std::size_t(x)] = float(h) * (0.30f + 0.28f * ridge.at(float(x), 2) + 0.06f * ridgeDetail.at(float(x), 2));

  // Fetched once, before any thread starts, because the non-const bits() may detach the image and
  // move its pixels. After that the threads write to separate rows and need no lock.
  uchar *const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  // Rows depend only on their index, so bands of them run on all cores.
  const auto paintRows = [&](int firstRow, int lastRow) {
    for (int y = firstRow; y < lastRow; ++y) {
      auto *line = reinterpret_cast<QRgb *>(bits + y * stride);
      // Each row has its own generator, seeded from its index. One shared generator would be a
      // data race and would make the grain depend on how many cores there are.
      Random grain(seed * 1000003u + std::uint64_t(y));
      for (int x = 0; x < w; ++x) {
        Rgb c;
        const float top = ridgeY[std::size_t(x)];
        // Sky above the ridge and lake below the horizon share this branch; what lies between is
        // mountain.
        if (y < top || y >= horizon) {
          // Sky, or its reflection in the lake below the horizon.
          const float sy = y < horizon ? float(y) : 2 * horizon - float(y) - 1;
          // Lake rows are folded back about the horizon: with 2880 rows, row 2074 takes the sky of
          // 2072.2 and the bottom row that of 1267.2. Squaring t holds the upper colour longer, so
          // halfway down the blend has gone a quarter of the way.
          const float t = std::clamp(sy / horizon, 0.f, 1.f);
          c = lerp(palette.skyTop, palette.skyHorizon, t * t);
          // Noise up to 0.52 gives clear sky and about 0.83 a full cloud. Scaling y by 1.8
          // flattens the clouds and runs past the height the layer was made for, so this relies on
          // the lattice wrapping.
          const float cloud = std::clamp((clouds.at(float(x), sy * 1.8f) - 0.52f) * 3.2f, 0.f, 1.f);
          c = lerp(c, palette.cloud, cloud * 0.85f);
          if (y >= horizon) {
            // Squeezing x by 0.3 and stretching y by 3 turns round blobs into streaks ten times
            // wider than they are high. The water colour's share then varies between 0.2 and 0.7.
            const float ripple = ripples.at(float(x) * 0.3f, float(y) * 3.f) - 0.5f;
            c = lerp(c, palette.water, 0.45f + ripple * 0.5f);
          }
        } else {
          // Slopes: nearer (lower) is darker and greener, texture everywhere.
          const float depth = std::clamp((float(y) - top) / (horizon - top + 1), 0.f, 1.f);
          const float tex = terrain.at(float(x), float(y));
          c = lerp(palette.mountainFar, palette.mountainNear, depth);
          // Average texture of 0.5 gives 0.55 of the colour and the brightest 1.45 times. Texture
          // under about 0.19 makes the factor negative, which ends up as black when the channel is
          // clamped.
          const float shade = 0.55f + 0.9f * (tex - 0.5f) * 2.f;
          c = {c.r * shade, c.g * shade, c.b * shade};
          if (y - top < 6 * scale) c = lerp(c, palette.cloud, 0.35f);  // sunlit rim
        }
        // Vignette and sensor grain (luma-heavy, a little chroma).
        const float dx = (float(x) / float(w) - 0.5f), dy = (float(y) / float(h) - 0.5f);
        // Full brightness at the centre, falling to 0.825 in the corners, where dx and dy are both
        // half and their squares add up to 0.5.
        const float vignette = 1.f - 0.35f * (dx * dx + dy * dy);
        // One draw supplies the whole pixel, a separate byte for each noise term. The name hides
        // the outer pixel pointer from here on, which is why line was taken before.
        const std::uint64_t bits = grain.next();
        // The sum of two bytes favours the middle, so strong grain is rarer than weak; the range
        // is about -14 to 14, against about 2.5 either way for the chroma terms.
        const float luma = (float(bits & 0xff) + float((bits >> 8) & 0xff) - 255.f) * 0.055f;
        const float cr = (float((bits >> 16) & 0xff) - 127.5f) * 0.02f;
        const float cb = (float((bits >> 24) & 0xff) - 127.5f) * 0.02f;
        // The added half rounds the truncating cast. A value of 200 with vignette 0.9, luma 3 and
        // chroma 1 gives 184.5 and is stored as 184.
        const auto channel = [&](float v, float chroma) {
          return std::clamp(int(v * vignette + luma + chroma + 0.5f), 0, 255);
        };
        line[x] = qRgb(channel(c.r, cr), channel(c.g, 0), channel(c.b, cb));
      }
    }
  };
  // hardware_concurrency may return 0 when the count is unknown, and the clamp turns that into one
  // band.
  const int bands = int(std::clamp(std::thread::hardware_concurrency(), 1u, 64u));
  std::vector<std::thread> workers;
  // Computing both ends from the same formula leaves no gap or overlap: 10 rows in 4 bands give
  // 0-2, 2-5, 5-7 and 7-10, the end being exclusive. The calling thread paints the first band
  // itself.
  for (int i = 1; i < bands; ++i) workers.emplace_back(paintRows, h * i / bands, h * (i + 1) / bands);
  paintRows(0, h / bands);
  // The threads use this function's locals by reference, so they have to finish before it returns.
  for (std::thread &worker : workers) worker.join();
}

const Palette kDusk{{22, 40, 92}, {236, 146, 88}, {250, 214, 186}, {24, 52, 38}, {92, 88, 120}, {18, 40, 70}};
const Palette kMeadow{{70, 130, 205}, {190, 220, 240}, {248, 250, 252}, {46, 92, 30}, {110, 130, 150}, {40, 80, 90}};

// Sizes are in design units and shrink with the painter's scale. Qt does not accept a pixel size
// below 1, hence the lower limit.
QFont font(const char *family, double pixels, bool bold = false) {
  QFont f(QString::fromLatin1(family));
  f.setPixelSize(std::max(1, int(pixels)));
  f.setBold(bold);
  return f;
}

// A window with a soft shadow, rounded frame and title bar; returns its
// content area.
QRectF drawWindow(QPainter &p, const QRectF &r, const QString &title, bool dark) {
  p.setPen(Qt::NoPen);
  // The shadow is twelve faint layers from the largest inwards. Their overlap darkens towards the
  // window, reaching about 28% black at its edge, and they reach further down (48) than up (24),
  // as if lit from above.
  for (int i = 12; i >= 1; --i) {
    p.setBrush(QColor(0, 0, 0, 7));
    p.drawRoundedRect(r.adjusted(-i * 3, -i * 2, i * 3, i * 4), 18 + i * 2, 18 + i * 2);
  }
  const QColor frame = dark ? QColor(0x2b, 0x2b, 0x30) : QColor(0xec, 0xec, 0xef);
  p.setBrush(frame);
  p.drawRoundedRect(r, 18, 18);
  QLinearGradient bar(r.topLeft(), r.topLeft() + QPointF(0, 76));
  bar.setColorAt(0, frame.lighter(112));
  bar.setColorAt(1, frame);
  p.setBrush(bar);
  p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), 76), 18, 18);
  const QColor buttons[] = {{0xff, 0x5f, 0x57}, {0xfe, 0xbc, 0x2e}, {0x28, 0xc8, 0x40}};
  for (int i = 0; i < 3; ++i) {
    p.setBrush(buttons[i]);
    p.drawEllipse(QPointF(r.right() - 40 - i * 44, r.top() + 38), 13, 13);
  }
  p.setPen(dark ? QColor(0xdd, 0xdd, 0xe2) : QColor(0x30, 0x30, 0x36));
  p.setFont(font("DejaVu Sans", 26, true));
  p.drawText(QRectF(r.left(), r.top(), r.width(), 76), Qt::AlignCenter, title);
  p.setPen(QColor(0, 0, 0, 60));
  p.drawLine(QPointF(r.left(), r.top() + 76), QPointF(r.right(), r.top() + 76));
  // Leaves 2 units free at the sides and bottom so that the frame stays visible, and starts just
  // below the line under the title bar.
  return QRectF(r.left() + 2, r.top() + 77, r.width() - 4, r.height() - 79);
}

const char *const kWords[] = {
    "screen", "capture", "window", "region", "select", "render", "image", "pixel", "colour", "light",
    "mountain", "river", "morning", "journey", "through", "the", "and", "of", "with", "a", "for",
    "under", "between", "quiet", "valley", "photographs", "evening", "across", "northern", "lake",
    "shadow", "bright", "detail", "every", "season", "travel", "guide", "route", "trail", "summit"};

// Draws one random number per word. The trailing space lets calls be joined into running text.
QString sentence(Random &random, int words) {
  QString s;
  for (int i = 0; i < words; ++i) {
    QString word = QString::fromLatin1(kWords[random.below(int(std::size(kWords)))]);
    if (i == 0) word[0] = word[0].toUpper();
    s += word;
    s += i + 1 == words ? QStringLiteral(". ") : QStringLiteral(" ");
  }
  return s;
}

void drawBrowser(QPainter &p, const QRectF &r, Random &random) {
  const QRectF c = drawWindow(p, r, QStringLiteral("Valley trails — a photo journal"), false);
  p.setPen(Qt::NoPen);
  // Tabs and the address bar.
  p.setBrush(QColor(0xdf, 0xe1, 0xe5));
  p.drawRect(QRectF(c.left(), c.top(), c.width(), 64));
  p.setFont(font("DejaVu Sans", 22));
  for (int i = 0; i < 5; ++i) {
    const QRectF tab(c.left() + 16 + i * 420, c.top() + 8, 400, 56);
    p.setPen(Qt::NoPen);
    p.setBrush(i == 1 ? QColor(Qt::white) : QColor(0xd0, 0xd3, 0xd8));
    p.drawRoundedRect(tab, 12, 12);
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.drawText(tab.adjusted(56, 0, -16, 0), Qt::AlignVCenter, sentence(random, 3));
    p.setBrush(QColor::fromHsv(i * 70, 160, 220));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(tab.left() + 30, tab.center().y()), 12, 12);
  }
  p.setBrush(Qt::white);
  p.drawRect(QRectF(c.left(), c.top() + 64, c.width(), 72));
  p.setBrush(QColor(0xf1, 0xf3, 0xf4));
  p.drawRoundedRect(QRectF(c.left() + 180, c.top() + 76, c.width() - 360, 48), 24, 24);
  p.setPen(QColor(0x20, 0x21, 0x24));
  p.drawText(QRectF(c.left() + 220, c.top() + 76, c.width() - 440, 48), Qt::AlignVCenter,
             QStringLiteral("https://journal.example.org/2026/valley-trails/northern-lake?view=full"));

  // The page: heading, a large photo, then text columns.
  const QRectF page(c.left(), c.top() + 136, c.width(), c.height() - 136);
  p.fillRect(page, Qt::white);
  p.setPen(QColor(0x11, 0x11, 0x11));
  p.setFont(font("DejaVu Serif", 64, true));
  p.drawText(QRectF(page.left() + 120, page.top() + 40, page.width() - 240, 90), Qt::AlignLeft,
             QStringLiteral("Morning over the northern lake"));
  p.setFont(font("DejaVu Sans", 24));
  p.setPen(QColor(0x66, 0x66, 0x66));
  p.drawText(QPointF(page.left() + 120, page.top() + 170), QStringLiteral("16 December 2026 · 12 min read"));

  const QRectF photoRect(page.left() + 120, page.top() + 210, page.width() * 0.62, page.width() * 0.62 * 9 / 16);
  // The photo is made at the size it will have in real pixels and drawn with the transform reset,
  // so its grain is not smoothed by scaling. At 1920x1080 it is about 664 pixels wide instead of
  // 1771. The minimum of 1x1 avoids a null image at very small sizes.
  const QRect device = p.transform().mapRect(photoRect).toAlignedRect();
  QImage photo(device.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  paintPhoto(photo, 77, kMeadow);
  p.save();
  p.resetTransform();
  p.drawImage(device.topLeft(), photo);
  p.restore();

  p.setPen(QColor(0x22, 0x22, 0x22));
  p.setFont(font("DejaVu Serif", 30));
  QString body;
  // Each sentence has 6 to 17 words, its length being drawn before its words.
  for (int i = 0; i < 28; ++i) body += sentence(random, 6 + random.below(12));
  const QRectF side(photoRect.right() + 80, photoRect.top(), page.right() - photoRect.right() - 200,
                    photoRect.height());
  p.drawText(side, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, body);
  QString more;
  for (int i = 0; i < 24; ++i) more += sentence(random, 6 + random.below(12));
  p.drawText(QRectF(page.left() + 120, photoRect.bottom() + 50, page.width() - 240,
                    page.bottom() - photoRect.bottom() - 80),
             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, more);
}

// drawEditor repeats this list until the window is full, so the 26th line on screen shows the
// first entry again.
const char *const kCode[] = {
    "#include \"toolkit/png/encode_png.h\"",
    "",
    "namespace frambo {",
    "",
    "// Strips are deflated on their own threads and joined at byte boundaries.",
    "QByteArray encodeStrips(const QImage &image, int threads) {",
    "  std::vector<Strip> strips = planStrips(image.height(), rowBytes, threads);",
    "  for (int i = 0; i < int(strips.size()); ++i) {",
    "    const auto &strip = strips[std::size_t(i)];",
    "    if (strip.first == strip.last) continue;",
    "    total += strip.chunk.size() + 4;",
    "  }",
    "  return QByteArray(\"\\x89PNG\\r\\n\", 8) + header;",
    "}",
    "",
    "static int clampChannel(float value) { return std::clamp(int(value), 0, 255); }",
    "",
    "void Overlay::paintEvent(QPaintEvent *event) {",
    "  QPainter painter(this);",
    "  painter.setRenderHint(QPainter::Antialiasing, true);",
    "  for (const Annotation &item : annotations_) item.paint(painter, scale_);",
    "  if (selection_.isValid()) drawSelection(painter, selection_);",
    "}",
    "",
    "}  // namespace frambo",
};

// Takes no Random, so changes to the editor leave the contents of the other windows alone.
void drawEditor(QPainter &p, const QRectF &r) {
  const QRectF c = drawWindow(p, r, QStringLiteral("encode_png.cpp — editor"), true);
  p.fillRect(c, QColor(0x1e, 0x1f, 0x24));
  p.fillRect(QRectF(c.left(), c.top(), 300, c.height()), QColor(0x25, 0x26, 0x2c));  // file tree
  p.setFont(font("DejaVu Sans", 22));
  p.setPen(QColor(0xa0, 0xa4, 0xb0));
  const char *files[] = {"src", "  app", "  toolkit", "    png", "      encode_png.cpp", "      png_rows.cpp",
                         "    log_kit", "  host", "tests", "bench", "CMakeLists.txt", "README.md"};
  for (int i = 0; i < int(std::size(files)); ++i)
    p.drawText(QPointF(c.left() + 20, c.top() + 40 + i * 36), QString::fromLatin1(files[i]));

  const QFont mono = font("DejaVu Sans Mono", 24);
  p.setFont(mono);
  // Measured in design units, like x0 and the text positions, so the tokens stay joined at any
  // painter scale.
  const QFontMetricsF metrics(mono);
  const double lineHeight = 34, x0 = c.left() + 420;
  static const QStringList keywords = {"const", "int", "for", "if", "return", "continue", "auto",
                                       "namespace", "void", "static", "float", "true", "this"};
  int n = 0;
  for (double y = c.top() + 36; y < c.bottom() - 10; y += lineHeight, ++n) {
    const QString line = QString::fromLatin1(kCode[n % int(std::size(kCode))]);
    if (n == 11) p.fillRect(QRectF(c.left() + 300, y - 26, c.width() - 300, lineHeight), QColor(0x2c, 0x2e, 0x36));
    p.setPen(QColor(0x60, 0x64, 0x70));
    p.drawText(QRectF(c.left() + 300, y - 26, 90, lineHeight), Qt::AlignRight, QString::number(n + 1));
    double x = x0;
    if (line.trimmed().startsWith(QStringLiteral("//")) || line.startsWith(QLatin1Char('#'))) {
      p.setPen(line.startsWith(QLatin1Char('#')) ? QColor(0xc5, 0x86, 0xc0) : QColor(0x6a, 0x99, 0x55));
      p.drawText(QPointF(x, y), line);
      continue;
    }
    // Tokens by spaces and punctuation, coloured the way editors do.
    QString token;
    // Draws the collected token at x, moves x past it and empties it. With nothing collected it
    // does nothing, so it can be called at every boundary. The first matching rule picks the
    // colour.
    const auto flush = [&] {
      if (token.isEmpty()) return;
      QColor colour(0xd4, 0xd4, 0xd4);
      if (keywords.contains(token)) colour = QColor(0x56, 0x9c, 0xd6);
      else if (token.startsWith(QLatin1Char('"'))) colour = QColor(0xce, 0x91, 0x78);
      else if (token[0].isDigit()) colour = QColor(0xb5, 0xce, 0xa8);
      else if (token[0].isUpper()) colour = QColor(0x4e, 0xc9, 0xb0);
      p.setPen(colour);
      p.drawText(QPointF(x, y), token);
      x += metrics.horizontalAdvance(token);
      token.clear();
    };
    bool inString = false;
    for (const QChar ch : line) {
      // A closing quote is added to the token before it is flushed; an opening one first flushes
      // what precedes it and then falls through to start a new token. A quoted text therefore
      // stays in one piece, spaces included, and its leading quote selects the string colour.
      if (ch == QLatin1Char('"')) {
        if (inString) {
          token += ch;
          flush();
          inString = false;
          continue;
        }
        flush();
        inString = true;
      }
      // Outside strings, spaces and punctuation end the token and are drawn one at a time. The
      // flush has to come first, because it moves x to where this character belongs.
      if (!inString && !ch.isLetterOrNumber() && ch != QLatin1Char('_')) {
        flush();
        p.setPen(QColor(0xd4, 0xd4, 0xd4));
        p.drawText(QPointF(x, y), QString(ch));
        x += metrics.horizontalAdvance(ch);
        continue;
      }
      token += ch;
    }
    // Draws a token that runs up to the end of the line, with no punctuation after it to trigger a
    // flush.
    flush();
  }
}

void drawTerminal(QPainter &p, const QRectF &r, Random &random) {
  const QRectF c = drawWindow(p, r, QStringLiteral("user@desk: ~/frambo/build"), true);
  // Slightly transparent, but over the window's opaque frame, so the wallpaper does not show
  // through.
  p.fillRect(c, QColor(0x12, 0x14, 0x18, 235));
  const QFont mono = font("DejaVu Sans Mono", 24);
  p.setFont(mono);
  const double lineHeight = 32;
  int n = 0;
  // Lines repeat in groups of nine: a prompt, four build lines, a warning, a directory and two
  // files. Their number depends on the window's height, so resizing it also changes the random
  // numbers left for the dock.
  for (double y = c.top() + 34; y < c.bottom() - 8; y += lineHeight, ++n) {
    const QPointF at(c.left() + 20, y);
    switch (n % 9) {
      case 0:
        p.setPen(QColor(0x8a, 0xe2, 0x34));
        p.drawText(at, QStringLiteral("user@desk:~/frambo/build$ ninja -j8 frambo"));
        break;
      case 1:
      case 2:
      case 3:
      case 4:
        p.setPen(QColor(0xc8, 0xc8, 0xc8));
        p.drawText(at, QStringLiteral("[%1/%2] Building CXX object src/toolkit/CMakeFiles/toolkit.dir/%3.cpp.o")
                           .arg(random.below(400))
                           .arg(412)
                           .arg(QString::fromLatin1(kWords[random.below(int(std::size(kWords)))])));
        break;
      case 5:
        p.setPen(QColor(0xfc, 0xe9, 0x4f));
        p.drawText(at, QStringLiteral("warning: unused variable 'strip%1' [-Wunused-variable]").arg(random.below(90)));
        break;
      case 6:
        p.setPen(QColor(0x72, 0x9f, 0xcf));
        p.drawText(at, QStringLiteral("drwxr-xr-x 2 user user  4096 Dec 16 00:%1 bench").arg(10 + random.below(50)));
        break;
      default:
        p.setPen(QColor(0xc8, 0xc8, 0xc8));
        // The field width of 8 right-aligns the sizes, which have six or seven digits; the minutes
        // start at 10 so that they always have two.
        p.drawText(at, QStringLiteral("-rw-r--r-- 1 user user %1 Dec 16 00:%2 capture-%3.png")
                           .arg(100000 + random.below(9000000), 8)
                           .arg(10 + random.below(50))
                           .arg(random.below(1000)));
        break;
    }
  }
}

void drawChart(QPainter &p, const QRectF &r, Random &random) {
  const QRectF c = drawWindow(p, r, QStringLiteral("Capture times — dashboard"), false);
  p.fillRect(c, QColor(0xfb, 0xfb, 0xfd));
  // The margins hold the axis labels on the left, the hours below and the legend on the right.
  const QRectF plot = c.adjusted(140, 80, -380, -110);
  p.setFont(font("DejaVu Sans", 22));
  for (int i = 0; i <= 8; ++i) {
    const double y = plot.bottom() - plot.height() * i / 8;
    p.setPen(QPen(QColor(0xe2, 0xe4, 0xea), 2));
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    p.setPen(QColor(0x70, 0x74, 0x80));
    p.drawText(QRectF(plot.left() - 120, y - 16, 100, 32), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(i * 50));
  }
  const int bars = 24;
  const double slot = plot.width() / bars;
  for (int i = 0; i < bars; ++i) {
    const double value = 0.2 + 0.5 * random.uniform();
    // Each bar fills the middle 60% of its slot and stands on the plot's bottom edge, which is why
    // its top is the bottom minus its height.
    const QRectF bar(plot.left() + i * slot + slot * 0.2, plot.bottom() - plot.height() * value, slot * 0.6,
                     plot.height() * value);
    QLinearGradient g(bar.topLeft(), bar.bottomLeft());
    g.setColorAt(0, QColor(0x7f, 0xb3, 0xf5));
    g.setColorAt(1, QColor(0x3a, 0x74, 0xd0));
    p.fillRect(bar, g);
    if (i % 3 == 0) {
      p.setPen(QColor(0x70, 0x74, 0x80));
      p.drawText(QPointF(bar.left(), plot.bottom() + 40), QStringLiteral("%1:00").arg(i));
    }
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor series[] = {{0xe8, 0x4a, 0x5f}, {0x2a, 0xa8, 0x76}, {0xf2, 0x9e, 0x1c}};
  for (int s = 0; s < 3; ++s) {
    QPainterPath path;
    double v = 0.3 + 0.2 * s;
    for (int i = 0; i <= 120; ++i) {
      // A random walk of small steps from 0.3, 0.5 or 0.7, clamped so that the curve stays inside
      // the plot.
      v = std::clamp(v + random.range(-0.04, 0.04), 0.05, 0.95);
      const QPointF pt(plot.left() + plot.width() * i / 120, plot.bottom() - plot.height() * v);
      if (i == 0) path.moveTo(pt);
      else path.lineTo(pt);
    }
    p.setPen(QPen(series[s], 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this the path would be filled with the brush left by the previous legend dot or by
    // drawWindow.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(series[s]);
    p.drawEllipse(QPointF(plot.right() + 60, plot.top() + 40 + s * 60), 12, 12);
    p.setPen(QColor(0x30, 0x30, 0x36));
    p.drawText(QPointF(plot.right() + 90, plot.top() + 50 + s * 60),
               QStringList{"region", "window", "screen"}[s] + QStringLiteral(" capture"));
  }
  // Painter state carries over to the caller, so the browser and terminal drawn next have their
  // shapes painted without antialiasing; text has a hint of its own.
  p.setRenderHint(QPainter::Antialiasing, false);
}

void drawTopBarAndDock(QPainter &p, Random &random) {
  p.fillRect(QRectF(0, 0, kDesignWidth, 56), QColor(0x10, 0x10, 0x14, 200));
  p.setFont(font("DejaVu Sans", 26, true));
  p.setPen(QColor(0xf0, 0xf0, 0xf0));
  p.drawText(QPointF(30, 38), QStringLiteral("Activities"));
  p.drawText(QRectF(0, 0, kDesignWidth, 56), Qt::AlignCenter, QStringLiteral("Wed 16 Dec  00:41"));
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 6; ++i) {
    p.setBrush(QColor(0xe0, 0xe0, 0xe0, 220));
    p.drawEllipse(QPointF(kDesignWidth - 60 - i * 56, 28), 14, 14);
  }
  const QRectF dock(kDesignWidth / 2 - 900, kDesignHeight - 170, 1800, 150);
  p.setBrush(QColor(0xff, 0xff, 0xff, 70));
  p.drawRoundedRect(dock, 36, 36);
  // Twelve icons at a pitch of 146 end at 1754 of the dock's 1800 units. The hue advances by 37
  // degrees plus a random 0 to 19, wrapped at 360.
  for (int i = 0; i < 12; ++i) {
    const QRectF icon(dock.left() + 36 + i * 146, dock.top() + 19, 112, 112);
    QLinearGradient g(icon.topLeft(), icon.bottomRight());
    const int hue = (i * 37 + random.below(20)) % 360;
    g.setColorAt(0, QColor::fromHsv(hue, 120, 255));
    g.setColorAt(1, QColor::fromHsv(hue, 220, 170));
    p.setBrush(g);
    p.drawRoundedRect(icon, 26, 26);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(icon.center(), 26, 26);
  }
  p.setRenderHint(QPainter::Antialiasing, false);
}

}  // namespace

QImage makeRealisticDesktop(int width, int height) {
  QImage image(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
  // Writes the pixels directly and at real size, so it runs before a painter is opened on the same
  // image.
  paintPhoto(image, 2026, kDusk);

  Random random(5120);
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  // The design constants are doubles, so this does not truncate: 1920 / 5120 is 0.375. The axes
  // scale separately, so a size that is not 16:9 stretches the windows.
  p.scale(image.width() / kDesignWidth, image.height() / kDesignHeight);
  p.setRenderHint(QPainter::Antialiasing, true);
  // The order is the stacking order: the chart covers the editor's lower edge, the browser the
  // editor's left side, and the terminal the bottom of the browser.
  drawEditor(p, QRectF(2640, 220, 2300, 1560));
  drawChart(p, QRectF(2520, 1560, 2380, 1080), random);
  drawBrowser(p, QRectF(170, 130, 2860, 1880), random);
  drawTerminal(p, QRectF(360, 1820, 2020, 860), random);
  drawTopBarAndDock(p, random);
  // Finishes painting before the image is handed to the caller, so that no painter is still active
  // on it.
  p.end();
  return image;
}

}  // namespace frambo::bench
