#pragma once

#include <QByteArray>

namespace frambo {

// Storage whose free space before and after its contents one channel
// message may fill with the rest of its bytes, so that a frame it carries
// crosses without being copied into a message buffer of its own (at 5K a
// fresh 59 MB, whose first touch costs more than the copy). The owner of
// the storage offers the room while no array shares it, which makes the
// room nobody's contents; the first message to carry those contents takes
// it, and every later one is encoded the usual way until the owner offers
// it again.
class MessageRoom {
 public:
  // `header` is the storage's array header, as data_ptr().d_ptr() gives it.
  static void offer(const QArrayData *header);
  // Before the storage goes: nothing may take its room afterwards.
  static void withdraw(const QArrayData *header);
  // Whether a message could be built around `contents` now.
  static bool offered(const QByteArray &contents);
  // A message of `front` bytes, then `contents`, then `back` bytes, in the
  // storage of `contents`, whose front and back bytes the caller writes
  // before anyone else sees the message; null when the room is not on
  // offer, already taken, or too small.
  static QByteArray takeAround(const QByteArray &contents, qsizetype front, qsizetype back);
};

}  // namespace frambo
