#include "toolkit/channel/message_room.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace frambo {
namespace {

struct Room {
  const QArrayData *header;
  bool taken;
};

// A handful at most: one per grabber.
std::mutex roomsLock;
std::vector<Room> rooms;

Room *find(const QArrayData *header) {
  const auto it = std::find_if(rooms.begin(), rooms.end(), [header](const Room &r) { return r.header == header; });
  return it == rooms.end() ? nullptr : &*it;
}

}  // namespace

void MessageRoom::offer(const QArrayData *header) {
  if (header == nullptr) return;
  const std::lock_guard<std::mutex> lock(roomsLock);
  if (Room *r = find(header)) {
    r->taken = false;
  } else {
    rooms.push_back({header, false});
  }
}

void MessageRoom::withdraw(const QArrayData *header) {
  const std::lock_guard<std::mutex> lock(roomsLock);
  std::erase_if(rooms, [header](const Room &r) { return r.header == header; });
}

bool MessageRoom::offered(const QByteArray &contents) {
  const QArrayData *header = const_cast<QByteArray &>(contents).data_ptr().d_ptr();
  const std::lock_guard<std::mutex> lock(roomsLock);
  const Room *r = find(header);
  return r != nullptr && !r->taken;
}

QByteArray MessageRoom::takeAround(const QByteArray &contents, qsizetype front, qsizetype back) {
  // A copy of the pointer takes a reference; `contents` is not changed.
  QByteArray::DataPointer d = const_cast<QByteArray &>(contents).data_ptr();
  // The last byte stays free for the terminating NUL that byte arrays keep.
  if (d.d_ptr() == nullptr || front < 0 || back < 0 || d.freeSpaceAtBegin() < front || d.freeSpaceAtEnd() < back + 1)
    return {};
  {
    const std::lock_guard<std::mutex> lock(roomsLock);
    Room *r = find(d.d_ptr());
    if (r == nullptr || r->taken) return {};
    r->taken = true;
  }
  const qsizetype size = front + d.size + back;
  d.setBegin(d.data() - front);
  d.size = size;
  d.data()[size] = '\0';
  return QByteArray(std::move(d));
}

}  // namespace frambo
