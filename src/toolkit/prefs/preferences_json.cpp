/*
 * Converts between the preference map and its JSON text. Encoding visits each variant and writes
 * it in the matching JSON type. Decoding first asks unheldKind() whether an entry fits the
 * variant, then either converts it with fromJson() or lists it as unreadable, so one entry does
 * not stop the others. Failures that concern the whole text leave as DamagedPreferencesError.
 */
#include "toolkit/prefs/preferences_json.h"

#include "toolkit/prefs/bounded_json.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace frambo {
namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString &text) { return text.toStdString(); }
QString fromUtf8(const std::string &text) { return QString::fromStdString(text); }

Json toJson(const PreferenceValue &value) {
  return std::visit(
      [](const auto &v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, QString>) {
          return utf8(v);
        } else if constexpr (std::is_same_v<T, QStringList>) {
          // Started as an explicit array so that an empty list is written as [] and not as null.
          Json list = Json::array();
          for (const QString &item : v) list.push_back(utf8(item));
          return list;
        } else {
          // bool, qint64 and double each pick their own JSON type here, which is what lets
          // decoding tell 4 from 4.0.
          return v;
        }
      },
      value);
}

// Why a JSON value is no PreferenceValue; none when it is one.
const char *unheldKind(const Json &json) {
  switch (json.type()) {
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
    case Json::value_t::number_float:
    case Json::value_t::string: return nullptr;
    // The parser gives non-negative integers as unsigned, so the upper limit has to be checked
    // here: 9223372036854775807 fits a qint64, 9223372036854775808 does not.
    case Json::value_t::number_unsigned:
      return json.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())
                 ? "is an integer beyond 64 bits"
                 : nullptr;
    case Json::value_t::array:
      // An empty array passes and becomes an empty string list.
      for (const Json &item : json) {
        if (!item.is_string()) return "is a list with an item that is not a string";
      }
      return nullptr;
    case Json::value_t::null: return "is null";
    case Json::value_t::object: return "is an object";
    default: return "is of a kind the store does not hold";
  }
}

// Call only after unheldKind() returned null. The unsigned cast relies on its range check, and the
// default branch on its finding that what remains is an array of strings.
PreferenceValue fromJson(const Json &json) {
  switch (json.type()) {
    case Json::value_t::boolean: return json.get<bool>();
    case Json::value_t::number_integer: return json.get<qint64>();
    case Json::value_t::number_unsigned: return static_cast<qint64>(json.get<std::uint64_t>());
    case Json::value_t::number_float: return json.get<double>();
    case Json::value_t::string: return fromUtf8(json.get_ref<const std::string &>());
    default: {
      QStringList list;
      list.reserve(static_cast<qsizetype>(json.size()));
      for (const Json &item : json) list << fromUtf8(item.get_ref<const std::string &>());
      return list;
    }
  }
}

}  // namespace

QByteArray encodePreferences(const PreferenceValues &values) {
  Json object = Json::object();
  // The ordered JSON type keeps insertion order, so the keys are written in the sorted order of
  // the map.
  for (const auto &[key, value] : values) object[utf8(key)] = toJson(value);
  const std::string text = object.dump(2) + '\n';
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

DecodedPreferences decodePreferences(const QByteArray &bytes) {
  Json json;
  try {
    json = parseBoundedJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
  } catch (const BoundedJsonError &e) {
    // Turned into the one exception type that callers of this function need to handle for a
    // damaged file.
    throw DamagedPreferencesError(std::string("not JSON (") + e.what() + ")");
  }
  if (!json.is_object()) throw DamagedPreferencesError("not a JSON object");
  DecodedPreferences decoded;
  try {
    for (const auto &[key, value] : json.items()) {
      if (const char *why = unheldKind(value)) {
        // The key comes from the file: quoted and escaped, it stays on one log line.
        decoded.unreadable.push_back(
            {fromUtf8(key), QStringLiteral("the value of %1 %2").arg(fromUtf8(Json(key).dump()), QLatin1String(why))});
      } else {
        // The key and value are copied out, so the result does not depend on the parsed document.
        decoded.values.insert_or_assign(fromUtf8(key), fromJson(value));
      }
    }
  } catch (const Json::exception &e) {
    throw DamagedPreferencesError(std::string("unreadable (") + e.what() + ")");
  }
  return decoded;
}

}  // namespace frambo
