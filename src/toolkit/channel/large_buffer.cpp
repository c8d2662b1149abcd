#include "toolkit/channel/large_buffer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace frambo {
namespace {

constexpr size_t kSplitFrom = size_t(kLargeBufferFrom);
constexpr size_t kMaxThreads = 4;

struct Span {
  char *data;
  size_t size;
};

// Up to kMaxThreads pieces of at least kSplitFrom / 2 bytes each, cut at
// `unit` boundaries.
std::vector<Span> pieces(char *data, size_t size, size_t unit) {
  size_t n = size < kSplitFrom ? 1 : std::min(kMaxThreads, size / (kSplitFrom / 2));
  size_t chunk = (size / n + unit - 1) / unit * unit;
  std::vector<Span> out;
  for (size_t at = 0; at < size; at += chunk) out.push_back({data + at, std::min(chunk, size - at)});
  return out;
}

void populate(Span s) {
  // Whole pages only: the partial pages at either end may hold live data
  // of neighbours, and populating them is harmless but pointless.
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(s.data) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(s.data) + s.size) & ~(page - 1);
  // A huge page per call: each call holds the address space's lock, and
  // the UI thread's own mappings (a thread's stack, a large image) would
  // wait for a whole buffer's worth otherwise.
  constexpr uintptr_t kStep = uintptr_t{2} << 20;
  for (uintptr_t at = begin; at < end; at += kStep)
    madvise(reinterpret_cast<void *>(at), std::min(kStep, end - at), MADV_POPULATE_WRITE);  // advice only
}

}  // namespace

PagePrefault::PagePrefault(void *data, size_t size) {
  if (data == nullptr || size == 0) return;
  for (const Span &s : pieces(static_cast<char *>(data), size, size_t{2} << 20)) threads_.emplace_back(populate, s);
}

PagePrefault &PagePrefault::operator=(PagePrefault &&other) noexcept {
  wait();
  threads_ = std::move(other.threads_);
  return *this;
}

void PagePrefault::wait() {
  for (std::thread &t : threads_) t.join();
  threads_.clear();
}

void prefaultPages(void *data, size_t size) {
  if (data == nullptr || size == 0) return;
  std::vector<Span> parts = pieces(static_cast<char *>(data), size, size_t{2} << 20);
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < parts.size(); ++i) helpers.emplace_back(populate, parts[i]);
  populate(parts[0]);
  for (std::thread &t : helpers) t.join();
}

void copyLarge(void *to, const void *from, size_t size) {
  if (size == 0) return;
  if (size < kSplitFrom) {
    std::memcpy(to, from, size);
    return;
  }
  std::vector<Span> parts = pieces(static_cast<char *>(to), size, 64);
  const char *src = static_cast<const char *>(from);
  const auto copy = [src, to](Span s) { std::memcpy(s.data, src + (s.data - static_cast<char *>(to)), s.size); };
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < parts.size(); ++i) helpers.emplace_back(copy, parts[i]);
  copy(parts[0]);
  for (std::thread &t : helpers) t.join();
}

namespace {

// A buffer mapped ahead by reserveLargeBuffer(), waiting for its taker.
struct Reserved {
  QByteArray bytes;
  PagePrefault mapping;
};

std::mutex reservedLock;
std::vector<Reserved> reserved;

constexpr quintptr kLine = 64;

// `out` holds `size` bytes from where `alignedOffset` falls on a line; the
// space before them stays unused at the front of the allocation.
void placeAligned(QByteArray &out, qsizetype size, qsizetype alignedOffset) {
  QByteArray::DataPointer &d = out.data_ptr();
  const auto at = reinterpret_cast<quintptr>(d.data()) + quintptr(alignedOffset);
  d.setBegin(d.data() + ((kLine - at % kLine) % kLine));
  d.size = size;
  d.data()[size] = '\0';
}

// The whole huge pages inside [data, data + size) are asked for as such;
// the allocator's own header page before them is already in use.
void adviseHugePages(char *data, size_t size) {
  constexpr quintptr kHugePage = quintptr{2} << 20;
  const auto start = reinterpret_cast<quintptr>(data);
  const quintptr begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const quintptr end = (start + quintptr(size)) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);  // advice only
}

// A reserved buffer that holds `size` bytes at any alignment without
// wasting more than kReserveSlack; none when there is no such buffer.
std::optional<Reserved> takeReserved(qsizetype size) {
  const std::lock_guard<std::mutex> lock(reservedLock);
  for (auto it = reserved.begin(); it != reserved.end(); ++it) {
    const qsizetype room = it->bytes.size() - qsizetype(kLine);
    if (room >= size && room - size <= kReserveSlack) {
      Reserved taken = std::move(*it);
      reserved.erase(it);
      return taken;
    }
  }
  return std::nullopt;
}

}  // namespace

void reserveLargeBuffer(qsizetype size) {
  if (size_t(size) < kSplitFrom) return;
  {
    // One of a size is enough: a second overlay of one capture asks again.
    const std::lock_guard<std::mutex> lock(reservedLock);
    for (const Reserved &r : reserved)
      if (r.bytes.size() == size + qsizetype(kLine)) return;
  }
  Reserved r;
  r.bytes = QByteArray(size + qsizetype(kLine), Qt::Uninitialized);
  adviseHugePages(r.bytes.data(), size_t(r.bytes.size()));
  r.mapping = PagePrefault(r.bytes.data(), size_t(r.bytes.size()));
  const std::lock_guard<std::mutex> lock(reservedLock);
  reserved.push_back(std::move(r));
}

void dropReservedLargeBuffers() {
  std::vector<Reserved> dropped;
  {
    const std::lock_guard<std::mutex> lock(reservedLock);
    dropped.swap(reserved);
  }
  // Their mappings are waited for outside the lock.
}

qsizetype reservedLargeBufferBytes() {
  const std::lock_guard<std::mutex> lock(reservedLock);
  qsizetype total = 0;
  for (const Reserved &r : reserved) total += r.bytes.size();
  return total;
}

QByteArray reservedOrLargeBuffer(qsizetype size, qsizetype alignedOffset) {
  std::optional<Reserved> r = takeReserved(size);
  if (!r) return largeBuffer(size, alignedOffset);
  r->mapping.wait();
  QByteArray out = std::move(r->bytes);
  placeAligned(out, size, alignedOffset);
  return out;
}

QByteArray largeBuffer(qsizetype size, qsizetype alignedOffset, PagePrefault *mapping) {
  QByteArray out(size + qsizetype(kLine) - 1, Qt::Uninitialized);
  placeAligned(out, size, alignedOffset);
  if (size_t(size) >= kSplitFrom) {
    char *data = out.data_ptr().data();
    adviseHugePages(data, size_t(size));
    if (mapping != nullptr) {
      *mapping = PagePrefault(data, size_t(size));
    } else {
      prefaultPages(data, size_t(size));
    }
  }
  return out;
}

}  // namespace frambo
