/*
 * Converts a slot's shortcuts to and from the JSON text kept in the preferences, leaving the
 * fields of each shortcut to Hotkey's own toJson and fromJson.
 */
#include "app/settings/hotkey_json.h"

#include "toolkit/prefs/bounded_json.h"

namespace frambo {

using Json = nlohmann::ordered_json;

QString encodeHotkeys(const QList<Hotkey> &records) {
  Json array = Json::array();
  for (const Hotkey &record : records) array.push_back(record.toJson());
  // Invalid UTF-8 in a string is written as U+FFFD; the default handler would throw instead.
  return QString::fromStdString(array.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QList<Hotkey> decodeHotkeys(const QString &text) {
  // Throws BoundedJsonError for text that is not JSON or nests too deep.
  Json decoded = parseBoundedJson(text.toStdString());
  if (!decoded.is_array()) decoded = Json::array({std::move(decoded)});
  QList<Hotkey> records;
  for (const Json &element : decoded) {
    if (element.is_object()) records.append(Hotkey::fromJson(element));
  }
  return records;
}

}  // namespace frambo
