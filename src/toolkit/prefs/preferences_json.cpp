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
          Json list = Json::array();
          for (const QString &item : v) list.push_back(utf8(item));
          return list;
        } else {
          return v;
        }
      },
      value);
}

// The key comes from the file: quoted and escaped, it stays on one log line.
[[noreturn]] void damaged(const std::string &key, const char *why) {
  throw DamagedPreferencesError("the value of " + Json(key).dump() + " " + why);
}

PreferenceValue fromJson(const std::string &key, const Json &json) {
  switch (json.type()) {
    case Json::value_t::boolean: return json.get<bool>();
    case Json::value_t::number_integer: return json.get<qint64>();
    case Json::value_t::number_unsigned: {
      const auto value = json.get<std::uint64_t>();
      if (value > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
        damaged(key, "is out of range");
      return static_cast<qint64>(value);
    }
    case Json::value_t::number_float: return json.get<double>();
    case Json::value_t::string: return fromUtf8(json.get_ref<const std::string &>());
    case Json::value_t::array: {
      QStringList list;
      list.reserve(static_cast<qsizetype>(json.size()));
      for (const Json &item : json) {
        if (!item.is_string()) damaged(key, "is a list with an item that is not a string");
        list << fromUtf8(item.get_ref<const std::string &>());
      }
      return list;
    }
    default: damaged(key, "has an unsupported type");
  }
}

}  // namespace

QByteArray encodePreferences(const PreferenceValues &values) {
  Json object = Json::object();
  for (const auto &[key, value] : values) object[utf8(key)] = toJson(value);
  const std::string text = object.dump(2) + '\n';
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

PreferenceValues decodePreferences(const QByteArray &bytes) {
  Json json;
  try {
    json = parseBoundedJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
  } catch (const BoundedJsonError &e) {
    throw DamagedPreferencesError(std::string("not JSON (") + e.what() + ")");
  }
  if (!json.is_object()) throw DamagedPreferencesError("not a JSON object");
  PreferenceValues values;
  try {
    for (const auto &[key, value] : json.items()) values.insert_or_assign(fromUtf8(key), fromJson(key, value));
  } catch (const Json::exception &e) {
    throw DamagedPreferencesError(std::string("unreadable (") + e.what() + ")");
  }
  return values;
}

}  // namespace frambo
