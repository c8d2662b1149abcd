// Compares two image files pixel by pixel (red, green, blue), so a script
// can hold a copied or saved capture against the compositor's own picture:
//   e2e_image_diff [--tolerance N] <a> <b> [x,y,w,h ...]
// Rectangles given are left out (a mark drawn there). Prints
//   size <a's WxH> <b's WxH>
//   differ <pixels further apart than N in a channel>
//   bounds <x,y,w,h of those pixels, or none>
// and exits 0 when the sizes match and no pixel differs, 1 otherwise, 2 on
// a usage error or a file that is no image.
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char **argv) {
  int tolerance = 0;
  int at = 1;
  if (at + 1 < argc && std::strcmp(argv[at], "--tolerance") == 0) {
    tolerance = std::atoi(argv[at + 1]);
    at += 2;
  }
  if (argc - at < 2) {
    std::fprintf(stderr, "usage: e2e_image_diff [--tolerance N] <a> <b> [x,y,w,h ...]\n");
    return 2;
  }
  QImage images[2];
  for (int i = 0; i < 2; ++i) {
    images[i] = QImage(QString::fromLocal8Bit(argv[at + i])).convertToFormat(QImage::Format_RGB32);
    if (images[i].isNull()) {
      std::fprintf(stderr, "e2e_image_diff: %s is no image\n", argv[at + i]);
      return 2;
    }
  }
  std::vector<QRect> skipped;
  for (int i = at + 2; i < argc; ++i) {
    int x, y, w, h;
    if (std::sscanf(argv[i], "%d,%d,%d,%d", &x, &y, &w, &h) != 4) {
      std::fprintf(stderr, "e2e_image_diff: %s is no x,y,w,h\n", argv[i]);
      return 2;
    }
    skipped.emplace_back(x, y, w, h);
  }
  const QImage &a = images[0], &b = images[1];
  std::printf("size %dx%d %dx%d\n", a.width(), a.height(), b.width(), b.height());
  const bool sameSize = a.size() == b.size();
  long differ = 0;
  QRect bounds;
  const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
  for (int y = 0; y < h; ++y) {
    const auto *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
    const auto *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const int d = std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                              std::abs(qBlue(ra[x]) - qBlue(rb[x]))});
      if (d <= tolerance) continue;
      if (std::any_of(skipped.begin(), skipped.end(), [&](const QRect &r) { return r.contains(x, y); })) continue;
      ++differ;
      bounds |= QRect(x, y, 1, 1);
    }
  }
  std::printf("differ %ld\n", differ);
  if (bounds.isNull()) {
    std::printf("bounds none\n");
  } else {
    std::printf("bounds %d,%d,%d,%d\n", bounds.x(), bounds.y(), bounds.width(), bounds.height());
  }
  return sameSize && differ == 0 ? 0 : 1;
}
