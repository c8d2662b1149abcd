#include "app/settings/hotkey_json.h"

#include "toolkit/prefs/bounded_json.h"

namespace frambo {

using Json = nlohmann::ordered_json;

QString encodeHotkeys(const QList<HotKey> &records) {
  Json array = Json::array();
  for (const HotKey &record : records) array.push_back(record.toJson());
  return QString::fromStdString(array.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QList<HotKey> decodeHotkeys(const QString &text) {
  // Throws BoundedJsonError for text that is not JSON or nests too deep.
  Json decoded = parseBoundedJson(text.toStdString());
  if (!decoded.is_array()) decoded = Json::array({std::move(decoded)});
  QList<HotKey> records;
  for (const Json &element : decoded) {
    if (element.is_object()) records.append(HotKey::fromJson(element));
  }
  return records;
}

}  // namespace frambo
