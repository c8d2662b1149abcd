#include "toolkit/channel/channel_codec.h"

#include "toolkit/channel/large_buffer.h"
#include "toolkit/channel/message_room.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace frambo {

ChannelCodecError::ChannelCodecError(QString message_)
    : message(std::move(message_)), what_(QByteArrayLiteral("Channel codec error: ") + message.toUtf8()) {}

namespace {

enum Tag : quint8 {
  TagNull = 0,
  TagFalse = 1,
  TagTrue = 2,
  TagInt = 3,
  TagDouble = 4,
  TagString = 5,
  TagBytes = 6,
  TagList = 7,
  TagMap = 8,
};

enum ReplyKind : quint8 { ReplySuccess = 0, ReplyError = 1 };

[[noreturn]] void fail(const QString &message) { throw ChannelCodecError(message); }

// Large payloads are copied on several threads: one thread does not reach
// the memory bandwidth.
void copyBytes(char *dst, const char *src, qsizetype n) { copyLarge(dst, src, size_t(n)); }

// Measures a message without writing it, and finds where its largest byte
// buffer starts.
struct SizeSink {
  qsizetype size = 0;
  const ByteBuffer *largest = nullptr;
  qsizetype largestAt = 0;
  void put(char) { ++size; }
  void put(const char *, qsizetype n) { size += n; }
  void payload(const ByteBuffer &bytes) {
    if (bytes.size() > (largest ? largest->size() : 0)) largest = &bytes, largestAt = size;
  }
};

// Writes into a buffer that SizeSink measured.
struct BufferSink {
  char *at;
  void put(char c) { *at++ = c; }
  void put(const char *s, qsizetype n) {
    // A payload already in place: the message was built around it.
    if (s != at) copyBytes(at, s, n);
    at += n;
  }
  void payload(const ByteBuffer &) {}
};

template <typename Sink>
class Writer {
 public:
  Sink out;

  void byte(quint8 b) { out.put(static_cast<char>(b)); }

  void varint(quint64 v) {
    char buf[10];
    int n = 0;
    do {
      quint8 b = v & 0x7f;
      v >>= 7;
      if (v) b |= 0x80;
      buf[n++] = static_cast<char>(b);
    } while (v);
    out.put(buf, n);
  }

  void utf8(const QString &s) {
    const QByteArray bytes = s.toUtf8();
    varint(static_cast<quint64>(bytes.size()));
    out.put(bytes.constData(), bytes.size());
  }

