#pragma once

#include <QString>
#include <cstdint>

namespace frambo {

// One frame as a wlroots compositor copied it into shared memory.
struct ScreencopyFrame {
  const uchar *pixels = nullptr;
  uint32_t format = 0;  // a wl_shm format code
  int width = 0;
  int height = 0;
  int stride = 0;        // bytes from one row to the next
  bool yInverted = false;  // the bottom row comes first
};

// Writes `frame` as opaque BGRA, top row first, rows packed (width x 4
// bytes), into `out`, on several threads for a large frame. Takes the
// 32-bit formats a compositor offers for shm (ARGB/XRGB and ABGR/XBGR
// 8888); the screen is opaque, so alpha is set whatever the frame held
// there. Returns why it could not, or empty.
QString convertScreencopyFrame(const ScreencopyFrame &frame, uchar *out);

}  // namespace frambo
