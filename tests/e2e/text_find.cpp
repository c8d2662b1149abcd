// Where in a picture of the screen a line of text stands, as Qt draws it in
// the application's font: each TEXT is drawn at PIXELS (and WEIGHT) and
// sought over the picture by the correlation of its brightness with the
// picture's, which holds whatever the colours of text and background:
//   e2e_text_find [--area x,y,w,h] <picture> <pixels> <weight> <text>...
// The picture is an image file, or the screen file of an Xvfb started with
// -fbdir (an XWD dump). Prints for each text "<score> <x>,<y> <text>", the
// score of its best place (1 is the same pattern of light and dark) and
// that place's top-left corner in the picture. Run on the offscreen
// platform: no display is needed.
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Gray {
  int width = 0, height = 0;
  std::vector<double> values;
  double at(int x, int y) const { return values[std::size_t(y) * width + x]; }
};

Gray grayOf(const QImage &image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  Gray g{rgb.width(), rgb.height(), {}};
  g.values.reserve(std::size_t(g.width) * g.height);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) g.values.push_back(0.299 * qRed(row[x]) + 0.587 * qGreen(row[x]) + 0.114 * qBlue(row[x]));
  }
  return g;
}

// Xvfb's screen file: a big-endian XWD header, its colour map, then rows of
// 32-bit pixels (blue, green, red, unused on little-endian machines).
QImage xwdImage(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = file.readAll();
  if (data.size() < 100) return {};
  const auto field = [&](int i) { return qFromBigEndian<quint32>(data.constData() + 4 * i); };
  const quint32 headerSize = field(0), width = field(4), height = field(5), bitsPerPixel = field(11);
  const quint32 stride = field(12), colours = field(19);
  const qint64 start = qint64(headerSize) + qint64(colours) * 12;
  if (bitsPerPixel != 32 || start + qint64(stride) * height > data.size()) return {};
  QImage image(reinterpret_cast<const uchar *>(data.constData() + start), int(width), int(height), int(stride),
               QImage::Format_RGB32);
  return image.copy();
}

// The text in black on white, cut to its ink and one pixel around it.
Gray rendered(const QString &text, int pixels, int weight) {
  QFont font = QGuiApplication::font();
  font.setPixelSize(pixels);
  font.setWeight(QFont::Weight(weight));
  const QFontMetrics metrics(font);
  QImage image(metrics.horizontalAdvance(text) + 8, metrics.height() + 8, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(4, 4 + metrics.ascent(), text);
  }
  QRect ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) ink |= QRect(x, y, 1, 1);
  return grayOf(image.copy(ink.adjusted(-1, -1, 1, 1)));
}

// Pearson's correlation of the template with the picture's patch at (x, y),
// by magnitude: light text on dark scores as dark text on light.
double score(const Gray &picture, const Gray &t, double tMean, double tNorm, int x, int y) {
  double sum = 0, sumSq = 0, cross = 0;
  const double n = double(t.width) * t.height;
  for (int j = 0; j < t.height; ++j) {
    for (int i = 0; i < t.width; ++i) {
      const double v = picture.at(x + i, y + j);
      sum += v;
      sumSq += v * v;
      cross += v * (t.at(i, j) - tMean);
    }
  }
  const double variance = sumSq - sum * sum / n;
  if (variance <= 1e-9 || tNorm <= 1e-9) return 0;
  return std::abs(cross) / std::sqrt(variance * tNorm);
}

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  int at = 1;
  QRect area;
  if (at + 1 < argc && std::strcmp(argv[at], "--area") == 0) {
    int x, y, w, h;
    if (std::sscanf(argv[at + 1], "%d,%d,%d,%d", &x, &y, &w, &h) != 4) {
      std::fprintf(stderr, "e2e_text_find: %s is no x,y,w,h\n", argv[at + 1]);
      return 2;
    }
    area = QRect(x, y, w, h);
    at += 2;
  }
  if (argc - at < 4) {
    std::fprintf(stderr, "usage: e2e_text_find [--area x,y,w,h] <picture> <pixels> <weight> <text>...\n");
    return 2;
  }
  const QString path = QString::fromLocal8Bit(argv[at]);
  QImage image(path);
  if (image.isNull()) image = xwdImage(path);
  if (image.isNull()) {
    std::fprintf(stderr, "e2e_text_find: %s is no image\n", argv[at]);
    return 2;
  }
  if (area.isNull()) area = image.rect();
  area &= image.rect();
  const Gray picture = grayOf(image.copy(area));
  const int pixels = std::atoi(argv[at + 1]), weight = std::atoi(argv[at + 2]);
  for (int a = at + 3; a < argc; ++a) {
    const QString text = QString::fromUtf8(argv[a]);
    const Gray t = rendered(text, pixels, weight);
    double mean = 0;
    for (double v : t.values) mean += v;
    mean /= double(t.values.size());
    double norm = 0;
    for (double v : t.values) norm += (v - mean) * (v - mean);
    double best = 0;
    int bx = -1, by = -1;
    for (int y = 0; y + t.height <= picture.height; ++y) {
      for (int x = 0; x + t.width <= picture.width; ++x) {
        const double s = score(picture, t, mean, norm, x, y);
        if (s > best) {
          best = s;
          bx = x;
          by = y;
        }
      }
    }
    std::printf("%.3f %d,%d %s\n", best, area.x() + bx, area.y() + by, argv[a]);
  }
  return 0;
}