  void value(const ChannelValue &v, int depth) {
    switch (v.type()) {
      case ChannelValue::Type::Null:
        byte(TagNull);
        return;
      case ChannelValue::Type::Bool:
        byte(*v.asBool() ? TagTrue : TagFalse);
        return;
      case ChannelValue::Type::Int: {
        byte(TagInt);
        const qint64 i = *v.asInt();
        // Zigzag, so that small negative numbers stay short.
        varint((static_cast<quint64>(i) << 1) ^ static_cast<quint64>(i >> 63));
        return;
      }
      case ChannelValue::Type::Double: {
        byte(TagDouble);
        const double d = *v.asDouble();
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        char buf[8];
        for (int k = 0; k < 8; ++k) buf[k] = static_cast<char>(bits >> (8 * k));
        out.put(buf, 8);
        return;
      }
      case ChannelValue::Type::String:
        byte(TagString);
        utf8(*v.asString());
        return;
      case ChannelValue::Type::Bytes: {
        byte(TagBytes);
        const ByteBuffer *b = v.asBuffer();
        varint(static_cast<quint64>(b->size()));
        out.payload(*b);
        out.put(b->constData(), b->size());
        return;
      }
      case ChannelValue::Type::List: {
        enter(depth);
        byte(TagList);
        const ChannelValue::List &list = *v.asList();
        varint(static_cast<quint64>(list.size()));
        for (const ChannelValue &item : list) value(item, depth + 1);
        return;
      }
      case ChannelValue::Type::Map: {
        enter(depth);
        byte(TagMap);
        const ChannelValue::Map &map = *v.asMap();
        varint(static_cast<quint64>(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
          utf8(it.key());
          value(it.value(), depth + 1);
        }
        return;
      }
    }
  }

 private:
  // The encoder refuses what the decoder would refuse, so the failure shows
  // at the sender rather than as a garbled reply.
  static void enter(int depth) {
    if (depth >= ChannelCodec::kMaxDepth)
      fail(QStringLiteral("value nested deeper than %1 lists and maps").arg(ChannelCodec::kMaxDepth));
  }
};

// Runs `write` over a writer twice: once to measure, once into a buffer of
// that size, so a message takes one allocation and each payload one copy.
// The largest byte buffer lands aligned, so the image the receiver wraps
// around a shared frame has aligned rows. A large one whose storage offers
// message room stays where it is, and the message is built around it.
template <typename F>
ByteBuffer encodeWith(F write) {
  Writer<SizeSink> measure;
  write(measure);
  const SizeSink &m = measure.out;
  ByteBuffer out;
  if (m.largest != nullptr && m.largest->size() >= kLargeBufferFrom)
    out = MessageRoom::takeAround(*m.largest, m.largestAt, m.size - m.largestAt - m.largest->size());
  if (out.isNull()) out = reservedOrLargeBuffer(m.size, m.largestAt);
  // Around a shared payload only the message's own bytes are written.
  Writer<BufferSink> fill{BufferSink{out.writable()}};
  write(fill);
  Q_ASSERT(fill.out.at == out.constData() + out.size());
  return out;
}

// Validates strict UTF-8: no overlong forms, no surrogates, nothing past
// U+10FFFF, no cut-off sequences. Returns the offset of the first bad byte,
// or -1.
qsizetype firstInvalidUtf8(const unsigned char *s, qsizetype n) {
  qsizetype i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    quint32 min, cp;
    if ((c & 0xe0) == 0xc0) {
      extra = 1, min = 0x80, cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      extra = 2, min = 0x800, cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      extra = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return i;
    }
    if (n - i <= extra) return i;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char cc = s[i + k];
      if ((cc & 0xc0) != 0x80) return i;
      cp = (cp << 6) | (cc & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return i;
    i += extra + 1;
  }
  return -1;
}

// Byte buffers at least this large are handed out as a share of the
// message instead of a copy; smaller ones are copied, so that they do not
// keep a large message alive.
constexpr qsizetype kShareAtLeast = qsizetype{64} << 10;

class Reader {
 public:
  explicit Reader(QByteArrayView bytes)
      : data_(reinterpret_cast<const unsigned char *>(bytes.data())), size_(bytes.size()) {}
  // Large byte buffers share `owner`'s storage.
  explicit Reader(const ByteBuffer &owner) : Reader(QByteArrayView(owner.view())) { owner_ = &owner; }

  qsizetype remaining() const { return size_ - pos_; }
  bool atEnd() const { return pos_ == size_; }

  void expectEnd(const char *what) const {
    if (!atEnd())
      fail(QStringLiteral("%1 trailing bytes after the %2 at offset %3")
               .arg(remaining())
               .arg(QLatin1String(what))
               .arg(pos_));
  }

  quint8 byte(const char *what) {
    if (atEnd()) fail(QStringLiteral("truncated: %1 expected at offset %2").arg(QLatin1String(what)).arg(pos_));
    return data_[pos_++];
  }

  quint64 varint(const char *what) {
    const qsizetype start = pos_;
    quint64 v = 0;
    for (int shift = 0;; shift += 7) {
      if (atEnd())
        fail(QStringLiteral("truncated: %1 at offset %2 runs past the end").arg(QLatin1String(what)).arg(start));
      const quint8 b = data_[pos_++];
      // The tenth byte holds only the top bit of 64.
      if (shift == 63 && b > 1)
        fail(QStringLiteral("%1 at offset %2 overflows 64 bits").arg(QLatin1String(what)).arg(start));
      v |= static_cast<quint64>(b & 0x7f) << shift;
      if (!(b & 0x80)) {
        if (b == 0 && shift > 0)
          fail(QStringLiteral("%1 at offset %2 is not minimally encoded").arg(QLatin1String(what)).arg(start));
        return v;
      }
    }
  }

