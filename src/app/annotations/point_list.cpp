/*
 * Implements a list that is never changed in place but can often grow without copying. Lists share
 * a buffer and differ in how many slots they see, and the buffer's `used` count decides which of
 * them may take the next slot.
 */
#include "app/annotations/point_list.h"

#include <algorithm>

namespace frambo {

PointList::PointList(std::initializer_list<Offset> points)
    : PointList(std::span<const Offset>(points.begin(), points.size())) {}

PointList::PointList(std::span<const Offset> points) {
  if (points.empty()) return;
  buffer_ = std::make_shared<Buffer>(points.size());
  std::copy(points.begin(), points.end(), buffer_->data.get());
  buffer_->used = points.size();
  count_ = points.size();
}

PointList PointList::appended(Offset p) const {
  if (buffer_ && count_ < buffer_->capacity) {
    // If a list of 3 points is appended to twice, the first call moves `used` from 3 to 4; the
    // second expects 3, finds 4 and copies.
    std::size_t expected = count_;
    // Claim the next slot; this fails when another list already took it.
    if (buffer_->used.compare_exchange_strong(expected, count_ + 1)) {
      buffer_->data[count_] = p;
      return PointList(buffer_, count_ + 1);
    }
  }
  // Doubling keeps a stroke of n points at O(n) copies in total.
  auto grown = std::make_shared<Buffer>(std::max<std::size_t>(16, count_ * 2));
  std::copy(begin(), end(), grown->data.get());
  grown->data[count_] = p;
  grown->used = count_ + 1;
  return PointList(std::move(grown), count_ + 1);
}

// `used` is left alone, so appending to the shortened list copies rather than overwriting the
// point the longer list still sees.
PointList PointList::withoutLast() const {
  if (count_ == 0) return *this;
  if (count_ == 1) return PointList();
  return PointList(buffer_, count_ - 1);
}

PointList PointList::replaced(std::size_t index, Offset p) const {
  std::vector<Offset> points = toVector();
  // at() throws std::out_of_range on a bad index.
  points.at(index) = p;
  return PointList(points);
}

PointList PointList::shifted(Offset delta) const {
  std::vector<Offset> points = toVector();
  for (Offset &q : points) q += delta;
  return PointList(points);
}

bool PointList::operator==(const PointList &other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

}  // namespace frambo
