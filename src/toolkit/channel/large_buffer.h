#pragma once

#include "toolkit/channel/byte_buffer.h"
#include "toolkit/png/parallel_jobs.h"

#include <cstddef>
#include <functional>

namespace frambo {

// A buffer of `size` bytes, not cleared, for a screen frame and its likes,
// placed so that the byte at `alignedOffset` starts a 64-byte line: pixel
// rows handed out from inside a message must be aligned for QImage. A NUL
// follows the bytes, as in a QByteArray. From
// 8 MiB up it asks for huge pages and maps them on a few threads: a fresh
// 5K frame otherwise costs some 14,000 page faults on first touch, which
// take longer than the copy that fills it.
// With `mapping`, the pages are mapped on background threads instead and
// *mapping is done once its wait() returns: for a buffer wanted soon, not now.
class PagePrefault;

// How far a prefault goes. Mapped: the kernel maps the pages, contents kept,
// safe beside writers on other threads. Backed: each page is also rewritten
// once with its own bytes, for memory that nothing else touches meanwhile:
// a virtual machine's host may back a page the guest mapped but never wrote
// only at its first real write, which then costs as much as a fresh page
// (some 95 ms for a 5K frame here, seconds after the guest mapped it).
enum class Prefault { Mapped, Backed };

constexpr qsizetype kLargeBufferFrom = qsizetype{8} << 20;
ByteBuffer largeBuffer(qsizetype size, qsizetype alignedOffset = 0, PagePrefault *mapping = nullptr);
// The same with its pages left unmapped, for a caller that maps them
// (PagePrefault) once more urgent work is done.
ByteBuffer unmappedLargeBuffer(qsizetype size, qsizetype alignedOffset = 0);

// Maps a buffer for `size` bytes on background threads now, for a large
// buffer of up to that size (and no more than kReserveSlack smaller) that
// reservedOrLargeBuffer() is asked for soon: a channel message whose
// payload is known to come, say. A fresh buffer's first touch is costly;
// reserving lets it overlap other work. What no one took goes with
// dropReservedLargeBuffers().
constexpr qsizetype kReserveSlack = qsizetype{1} << 20;
void reserveLargeBuffer(qsizetype size);
void dropReservedLargeBuffers();
// Bytes of the reserved buffers no one has taken yet.
qsizetype reservedLargeBufferBytes();
// largeBuffer(size, alignedOffset) in a reserved buffer when one fits.
ByteBuffer reservedOrLargeBuffer(qsizetype size, qsizetype alignedOffset = 0);

// Maps the pages of a range ahead of its first use, leaving its contents
// as they are; large ranges are split over a few of the kept threads. On a virtual
// machine each page fault costs microseconds, and the kernel maps pages
// much faster in one call than fault by fault. Advice only: a kernel
// without it leaves the pages to fault as usual.
void prefaultPages(void *data, size_t size, Prefault how = Prefault::Mapped);

// The same on background threads, so that the mapping overlaps other work;
// done once wait() or the destructor returns.
class PagePrefault {
 public:
  PagePrefault() = default;
  PagePrefault(void *data, size_t size, Prefault how = Prefault::Mapped);
  void wait() { run_.wait(); }
  bool done() const { return run_.done(); }

 private:
  png::ParallelRun run_;
};

// Calls piece(offset, length) over [0, bytes): once on this thread for a
// small range, in pieces of a few MB shared out over a few of the kept
// threads for a large one, as a pass bound by memory bandwidth wants (one
// thread does not reach it). Offsets and lengths are multiples of 64 but
// for the last piece.
void forLargeRange(size_t bytes, const std::function<void(size_t offset, size_t length)> &piece);

// memcpy over forLargeRange().
void copyLarge(void *to, const void *from, size_t size);

}  // namespace frambo
