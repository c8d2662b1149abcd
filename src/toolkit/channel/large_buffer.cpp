#include "toolkit/channel/large_buffer.h"

#include <sys/mman.h>

namespace frambo {

QByteArray largeBuffer(qsizetype size) {
  QByteArray out(size, Qt::Uninitialized);
  constexpr qsizetype kAdviseFrom = qsizetype{8} << 20;
  constexpr quintptr kHugePage = quintptr{2} << 20;
  if (size >= kAdviseFrom) {
    // Only the whole huge pages inside the buffer; the allocator's own
    // header page before it is already in use.
    const auto start = reinterpret_cast<quintptr>(out.data());
    const quintptr begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const quintptr end = (start + quintptr(size)) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);  // advice only
  }
  return out;
}

}  // namespace frambo
