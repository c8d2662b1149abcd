/*
 * Walks the chunks of a PNG held in memory, checking structure and checksums without inflating any
 * image data. A chunk's length is checked before its CRC is read, and its CRC before its type is
 * judged; a correct IEND after an IDAT is the one way to true.
 */
#include "toolkit/png/png_check.h"

#include <cstdint>
#include <cstring>
#include <isa-l/crc.h>

namespace frambo {

namespace {

std::uint32_t be32(const unsigned char *p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

}  // namespace

bool isWholePng(const QByteArray &bytes) {
  static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  if (bytes.size() < qsizetype(sizeof kSignature) || std::memcmp(bytes.constData(), kSignature, 8) != 0) return false;
  const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
  const std::size_t size = std::size_t(bytes.size());
  std::size_t at = 8;
  bool first = true, image = false;
  // A chunk takes at least twelve bytes: length, type and CRC. The length check below keeps at
  // from passing size, so the unsigned subtraction cannot wrap.
  while (size - at >= 12) {
    const std::uint32_t length = be32(data + at);
    // PNG limits a chunk to 2^31 - 1 bytes.
    if (length > 0x7fffffffu || length > size - at - 12) return false;
    const unsigned char *type = data + at + 4;
    if (be32(data + at + 8 + length) != crc32_gzip_refl(0, type, length + 4)) return false;
    if (first) {
      if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return false;
      if (be32(type + 4) == 0 || be32(type + 8) == 0) return false;
      first = false;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      image = true;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      return image && length == 0 && at + 12 == size;
    }
    at += 12 + length;
  }
  return false;
}

}  // namespace frambo