  // A length or count that the remaining bytes can hold, each element
  // taking at least `minElementSize` bytes.
  qsizetype length(const char *what, qsizetype minElementSize) {
    const qsizetype start = pos_;
    const quint64 n = varint(what);
    if (n > static_cast<quint64>(remaining() / minElementSize))
      fail(QStringLiteral("%1 %2 at offset %3 exceeds the %4 bytes left")
               .arg(QLatin1String(what))
               .arg(n)
               .arg(start)
               .arg(remaining()));
    return static_cast<qsizetype>(n);
  }

  QString utf8(const char *what) {
    const qsizetype n = length(what, 1);
    const qsizetype bad = firstInvalidUtf8(data_ + pos_, n);
    if (bad >= 0) fail(QStringLiteral("invalid UTF-8 at offset %1").arg(pos_ + bad));
    // QString::fromUtf8 would drop a leading byte-order mark: keep it, the
    // text must arrive as it was sent.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString s = decoder(QByteArrayView(data_ + pos_, n));
    pos_ += n;
    return s;
  }

  ChannelValue value(int depth) {
    const qsizetype at = pos_;
    const quint8 tag = byte("a value tag");
    switch (tag) {
      case TagNull:
        return {};
      case TagFalse:
        return false;
      case TagTrue:
        return true;
      case TagInt: {
        const quint64 z = varint("an integer");
        return static_cast<qint64>((z >> 1) ^ (~(z & 1) + 1));
      }
      case TagDouble: {
        if (remaining() < 8)
          fail(QStringLiteral("truncated: a double at offset %1 needs 8 bytes, %2 left").arg(at).arg(remaining()));
        quint64 bits = 0;
        for (int k = 0; k < 8; ++k) bits |= static_cast<quint64>(data_[pos_ + k]) << (8 * k);
        pos_ += 8;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
      }
      case TagString:
        return utf8("string length");
      case TagBytes: {
        const qsizetype n = length("byte buffer length", 1);
        ByteBuffer b = owner_ != nullptr && n >= kShareAtLeast
                           ? owner_->sliced(pos_, n)
                           : ByteBuffer(QByteArray(reinterpret_cast<const char *>(data_ + pos_), n));
        pos_ += n;
        return b;
      }
      case TagList: {
        enter(depth, at);
        // Every element takes at least its tag byte.
        const qsizetype n = length("list count", 1);
        ChannelValue::List list;
        // Reserve only a little up front: the count is not trusted yet.
        list.reserve(std::min<qsizetype>(n, 1024));
        for (qsizetype k = 0; k < n; ++k) list.append(value(depth + 1));
        return list;
      }
      case TagMap: {
        enter(depth, at);
        // Every entry takes at least a key length and a value tag.
        const qsizetype n = length("map count", 2);
        ChannelValue::Map map;
        for (qsizetype k = 0; k < n; ++k) {
          const qsizetype keyAt = pos_;
          QString key = utf8("map key length");
          if (map.contains(key)) fail(QStringLiteral("duplicate map key at offset %1").arg(keyAt));
          map.insert(std::move(key), value(depth + 1));
        }
        return map;
      }
      default:
        fail(QStringLiteral("unknown value tag 0x%1 at offset %2").arg(tag, 2, 16, QLatin1Char('0')).arg(at));
    }
  }

  QString stringValue(const char *what) {
    const qsizetype at = pos_;
    if (byte(what) != TagString) fail(QStringLiteral("%1 at offset %2 is not a string").arg(QLatin1String(what)).arg(at));
    return utf8("string length");
  }

