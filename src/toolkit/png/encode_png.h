#pragma once

#include <QByteArray>

class QImage;

namespace frambo {

struct PngEncodeOptions {
  // Threads that filter and deflate; 0 means one per processor core.
  int threads = 0;
};

// Encodes an image as a PNG file: 8-bit RGB when every pixel is opaque, else
// 8-bit RGBA with straight alpha. Decoding the result with QImage and
// converting to the image's own format gives back exactly its pixels. The
// device pixel ratio is not written. Any format is accepted (other formats are
// converted to 32-bit first). Throws std::invalid_argument for a null or
// zero-sized image.
QByteArray encodePng(const QImage &image);
QByteArray encodePng(const QImage &image, const PngEncodeOptions &options);

// Gives back the memory the encoder keeps between files (at 5K about as
// much as a file). Call once the work that encodes is over for a while.
void releasePngBuffers();

}  // namespace frambo
