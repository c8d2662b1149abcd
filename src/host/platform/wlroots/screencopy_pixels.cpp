#include "host/platform/wlroots/screencopy_pixels.h"

#include "toolkit/channel/large_buffer.h"

#include <cstring>

namespace frambo {
namespace {

// wl_shm format codes: the first two are 0 and 1 in the core protocol,
// the others are DRM fourcc codes.
constexpr uint32_t kArgb8888 = 0, kXrgb8888 = 1;
constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return uint32_t(uchar(a)) | uint32_t(uchar(b)) << 8 | uint32_t(uchar(c)) << 16 | uint32_t(uchar(d)) << 24;
}
constexpr uint32_t kAbgr8888 = fourcc('A', 'B', '2', '4'), kXbgr8888 = fourcc('X', 'B', '2', '4');

// Little-endian 32-bit words: B, G, R, A in memory order for ARGB8888 (the
// layout the program keeps), R, G, B, A for ABGR8888.
void opaqueRun(const uint32_t *from, uint32_t *to, int count) {
  for (int i = 0; i < count; ++i) to[i] = from[i] | 0xff000000u;
}

void swappedOpaqueRun(const uint32_t *from, uint32_t *to, int count) {
  for (int i = 0; i < count; ++i) {
    const uint32_t p = from[i];
    to[i] = 0xff000000u | (p & 0x0000ff00u) | (p & 0xffu) << 16 | (p >> 16 & 0xffu);
  }
}

uint32_t opaque(uint32_t p, bool swap) {
  return swap ? 0xff000000u | (p & 0x0000ff00u) | (p & 0xffu) << 16 | (p >> 16 & 0xffu) : p | 0xff000000u;
}

bool quarterTurned(int transform) { return transform % 2 == 1; }

// A turned or flipped output, a pixel at a time: where the upright
// picture's pixel (x, y) lies in the frame (top row first).
void transformedConvert(const ScreencopyFrame &frame, bool swap, uchar *out) {
  const QSize size = uprightSize(frame);
  const int w = frame.width, h = frame.height;
  const size_t row = size_t(size.width()) * 4;
  forLargeRange(row * size_t(size.height()), [&](size_t offset, size_t length) {
    for (size_t at = offset - offset % 4; at < offset + length; at += 4) {
      const int Y = int(at / row);
      // A flipped output mirrors the picture about its vertical axis.
      const int X = frame.transform >= 4 ? size.width() - 1 - int((at % row) / 4) : int((at % row) / 4);
      int x = 0, y = 0;
      switch (frame.transform % 4) {
        case 0: x = X; y = Y; break;
        case 1: x = Y; y = h - 1 - X; break;
        case 2: x = w - 1 - X; y = h - 1 - Y; break;
        default: x = w - 1 - Y; y = X; break;
      }
      if (frame.yInverted) y = h - 1 - y;
      uint32_t p;
      std::memcpy(&p, frame.pixels + size_t(y) * size_t(frame.stride) + size_t(x) * 4, 4);
      p = opaque(p, swap);
      std::memcpy(out + at, &p, 4);
    }
  });
}

}  // namespace

QSize uprightSize(const ScreencopyFrame &frame) {
  return quarterTurned(frame.transform) ? QSize(frame.height, frame.width) : QSize(frame.width, frame.height);
}

QString convertScreencopyFrame(const ScreencopyFrame &frame, uchar *out) {
  const bool swap = frame.format == kAbgr8888 || frame.format == kXbgr8888;
  if (!swap && frame.format != kArgb8888 && frame.format != kXrgb8888) {
    return QStringLiteral("unsupported pixel format 0x%1").arg(frame.format, 8, 16, QLatin1Char('0'));
  }
  if (frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width * 4 || frame.pixels == nullptr) {
    return QStringLiteral("bad frame %1x%2, stride %3").arg(frame.width).arg(frame.height).arg(frame.stride);
  }
  if (frame.transform < 0 || frame.transform > 7) return QStringLiteral("unknown output transform %1").arg(frame.transform);
  if (frame.transform != 0) {
    transformedConvert(frame, swap, out);
    return {};
  }
  const size_t row = size_t(frame.width) * 4;
  // Pieces of the output, whole pixels each, split at row ends.
  forLargeRange(row * size_t(frame.height), [&](size_t offset, size_t length) {
    size_t at = offset;
    const size_t end = offset + length;
    while (at < end) {
      const size_t y = at / row;
      const size_t x = (at % row) / 4;
      const int count = int(std::min(end - at, row - x * 4) / 4);
      const size_t sourceRow = frame.yInverted ? size_t(frame.height) - 1 - y : y;
      const auto *from = reinterpret_cast<const uint32_t *>(frame.pixels + sourceRow * size_t(frame.stride)) + x;
      auto *to = reinterpret_cast<uint32_t *>(out + at);
      if (swap) {
        swappedOpaqueRun(from, to, count);
      } else {
        opaqueRun(from, to, count);
      }
      at += size_t(count) * 4;
    }
  });
  return {};
}

}  // namespace frambo