 private:
  static void enter(int depth, qsizetype at) {
    if (depth >= ChannelCodec::kMaxDepth)
      fail(QStringLiteral("lists and maps nested deeper than %1 at offset %2").arg(ChannelCodec::kMaxDepth).arg(at));
  }

  const unsigned char *data_;
  qsizetype size_;
  qsizetype pos_ = 0;
  const ByteBuffer *owner_ = nullptr;
};

}  // namespace

ByteBuffer ChannelCodec::encode(const ChannelValue &value) {
  return encodeWith([&](auto &w) { w.value(value, 0); });
}

namespace {

template <typename Bytes>
ChannelValue decodeValue(const Bytes &bytes) {
  Reader r(bytes);
  ChannelValue v = r.value(0);
  r.expectEnd("value");
  return v;
}

template <typename Bytes>
MethodCall decodeCall(const Bytes &bytes) {
  Reader r(bytes);
  MethodCall call;
  call.method = r.stringValue("the method name");
  call.arguments = r.value(0);
  r.expectEnd("method call");
  return call;
}

template <typename Bytes>
ChannelReply decodeReplyOf(const Bytes &bytes) {
  ChannelReply reply;
  if (bytes.isEmpty()) return reply;  // not implemented
  Reader r(bytes);
  const quint8 kind = r.byte("a reply kind");
  switch (kind) {
    case ReplySuccess:
      reply.kind = ChannelReply::Kind::Success;
      reply.value = r.value(0);
      break;
    case ReplyError:
      reply.kind = ChannelReply::Kind::Error;
      reply.code = r.stringValue("the error code");
      reply.message = r.stringValue("the error message");
      reply.details = r.value(0);
      break;
    default:
      fail(QStringLiteral("unknown reply kind 0x%1").arg(kind, 2, 16, QLatin1Char('0')));
  }
  r.expectEnd("reply");
  return reply;
}

}  // namespace

ChannelValue ChannelCodec::decode(QByteArrayView bytes) { return decodeValue(bytes); }
ChannelValue ChannelCodec::decode(const QByteArray &bytes) { return decodeValue(QByteArrayView(bytes)); }
ChannelValue ChannelCodec::decode(const ByteBuffer &bytes) { return decodeValue(bytes); }

ByteBuffer ChannelCodec::encodeMethodCall(const MethodCall &call) {
  const ChannelValue method = call.method;
  return encodeWith([&](auto &w) {
    w.value(method, 0);
    w.value(call.arguments, 0);
  });
}

MethodCall ChannelCodec::decodeMethodCall(QByteArrayView bytes) { return decodeCall(bytes); }
MethodCall ChannelCodec::decodeMethodCall(const QByteArray &bytes) { return decodeCall(QByteArrayView(bytes)); }
MethodCall ChannelCodec::decodeMethodCall(const ByteBuffer &bytes) { return decodeCall(bytes); }

ByteBuffer ChannelCodec::encodeSuccessReply(const ChannelValue &value) {
  return encodeWith([&](auto &w) {
    w.byte(ReplySuccess);
    w.value(value, 0);
  });
}

ByteBuffer ChannelCodec::encodeErrorReply(const QString &code, const QString &message,
                                          const ChannelValue &details) {
  const ChannelValue codeValue = code, messageValue = message;
  return encodeWith([&](auto &w) {
    w.byte(ReplyError);
    w.value(codeValue, 0);
    w.value(messageValue, 0);
    w.value(details, 0);
  });
}

ChannelReply ChannelCodec::decodeReply(QByteArrayView bytes) { return decodeReplyOf(bytes); }
ChannelReply ChannelCodec::decodeReply(const QByteArray &bytes) { return decodeReplyOf(QByteArrayView(bytes)); }
ChannelReply ChannelCodec::decodeReply(const ByteBuffer &bytes) { return decodeReplyOf(bytes); }

}  // namespace frambo
