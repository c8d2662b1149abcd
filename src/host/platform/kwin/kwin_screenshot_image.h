#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace frambo {

// KWin's ScreenShot2 interface writes a screenshot into a pipe as a QImage's
// raw bits and describes them in the call's results map.
struct KWinImage {
  int width = 0;
  int height = 0;
  int stride = 0;      // bytes from one row to the next
  int format = 0;      // a QImage::Format value
  double scale = 1.0;  // native pixels per logical point (version 4 on)
  // The bytes the rows take: the last row needs no padding.
  qsizetype bytes() const;
};

// The image a results map describes; none with `why` when it is no raw
// image or its numbers do not make one.
std::optional<KWinImage> kwinImageOf(const QVariantMap &results, QString *why);

// Writes `image` (its bits in `data`, `size` of them) as opaque BGRA, top
// row first, rows packed, into `out` (width x height x 4 bytes), on several
// threads for a large image. `out` may be `data` itself when the rows are
// packed 32-bit ones. A screen is opaque, so alpha is set whatever the
// image held there. Returns why it could not (too few bytes, say), or
// empty.
QString decodeKWinImage(const KWinImage &image, const uchar *data, qsizetype size, uchar *out);
// Whether decodeKWinImage can write `image` over its own bits.
bool decodesInPlace(const KWinImage &image);

// What a pipe read does before each wait for more bytes.
enum class PipeWait {
  briefly,  // wait a slice at most: the caller has something else to look at
  fully,    // wait for bytes, end of file or the deadline
  stop,     // end the read now
};

struct PipeRead {
  enum End { eof, timedOut, stopped, tooLarge, failed } end = failed;
  qsizetype bytes = 0;  // read into the buffer
  int error = 0;        // errno, when failed
};

// The longest wait while the caller says PipeWait::briefly.
constexpr int kPipeSliceMs = 2;

// Reads the non-blocking `fd` into `buffer` from its start until end of
// file, `deadline`, or `between` says stop. The buffer keeps its size while
// that is enough and grows (doubling) up to `maxBytes`; on return it has the
// size it grew to, and the first `bytes` of it are the pipe's. `between` is
// given the bytes read so far before each wait.
PipeRead readPipe(int fd, QByteArray *buffer, qsizetype maxBytes, QDeadlineTimer deadline,
                  const std::function<PipeWait(qsizetype bytes)> &between);

}  // namespace frambo
