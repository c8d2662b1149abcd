// Prints the colour (#rrggbb) of an image file's pixels, one line a point:
//   e2e_image_probe <file> <x>,<y> ...
// so a script can compare what the program copied with the screen.
#include <QImage>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: e2e_image_probe <file> <x>,<y> ...\n");
    return 2;
  }
  const QImage image(QString::fromLocal8Bit(argv[1]));
  if (image.isNull()) {
    std::fprintf(stderr, "e2e_image_probe: %s is no image\n", argv[1]);
    return 1;
  }
  std::printf("size %dx%d\n", image.width(), image.height());
  for (int i = 2; i < argc; ++i) {
    int x = -1, y = -1;
    if (std::sscanf(argv[i], "%d,%d", &x, &y) != 2 || !image.valid(x, y)) {
      std::fprintf(stderr, "e2e_image_probe: %s is outside the image\n", argv[i]);
      return 1;
    }
    std::printf("#%06x\n", image.pixel(x, y) & 0xffffff);
  }
  return 0;
}
