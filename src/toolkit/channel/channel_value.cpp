/*
 * Reads, compares and prints the variant behind a channel value. A typed read looks at the
 * alternative the variant holds and answers none or a null pointer for another kind; asNumber()
 * alone converts. type() is the variant's index cast to Type, so the enum and the variant's
 * alternatives must keep the same order. Comparison and printing switch on that type, dereference
 * the matching read without a further check, and recurse through lists and maps.
 */
#include "toolkit/channel/channel_value.h"

#include <QLocale>
#include <cmath>

namespace frambo {

// Copies of the value share this one const container. An empty list is allocated too, so asList()
// tells it from a value that is no list.
ChannelValue::ChannelValue(List v) : v_(std::make_shared<const List>(std::move(v))) {}
ChannelValue::ChannelValue(Map v) : v_(std::make_shared<const Map>(std::move(v))) {}

std::optional<bool> ChannelValue::asBool() const {
  if (const auto *b = std::get_if<bool>(&v_)) return *b;
  return std::nullopt;
}

std::optional<qint64> ChannelValue::asInt() const {
  if (const auto *i = std::get_if<qint64>(&v_)) return *i;
  return std::nullopt;
}

std::optional<double> ChannelValue::asDouble() const {
  if (const auto *d = std::get_if<double>(&v_)) return *d;
  return std::nullopt;
}

// Integers beyond 2^53 may round: 9007199254740993 reads as 9007199254740992.
std::optional<double> ChannelValue::asNumber() const {
  if (const auto *i = std::get_if<qint64>(&v_)) return static_cast<double>(*i);
  return asDouble();
}

std::optional<QString> ChannelValue::asString() const {
  if (const auto *s = std::get_if<QString>(&v_)) return *s;
  return std::nullopt;
}

// Points into this value's own variant, so assigning to the value ends it.
const ByteBuffer *ChannelValue::asBuffer() const { return std::get_if<ByteBuffer>(&v_); }

const QByteArray *ChannelValue::asBytes() const {
  const ByteBuffer *b = asBuffer();
  return b ? &b->view() : nullptr;
}

const ChannelValue::List *ChannelValue::asList() const {
  if (const auto *l = std::get_if<std::shared_ptr<const List>>(&v_)) return l->get();
  return nullptr;
}

const ChannelValue::Map *ChannelValue::asMap() const {
  if (const auto *m = std::get_if<std::shared_ptr<const Map>>(&v_)) return m->get();
  return nullptr;
}

// A stored null and a missing key look alike here; contains() tells them apart. The static null
// lets lookups be chained through absent maps.
const ChannelValue &ChannelValue::value(const QString &key) const {
  static const ChannelValue null;
  const Map *map = asMap();
  if (!map) return null;
  const auto it = map->constFind(key);
  return it == map->constEnd() ? null : *it;
}

bool ChannelValue::contains(const QString &key) const {
  const Map *map = asMap();
  return map && map->contains(key);
}

bool ChannelValue::operator==(const ChannelValue &other) const {
  // Kinds never mix: integer 1 and double 1.0 differ. The unchecked reads below rely on this test.
  if (type() != other.type()) return false;
  switch (type()) {
    case Type::Null:
      return true;
    case Type::Bool:
      return *asBool() == *other.asBool();
    case Type::Int:
      return *asInt() == *other.asInt();
    case Type::Double: {
      // NaN equals NaN here so that a value always equals itself (and a
      // decoded copy of it); 0.0 and -0.0 compare equal as numbers do.
      const double a = *asDouble(), b = *other.asDouble();
      return a == b || (std::isnan(a) && std::isnan(b));
    }
    case Type::String:
      return std::get<QString>(v_) == std::get<QString>(other.v_);
    case Type::Bytes:
      return *asBuffer() == *other.asBuffer();
    case Type::List: {
      const List *a = asList(), *b = other.asList();
      // Copies share a container, so equal pointers skip the walk. That agrees with the full
      // comparison only because NaN equals itself above.
      return a == b || *a == *b;
    }
    case Type::Map: {
      const Map *a = asMap(), *b = other.asMap();
      return a == b || *a == *b;
    }
  }
  return false;
}

namespace {

// Backslashes go first: the other way round, the one added before a quote would itself be doubled.
QString quoted(const QString &s) {
  QString out = s;
  out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace

QString ChannelValue::debugString() const {
  switch (type()) {
    case Type::Null:
      return QStringLiteral("null");
    case Type::Bool:
      return *asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Int:
      return QString::number(*asInt());
    case Type::Double: {
      const double d = *asDouble();
      // Keep a double recognisable as one: 4.0 prints as "4.0", not "4".
      QString text = QString::number(d, 'g', QLocale::FloatingPointShortest);
      // An exponent already marks a double, as in 1e+30, and inf and nan take no suffix.
      if (std::isfinite(d) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
      return text;
    }
    case Type::String:
      return quoted(std::get<QString>(v_));
    case Type::Bytes:
      return QStringLiteral("<%1 bytes>").arg(asBytes()->size());
    case Type::List: {
      QStringList parts;
      for (const ChannelValue &item : *asList()) parts << item.debugString();
      return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Type::Map: {
      QStringList parts;
      const Map *map = asMap();
      // QMap iterates in key order, so equal maps list their keys alike.
      for (auto it = map->cbegin(); it != map->cend(); ++it)
        parts << quoted(it.key()) + QStringLiteral(": ") + it.value().debugString();
      return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
  }
  return {};
}

}  // namespace frambo
