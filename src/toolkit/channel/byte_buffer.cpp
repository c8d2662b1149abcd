#include "toolkit/channel/byte_buffer.h"

#include "toolkit/channel/large_buffer.h"

#include <algorithm>
#include <atomic>

namespace frambo {

ByteBuffer ByteBuffer::adopt(const char *data, qsizetype size, std::function<void()> release) {
  ByteBuffer out;
  // Should the count's own allocation fail, shared_ptr runs the release.
  out.owner_ = std::shared_ptr<const void>(data, [release = std::move(release)](const void *) { release(); });
  out.view_ = QByteArray::fromRawData(data, size);
  return out;
}

QByteArray ByteBuffer::toByteArray() const {
  if (!owner_) return view_;
  if (size() < kLargeBufferFrom) return QByteArray(view_.constData(), view_.size());
  // A fresh large array faults on every page it is first written to, which
  // costs more than the copy itself: its pages are mapped in one go first.
  QByteArray out(size(), Qt::Uninitialized);
  prefaultPages(out.data(), size_t(size()));
  copyLarge(out.data(), constData(), size_t(size()));
  return out;
}

QByteArray ByteBuffer::mid(qsizetype pos, qsizetype n) const {
  pos = std::clamp<qsizetype>(pos, 0, size());
  n = n < 0 ? size() - pos : std::min(n, size() - pos);
  return QByteArray(constData() + pos, n);
}

ByteBuffer ByteBuffer::sliced(qsizetype offset, qsizetype n) const {
  Q_ASSERT(offset >= 0 && n >= 0 && offset <= size() - n);
  if (offset == 0 && n == size()) return *this;
  return sharing(constData() + offset, n);
}

ByteBuffer ByteBuffer::sharing(const char *data, qsizetype n) const {
  ByteBuffer out;
  // A Qt array is kept by a copy of it, which shares its storage and is
  // never written through.
  out.owner_ = owner_ ? owner_ : std::make_shared<const QByteArray>(view_);
  out.view_ = QByteArray::fromRawData(data, n);
  return out;
}

bool ByteBuffer::isShared() const {
  if (!owner_) return !view_.isNull() && !view_.isDetached();
  if (owner_.use_count() > 1) return true;
  // The count is read relaxed; each holder's drop was a release, which
  // this fence pairs with before the caller writes the bytes again.
  std::atomic_thread_fence(std::memory_order_acquire);
  return false;
}

}  // namespace frambo
