/*
 * Checks the conversion of a raw captured frame into tightly packed, opaque pixels with the top
 * row first. Small frames are built from known words with row padding and optional inversion, and
 * each output pixel is compared with one worked out in the test; a large frame then checks that
 * rows keep their place. The converter reports failure as a text, so an empty string means
 * success.
 */
#include "host/platform/wlroots/screencopy_pixels.h"

#include <QByteArray>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace frambo {
namespace {

constexpr uint32_t kArgb = 0, kXrgb = 1, kAbgr = 0x34324241, kXbgr = 0x34324258, kRgb565 = 0x36314752;

// A 3x2 frame of distinct 32-bit words, rows padded to `stride` bytes with
// garbage, the bottom row first when inverted.
std::vector<uchar> frame(const uint32_t (&rows)[2][3], int stride, bool inverted) {
  // The 0xee bytes expose a reader that ignores the stride: at stride 16, four of them follow each
  // 12-byte row.
  std::vector<uchar> bytes(size_t(stride) * 2, 0xee);
  // When inverted, y 0 takes rows[1], so the bottom row is stored first; 12 is three pixels of
  // four bytes.
  for (int y = 0; y < 2; ++y) std::memcpy(bytes.data() + size_t(stride) * y, rows[inverted ? 1 - y : y], 12);
  return bytes;
}

TEST(ScreencopyPixels, FormatsStrideAndOrientationGiveOpaqueBgraTopRowFirst) {
  // The top bytes range from 0x00 to 0xff, so a converter that copied them instead of writing 0xff
  // would fail.
  const uint32_t rows[2][3] = {{0x00112233, 0x80445566, 0xff778899}, {0x01aabbcc, 0x7fddeeff, 0x00010203}};
  struct Case {
    uint32_t format;
    int stride;
    bool inverted;
    bool swapped;
  };
  const Case cases[] = {
      {kXrgb, 12, false, false}, {kArgb, 12, false, false}, {kXrgb, 16, true, false},
      {kArgb, 20, true, false},  {kXbgr, 12, false, true},  {kAbgr, 16, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format << " stride " << c.stride << " inverted " << c.inverted);
    const std::vector<uchar> in = frame(rows, c.stride, c.inverted);
    std::vector<uint32_t> out(6, 0);
    const QString error = convertScreencopyFrame({in.data(), c.format, 3, 2, c.stride, c.inverted},
                                                 reinterpret_cast<uchar *>(out.data()));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    for (int i = 0; i < 6; ++i) {
      const uint32_t p = rows[i / 3][i % 3];
      // The swapped formats exchange the outer colour bytes and keep the middle one: 0x00112233
      // becomes 0x332211.
      const uint32_t rgb = c.swapped ? (p & 0xff00) | (p & 0xff) << 16 | (p >> 16 & 0xff) : p & 0xffffff;
      EXPECT_EQ(out[size_t(i)], 0xff000000u | rgb) << "pixel " << i;
    }
  }
}

TEST(ScreencopyPixels, LargeFrameSplitOverThreadsKeepsEveryRow) {
  // The 64 extra bytes make a row step of 1936 words for 1920 pixels.
  const int w = 1920, h = 1200, stride = w * 4 + 64;
  std::vector<uint32_t> in(size_t(stride / 4) * h);
  for (int y = 0; y < h; ++y) {
    // x stays below 4096, so y << 12 | x gives each pixel a value of its own, and with y below
    // 1200 it fits in the 24 colour bits.
    for (int x = 0; x < w; ++x) in[size_t(y) * (stride / 4) + x] = uint32_t(y) << 12 | uint32_t(x);
  }
  std::vector<uint32_t> out(size_t(w) * h);
  ASSERT_TRUE(convertScreencopyFrame({reinterpret_cast<const uchar *>(in.data()), kXrgb, w, h, stride, true},
                                     reinterpret_cast<uchar *>(out.data()))
                  .isEmpty());
  int wrong = 0;
  for (int y = 0; y < h; ++y) {
    // The frame is marked inverted, so output row 0 has to hold input row 1199. Mismatches are
    // counted, as one check per pixel could print 2.3 million failures.
    for (int x = 0; x < w; ++x) wrong += out[size_t(y) * w + x] != (0xff000000u | uint32_t(h - 1 - y) << 12 | uint32_t(x));
  }
  EXPECT_EQ(wrong, 0);
}

TEST(ScreencopyPixels, RefusesOtherFormatsAndShortStrides) {
  std::vector<uchar> in(64, 0), out(64, 0);
  // The error has to name the refused format by its hex digits.
  EXPECT_TRUE(convertScreencopyFrame({in.data(), kRgb565, 2, 2, 8, false}, out.data()).contains(QLatin1String("36314752")));
  // Four pixels need 16 bytes a row, so a stride of 8 cannot hold them.
  EXPECT_FALSE(convertScreencopyFrame({in.data(), kXrgb, 4, 2, 8, false}, out.data()).isEmpty());
}

}  // namespace
}  // namespace frambo
