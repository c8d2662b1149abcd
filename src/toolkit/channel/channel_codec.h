#pragma once

#include "toolkit/channel/channel_value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <exception>

namespace frambo {

// Bytes that do not decode as a channel message, or a value too deeply
// nested to encode.
class ChannelCodecError : public std::exception {
 public:
  explicit ChannelCodecError(QString message);
  const char *what() const noexcept override { return what_.constData(); }
  QString message;

 private:
  QByteArray what_;
};

struct MethodCall {
  QString method;
  ChannelValue arguments;
};

// A decoded reply envelope.
struct ChannelReply {
  enum class Kind { Success, Error, NotImplemented };
  Kind kind = Kind::NotImplemented;
  ChannelValue value;  // Success
  QString code;        // Error
  QString message;     // Error
  ChannelValue details;  // Error
};

// The byte form of channel messages: one tag byte per value, then its body,
// all little-endian. Integers are zigzag LEB128 varints, doubles 8 bytes,
// strings (strict UTF-8), byte buffers, lists and maps carry a varint length
// or count. Map keys are strings. There is no version: both ends are always
// built together.
//
// A call is the method name (a string value) followed by the argument value.
// A reply is empty (not implemented), or 0x00 and the value (success), or
// 0x01, the code and message strings and the details value (error).
//
// Decoding rejects anything but exactly one well-formed message with
// ChannelCodecError, and never reads past the buffer. Decoding a ByteBuffer
// hands out its large byte buffers (64 KiB and up) as shares of the
// message's storage, so a screen frame crosses with the one copy of its
// encoding, or with none where its storage offers room for the message
// (MessageRoom). A QByteArray or a view is always copied from: it may be
// raw data that nothing keeps.
class ChannelCodec {
 public:
  // Lists and maps may nest this deep, counting the outermost one.
  static constexpr int kMaxDepth = 64;

  static ByteBuffer encode(const ChannelValue &value);
  static ChannelValue decode(QByteArrayView bytes);
  static ChannelValue decode(const QByteArray &bytes);
  static ChannelValue decode(const ByteBuffer &bytes);

  static ByteBuffer encodeMethodCall(const MethodCall &call);
  static MethodCall decodeMethodCall(QByteArrayView bytes);
  static MethodCall decodeMethodCall(const QByteArray &bytes);
  static MethodCall decodeMethodCall(const ByteBuffer &bytes);

  static ByteBuffer encodeSuccessReply(const ChannelValue &value);
  static ByteBuffer encodeErrorReply(const QString &code, const QString &message,
                                     const ChannelValue &details);
  static ByteBuffer encodeNotImplementedReply() { return {}; }
  static ChannelReply decodeReply(QByteArrayView bytes);
  static ChannelReply decodeReply(const QByteArray &bytes);
  static ChannelReply decodeReply(const ByteBuffer &bytes);
};

}  // namespace frambo
