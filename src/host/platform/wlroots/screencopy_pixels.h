#pragma once

#include <QSize>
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
  // The output's wl_output transform: the frame is in the output's own
  // orientation, the picture the user sees is turned and flipped by this.
  int transform = 0;
};

// The size of the picture a frame shows: turned a quarter for the 90 and
// 270 degree transforms.
QSize uprightSize(const ScreencopyFrame &frame);

// Writes `frame` as opaque BGRA, upright and top row first, rows packed
// (uprightSize().width() x 4 bytes), into `out`, on several threads for a
// large frame. Takes the
// 32-bit formats a compositor offers for shm (ARGB/XRGB and ABGR/XBGR
// 8888); the screen is opaque, so alpha is set whatever the frame held
// there. Returns why it could not, or empty.
QString convertScreencopyFrame(const ScreencopyFrame &frame, uchar *out);

}  // namespace frambo
