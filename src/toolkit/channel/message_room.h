#pragma once

#include "toolkit/channel/byte_buffer.h"

namespace frambo {

// Storage whose free space before and after its contents one channel
// message may fill with the rest of its bytes, so that a frame it carries
// crosses without being copied into a message buffer of its own (at 5K a
// fresh 59 MB, whose first touch costs more than the copy). The owner of
// the storage offers the room while no buffer shares it, which makes the
// room nobody's contents; the first message to carry those contents takes
// it, and every later one is encoded the usual way until the owner offers
// it again.
class MessageRoom {
 public:
  // `storage` spans all the memory the room lies in. Only storage with a
  // release of its own (ByteBuffer::adopt) has room to offer. Offering
  // holds no share of it.
  static void offer(const ByteBuffer &storage);
  // Before the storage goes: nothing may take its room afterwards.
  static void withdraw(const ByteBuffer &storage);
  // Whether a message could be built around `contents` now.
  static bool offered(const ByteBuffer &contents);
  // A message of `front` bytes, then `contents`, then `back` bytes, in the
  // storage of `contents`, whose front and back bytes the caller writes
  // before anyone else sees the message; null when the room is not on
  // offer, already taken, or too small.
  static ByteBuffer takeAround(const ByteBuffer &contents, qsizetype front, qsizetype back);
};

}  // namespace frambo
