#pragma once

#include <QByteArray>
#include <functional>
#include <memory>

namespace frambo {

// Immutable bytes whose storage is shared by every copy and slice, and
// freed by the storage's own release once the last of them goes: a Qt
// array, a large aligned block, a grab's shared-memory segment. Qt code
// sees the bytes through view(), raw data (QByteArray::fromRawData) where
// they are a share of storage Qt does not own, so nothing here depends on
// how Qt lays out or frees its own arrays.
//
// Copies may go to other threads; the last one to go runs the release there.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  // Shares the array's storage, as a copy of it would: raw data
  // (QByteArray::fromRawData) stays the caller's to keep alive.
  ByteBuffer(QByteArray bytes) : view_(std::move(bytes)) {}
  // `size` bytes at `data`, valid until `release` runs: once, when the last
  // buffer that shares them goes. If the buffer cannot be made, `release`
  // runs at once and the exception propagates.
  static ByteBuffer adopt(const char *data, qsizetype size, std::function<void()> release);

  const char *constData() const { return view_.constData(); }
  qsizetype size() const { return view_.size(); }
  bool isEmpty() const { return view_.isEmpty(); }
  bool isNull() const { return view_.isNull(); }
  char at(qsizetype i) const { return view_.at(i); }

  // The bytes, writable in place: no copy on write. Only for the one who
  // fills the storage before handing it out, or who writes bytes that no
  // other holder reads (a message built around a payload it shares).
  char *writable() const { return const_cast<char *>(view_.constData()); }

  // The bytes as a QByteArray, valid while this buffer (or another share of
  // its storage) lives: copy the buffer, not the view, to keep them.
  const QByteArray &view() const { return view_; }
  // A QByteArray that keeps the bytes by itself, for Qt code that holds on
  // to them: the array this buffer wraps, or else a copy.
  QByteArray toByteArray() const;

  // A copy of up to `n` bytes from `pos`, as QByteArray::mid() gives them.
  QByteArray mid(qsizetype pos, qsizetype n = -1) const;

  // `n` bytes at `offset`, sharing this storage.
  ByteBuffer sliced(qsizetype offset, qsizetype n) const;

  // Whether anything else holds this storage: another buffer (or the Qt
  // array it wraps). A false answer also orders this thread after the
  // other holders' last reads, so the storage may be written again.
  bool isShared() const;

  friend bool operator==(const ByteBuffer &a, const ByteBuffer &b) { return a.view_ == b.view_; }
  friend bool operator==(const ByteBuffer &a, const QByteArray &b) { return a.view_ == b; }

 private:
  friend class MessageRoom;
  // A share of this storage at [data, data + n), which the caller knows
  // lies inside it.
  ByteBuffer sharing(const char *data, qsizetype n) const;

  // Runs the release with the last owner; null while the bytes are a whole
  // Qt array, whose own count keeps them.
  std::shared_ptr<const void> owner_;
  QByteArray view_;
};

}  // namespace frambo
