#include "toolkit/channel/large_buffer.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

using namespace frambo;

namespace {

std::vector<unsigned char> pattern(size_t size, unsigned seed) {
  std::vector<unsigned char> out(size);
  unsigned x = seed;
  for (unsigned char &b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<unsigned char>(x >> 16);
  }
  return out;
}

constexpr size_t kMiB = size_t{1} << 20;

}  // namespace

// Small copies stay on the caller's thread, large ones are cut into pieces
// for several threads: every byte lands once, whatever the size and the
// alignment, and nothing beside the destination is touched.
TEST(LargeBuffer, CopyLargeCopiesEveryByteAndNothingElse) {
  const size_t sizes[] = {0, 1, 4095, 8 * kMiB - 1, 8 * kMiB, 8 * kMiB + 13, 21 * kMiB + 7, 59 * kMiB + 3};
  for (const size_t size : sizes) {
    for (const size_t offset : {size_t{0}, size_t{3}}) {
      const std::vector<unsigned char> source = pattern(size + offset, unsigned(size));
      std::vector<unsigned char> target(size + 2 * 64, 0xA5);
      copyLarge(target.data() + 64, source.data() + offset, size);
      if (size > 0) {
        ASSERT_EQ(std::memcmp(target.data() + 64, source.data() + offset, size), 0) << size << " at " << offset;
      }
      for (size_t i = 0; i < 64; ++i) {
        ASSERT_EQ(target[i], 0xA5) << size;
        ASSERT_EQ(target[64 + size + i], 0xA5) << size;
      }
    }
  }
}

// Mapping pages ahead, or backing them by a write, keeps what the range
// held, up to its partial pages at either end, done in the foreground or not.
TEST(LargeBuffer, PrefaultingKeepsTheContents) {
  for (const Prefault how : {Prefault::Mapped, Prefault::Backed}) {
    for (const size_t size : {size_t{100}, 3 * kMiB + 5, 17 * kMiB + 4097}) {
      std::vector<unsigned char> data = pattern(size + 1, unsigned(size) + 1);
      const std::vector<unsigned char> before = data;
      prefaultPages(data.data() + 1, size, how);
      EXPECT_EQ(data, before) << size << " backed " << (how == Prefault::Backed);
      {
        PagePrefault background(data.data() + 1, size, how);
        PagePrefault moved = std::move(background);
        moved.wait();
        moved.wait();
      }
      EXPECT_EQ(data, before) << size << " backed " << (how == Prefault::Backed);
    }
  }
  prefaultPages(nullptr, 10, Prefault::Backed);
  PagePrefault none(nullptr, 0, Prefault::Backed);
}

// A screen frame's rows must be 64-byte aligned where the caller asks.
TEST(LargeBuffer, BytesAtTheAlignedOffsetStartALine) {
  for (const qsizetype size : {qsizetype{1000}, qsizetype{9 * kMiB}, qsizetype{59 * kMiB}}) {
    for (const qsizetype at : {qsizetype{0}, qsizetype{7}, qsizetype{131}}) {
      const ByteBuffer buffer = largeBuffer(size, at);
      ASSERT_EQ(buffer.size(), size);
      EXPECT_EQ(reinterpret_cast<quintptr>(buffer.constData() + at) % 64, 0u) << size << " " << at;
      buffer.writable()[size - 1] = 'x';
      EXPECT_EQ(buffer.constData()[size], '\0');
    }
  }
}

// A reserved buffer goes to the one message it was mapped for: of its size
// or a little smaller, asked for as a message buffer.
TEST(LargeBuffer, ReservedBufferGoesToAMessageOfItsSizeOnly) {
  constexpr qsizetype size = 12 * kMiB;
  reserveLargeBuffer(size);
  const qsizetype held = reservedLargeBufferBytes();
  EXPECT_GE(held, size);
  EXPECT_EQ(largeBuffer(size).size(), size);
  EXPECT_EQ(reservedOrLargeBuffer(size + 1).size(), size + 1);
  EXPECT_EQ(reservedOrLargeBuffer(size - kReserveSlack - 1).size(), size - kReserveSlack - 1);
  EXPECT_EQ(reservedLargeBufferBytes(), held) << "none of these fit it";

  const ByteBuffer message = reservedOrLargeBuffer(size - 300, 131);
  EXPECT_EQ(reservedLargeBufferBytes(), 0);
  ASSERT_EQ(message.size(), size - 300);
  EXPECT_EQ(reinterpret_cast<quintptr>(message.constData() + 131) % 64, 0u);
  message.writable()[message.size() - 1] = 'x';
  EXPECT_EQ(message.constData()[message.size()], '\0');

  reserveLargeBuffer(size);
  reserveLargeBuffer(size);  // one of a size
  reserveLargeBuffer(kMiB);  // too small to be worth mapping ahead
  EXPECT_EQ(reservedLargeBufferBytes(), held);
  dropReservedLargeBuffers();
  EXPECT_EQ(reservedLargeBufferBytes(), 0);
}
