#pragma once

#include "toolkit/core/geometry.h"

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace frambo {

// An immutable list of points whose successive extensions share storage.
// A highlighter stroke grows by one point per pointer move; copying the whole
// list each time would make a long stroke quadratic. Appending to the newest
// list of a buffer writes one slot past its end and shares everything else;
// appending to an older list (whose next slot is taken) copies.
//
// The slots a list can see are written once, before that list exists, and
// never again, so lists may be read from any thread while the owner of the
// newest one extends it.
class PointList {
 public:
  PointList() = default;
  PointList(std::initializer_list<Offset> points);
  explicit PointList(std::span<const Offset> points);
  explicit PointList(const std::vector<Offset> &points) : PointList(std::span<const Offset>(points)) {}

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const Offset &operator[](std::size_t i) const { return buffer_->data[i]; }
  const Offset &front() const { return buffer_->data[0]; }
  const Offset &back() const { return buffer_->data[count_ - 1]; }
  std::span<const Offset> span() const { return {count_ ? buffer_->data.get() : nullptr, count_}; }
  const Offset *begin() const { return span().data(); }
  const Offset *end() const { return span().data() + count_; }
  std::vector<Offset> toVector() const { return {begin(), end()}; }

  PointList appended(Offset p) const;
  PointList withoutLast() const;
  PointList replaced(std::size_t index, Offset p) const;
  PointList shifted(Offset delta) const;

  // Element by element, not by storage.
  bool operator==(const PointList &other) const;

  // Whether the two lists share their storage (for tests of the sharing).
  bool sharesStorageWith(const PointList &other) const { return buffer_ && buffer_ == other.buffer_; }

 private:
  struct Buffer {
    explicit Buffer(std::size_t cap) : data(new Offset[cap]), capacity(cap) {}
    std::unique_ptr<Offset[]> data;
    std::size_t capacity;
    // Slots in use by the newest list; a list may append in place only
    // when it is that newest list.
    std::atomic<std::size_t> used{0};
  };

  PointList(std::shared_ptr<Buffer> buffer, std::size_t count) : buffer_(std::move(buffer)), count_(count) {}

  std::shared_ptr<Buffer> buffer_;
  std::size_t count_ = 0;
};

}  // namespace frambo
