#include "toolkit/channel/large_buffer.h"

#include <sys/mman.h>

namespace frambo {

QByteArray largeBuffer(qsizetype size, qsizetype alignedOffset) {
  constexpr quintptr kLine = 64;
  QByteArray out(size + qsizetype(kLine) - 1, Qt::Uninitialized);
  // The bytes start where the aligned offset falls on a line; the space
  // before them stays unused at the front of the allocation.
  QByteArray::DataPointer &d = out.data_ptr();
  const auto at = reinterpret_cast<quintptr>(d.data()) + quintptr(alignedOffset);
  d.setBegin(d.data() + ((kLine - at % kLine) % kLine));
  d.size = size;
  d.data()[size] = '\0';

  constexpr qsizetype kAdviseFrom = qsizetype{8} << 20;
  constexpr quintptr kHugePage = quintptr{2} << 20;
  if (size >= kAdviseFrom) {
    // Only the whole huge pages inside the buffer; the allocator's own
    // header page before it is already in use.
    const auto start = reinterpret_cast<quintptr>(d.data());
    const quintptr begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const quintptr end = (start + quintptr(size)) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);  // advice only
  }
  return out;
}

}  // namespace frambo
