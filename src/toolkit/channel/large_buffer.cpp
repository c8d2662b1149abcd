#include "toolkit/channel/large_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace frambo {
namespace {

constexpr size_t kSplitFrom = size_t(kLargeBufferFrom);
constexpr int kMaxThreads = 4;
constexpr size_t kHugePage = size_t{2} << 20;

struct Span {
  char *data;
  size_t size;
};

int threadsFor(size_t size) { return size < kSplitFrom ? 1 : kMaxThreads; }

void populate(Span s, Prefault how) {
  // Whole pages only: the partial pages at either end may hold live data
  // of neighbours, and populating them is harmless but pointless.
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(s.data) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(s.data) + s.size) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);  // advice only
  if (how == Prefault::Backed) {
    for (uintptr_t at = begin; at < end; at += page) {
      auto *byte = reinterpret_cast<volatile char *>(at);
      *byte = *byte;
    }
  }
}

// The range's pieces for a few threads to share out, a huge page each and
// cut at huge-page boundaries so that no two share one. Each call holds
// the address space's lock, which the UI thread's own mappings (a large
// image) would wait for a whole buffer's worth otherwise; and between two
// pieces a thread can turn to a newer batch.
std::vector<Span> mappingPieces(void *data, size_t size) {
  std::vector<Span> out;
  const auto start = reinterpret_cast<uintptr_t>(data), end = start + size;
  for (uintptr_t at = start; at < end;) {
    const uintptr_t next = std::min<uintptr_t>((at / kHugePage + 1) * kHugePage, end);
    out.push_back({reinterpret_cast<char *>(at), size_t(next - at)});
    at = next;
  }
  return out;
}

}  // namespace

PagePrefault::PagePrefault(void *data, size_t size, Prefault how) {
  if (data == nullptr || size == 0) return;
  std::vector<Span> parts = mappingPieces(data, size);
  const int count = int(parts.size());
  run_ = png::ParallelRun(count, threadsFor(size), [parts = std::move(parts), how](int i) { populate(parts[size_t(i)], how); });
}

void prefaultPages(void *data, size_t size, Prefault how) {
  if (data == nullptr || size == 0) return;
  const std::vector<Span> parts = mappingPieces(data, size);
  png::runParallel(int(parts.size()), threadsFor(size), [&](int i) { populate(parts[size_t(i)], how); });
}

void forLargeRange(size_t bytes, const std::function<void(size_t, size_t)> &piece) {
  if (bytes == 0) return;
  if (bytes < kSplitFrom) {
    piece(0, bytes);
    return;
  }
  constexpr size_t kPiece = size_t{4} << 20;
  png::runParallel(int((bytes + kPiece - 1) / kPiece), kMaxThreads, [&](int i) {
    const size_t at = size_t(i) * kPiece;
    piece(at, std::min(kPiece, bytes - at));
  });
}

void copyLarge(void *to, const void *from, size_t size) {
  forLargeRange(size, [&](size_t at, size_t n) {
    std::memcpy(static_cast<char *>(to) + at, static_cast<const char *>(from) + at, n);
  });
}

namespace {

constexpr quintptr kLine = 64;

// `capacity` bytes of the heap, as a Qt array would take them, freed when
// the last share goes.
ByteBuffer heapBlock(qsizetype capacity) {
  char *block = static_cast<char *>(std::malloc(size_t(capacity)));
  if (block == nullptr) throw std::bad_alloc();
  return ByteBuffer::adopt(block, capacity, [block] { std::free(block); });
}

// `size` bytes of `block` from where `alignedOffset` falls on a line, and
// a NUL after them; the space before them stays unused at its front.
ByteBuffer placeAligned(const ByteBuffer &block, qsizetype size, qsizetype alignedOffset) {
  const auto at = reinterpret_cast<quintptr>(block.constData()) + quintptr(alignedOffset);
  const auto front = qsizetype((kLine - at % kLine) % kLine);
  Q_ASSERT(front + size < block.size());
  block.writable()[front + size] = '\0';
  return block.sliced(front, size);
}

// A buffer mapped ahead by reserveLargeBuffer(), waiting for its taker.
struct Reserved {
  ByteBuffer bytes;
  PagePrefault mapping;
};

std::mutex reservedLock;
std::vector<Reserved> reserved;

// The whole huge pages inside [data, data + size) are asked for as such;
// the allocator's own header page before them is already in use.
void adviseHugePages(char *data, size_t size) {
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
  r.bytes = heapBlock(size + qsizetype(kLine));
  adviseHugePages(r.bytes.writable(), size_t(r.bytes.size()));
  // No one writes it before it is taken, and its taker waits for this.
  r.mapping = PagePrefault(r.bytes.writable(), size_t(r.bytes.size()), Prefault::Backed);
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

ByteBuffer reservedOrLargeBuffer(qsizetype size, qsizetype alignedOffset) {
  std::optional<Reserved> r = takeReserved(size);
  if (!r) return largeBuffer(size, alignedOffset);
  r->mapping.wait();
  return placeAligned(r->bytes, size, alignedOffset);
}

ByteBuffer unmappedLargeBuffer(qsizetype size, qsizetype alignedOffset) {
  ByteBuffer out = placeAligned(heapBlock(size + qsizetype(kLine)), size, alignedOffset);
  if (size_t(size) >= kSplitFrom) adviseHugePages(out.writable(), size_t(size));
  return out;
}

ByteBuffer largeBuffer(qsizetype size, qsizetype alignedOffset, PagePrefault *mapping) {
  ByteBuffer out = unmappedLargeBuffer(size, alignedOffset);
  if (size_t(size) >= kSplitFrom) {
    char *data = out.writable();
    if (mapping != nullptr) {
      *mapping = PagePrefault(data, size_t(size));
    } else {
      prefaultPages(data, size_t(size));
    }
  }
  return out;
}

}  // namespace frambo
