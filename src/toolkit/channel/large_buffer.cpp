#include "toolkit/channel/large_buffer.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace frambo {
namespace {

constexpr size_t kSplitFrom = size_t{8} << 20;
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
  if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);  // advice only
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

QByteArray largeBuffer(qsizetype size, qsizetype alignedOffset, PagePrefault *mapping) {
  constexpr quintptr kLine = 64;
  QByteArray out(size + qsizetype(kLine) - 1, Qt::Uninitialized);
  // The bytes start where the aligned offset falls on a line; the space
  // before them stays unused at the front of the allocation.
  QByteArray::DataPointer &d = out.data_ptr();
  const auto at = reinterpret_cast<quintptr>(d.data()) + quintptr(alignedOffset);
  d.setBegin(d.data() + ((kLine - at % kLine) % kLine));
  d.size = size;
  d.data()[size] = '\0';

  constexpr quintptr kHugePage = quintptr{2} << 20;
  if (size_t(size) >= kSplitFrom) {
    // Only the whole huge pages inside the buffer; the allocator's own
    // header page before it is already in use.
    const auto start = reinterpret_cast<quintptr>(d.data());
    const quintptr begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const quintptr end = (start + quintptr(size)) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);  // advice only
    if (mapping != nullptr) {
      *mapping = PagePrefault(d.data(), size_t(size));
    } else {
      prefaultPages(d.data(), size_t(size));
    }
  }
  return out;
}

}  // namespace frambo
