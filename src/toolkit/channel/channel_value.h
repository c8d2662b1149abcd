#pragma once

#include "toolkit/channel/byte_buffer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

namespace frambo {

// One value that crosses a channel: null, bool, 64-bit integer, double,
// string, byte buffer, list, or string-keyed map. Values are copied across
// (encoded to bytes and decoded), never shared between the two sides.
class ChannelValue {
 public:
  using List = QList<ChannelValue>;
  using Map = QMap<QString, ChannelValue>;
  enum class Type { Null, Bool, Int, Double, String, Bytes, List, Map };

  ChannelValue() = default;
  ChannelValue(std::nullptr_t) {}
  ChannelValue(bool v) : v_(v) {}
  ChannelValue(int v) : v_(static_cast<qint64>(v)) {}
  ChannelValue(qint64 v) : v_(v) {}
  ChannelValue(double v) : v_(v) {}
  ChannelValue(const QString &v) : v_(v) {}
  ChannelValue(const char *utf8) : v_(QString::fromUtf8(utf8)) {}
  ChannelValue(const QByteArray &v) : v_(ByteBuffer(v)) {}
  ChannelValue(ByteBuffer v) : v_(std::move(v)) {}
  ChannelValue(List v);
  ChannelValue(Map v);

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNull() const { return type() == Type::Null; }

  // Strict reads: none when the value is of another kind.
  std::optional<bool> asBool() const;
  std::optional<qint64> asInt() const;
  std::optional<double> asDouble() const;
  // An integer or a double, as double.
  std::optional<double> asNumber() const;
  std::optional<QString> asString() const;
  // The bytes as a QByteArray valid while this value lives; to keep them
  // longer, copy the buffer (asBuffer()), not the array: a large one is
  // raw data inside the message it came in.
  const QByteArray *asBytes() const;
  const ByteBuffer *asBuffer() const;
  const List *asList() const;
  const Map *asMap() const;

  // The member of a map; null when this is no map or has no such key.
  // A reference, so that pointers from asBytes() and the like stay valid
  // while this value lives.
  const ChannelValue &value(const QString &key) const;
  bool contains(const QString &key) const;

  bool operator==(const ChannelValue &other) const;
  bool operator!=(const ChannelValue &other) const { return !(*this == other); }

  // A short readable form for log lines and test failures.
  QString debugString() const;

 private:
  std::variant<std::monostate, bool, qint64, double, QString, ByteBuffer,
               std::shared_ptr<const List>, std::shared_ptr<const Map>>
      v_;
};

}  // namespace frambo
