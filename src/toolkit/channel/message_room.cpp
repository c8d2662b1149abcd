/*
 * Keeps one process-wide list of storages whose owners let a message be built around their
 * contents. An offer adds an entry or makes an old one free again; takeAround() checks and marks
 * it under one lock, so of two threads asking for the same room one gets it and the other a null
 * buffer.
 */
#include "toolkit/channel/message_room.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace frambo {
namespace {

struct Room {
  // Holds no share: the owner tells from its own count whether the
  // storage is lent, and a storage that went never matches again.
  std::weak_ptr<const void> storage;
  const char *begin;
  const char *end;
  bool taken;
};

// A handful at most: one per grabber.
std::mutex roomsLock;
std::vector<Room> rooms;

// Neither side ordered before the other means the same control block, a test that works even for
// an expired entry, where lock() would give nothing to compare.
bool sameStorage(const Room &r, const std::shared_ptr<const void> &owner) {
  return owner && !r.storage.owner_before(owner) && !owner.owner_before(r.storage);
}

// The room of the storage that holds all of [begin, end).
Room *find(const std::shared_ptr<const void> &owner, const char *begin, const char *end) {
  // The pointer returned points into the vector, so it holds only while the caller keeps
  // roomsLock.
  const auto it = std::find_if(rooms.begin(), rooms.end(), [&](const Room &r) {
    return sameStorage(r, owner) && begin >= r.begin && end <= r.end;
  });
  return it == rooms.end() ? nullptr : &*it;
}

}  // namespace

void MessageRoom::offer(const ByteBuffer &storage) {
  if (!storage.owner_) return;
  const char *begin = storage.constData(), *end = begin + storage.size();
  const std::lock_guard<std::mutex> lock(roomsLock);
  std::erase_if(rooms, [](const Room &r) { return r.storage.expired(); });
  const auto it = std::find_if(rooms.begin(), rooms.end(), [&](const Room &r) { return sameStorage(r, storage.owner_); });
  if (it != rooms.end()) {
    *it = {storage.owner_, begin, end, false};
  } else {
    rooms.push_back({storage.owner_, begin, end, false});
  }
}

void MessageRoom::withdraw(const ByteBuffer &storage) {
  const std::lock_guard<std::mutex> lock(roomsLock);
  std::erase_if(rooms, [&](const Room &r) { return r.storage.expired() || sameStorage(r, storage.owner_); });
}

bool MessageRoom::offered(const ByteBuffer &contents) {
  const std::lock_guard<std::mutex> lock(roomsLock);
  const Room *r = find(contents.owner_, contents.constData(), contents.constData() + contents.size());
  return r != nullptr && !r->taken;
}

ByteBuffer MessageRoom::takeAround(const ByteBuffer &contents, qsizetype front, qsizetype back) {
  if (front < 0 || back < 0) return {};
  const char *begin = contents.constData(), *end = begin + contents.size();
  {
    const std::lock_guard<std::mutex> lock(roomsLock);
    Room *r = find(contents.owner_, begin, end);
    // With contents at bytes 100 to 900 of a 1000-byte room, a front of 100 and a back of 100 just
    // fit; 101 of either is refused and leaves the room on offer.
    if (r == nullptr || r->taken || begin - r->begin < front || r->end - end < back) return {};
    r->taken = true;
  }
  // The lock can be gone by now: the entry is marked taken, and contents keeps the storage alive.
  return contents.sharing(begin - front, front + contents.size() + back);
}

}  // namespace frambo
