/*
 * Turns a filter and its sort order into JSON text and back, and keeps that text in the
 * preferences under one key. Saving goes through encode and loading through decode. Decoding is
 * lenient: a member of the wrong type falls back to its default, and only text that is no JSON
 * object gives none.
 */
#include "app/app_log_kit/core/log_filter_prefs.h"

#include "toolkit/prefs/bounded_json.h"

#include <nlohmann/json.hpp>

namespace frambo {
namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString &text) { return text.toStdString(); }
QString fromUtf8(const std::string &text) { return QString::fromStdString(text); }

// A member's text form: strings as they are, anything else as JSON.
QString textForm(const Json &value) {
  // Dumping a string would add quotes and escapes, so strings are taken directly; a stored number
  // 5 becomes "5".
  return value.is_string() ? fromUtf8(value.get<std::string>()) : fromUtf8(value.dump());
}

constexpr AppLogLevel kLevels[] = {AppLogLevel::debug, AppLogLevel::info, AppLogLevel::warning,
                                   AppLogLevel::error};

}  // namespace

QString LogFilterPrefs::encode(const LogFilter &filter, bool newestFirst) {
  Json object = Json::object();
  if (filter.levels()) {
    Json levels = Json::array();
    for (AppLogLevel level : *filter.levels()) levels.push_back(utf8(appLogLevelName(level)));
    object["levels"] = std::move(levels);
  } else {
    // Null stands for every level. An empty array would read back as an engaged empty list, which
    // passes no entry.
    object["levels"] = nullptr;
  }
  if (filter.labels()) {
    Json labels = Json::array();
    for (const QString &label : *filter.labels()) labels.push_back(utf8(label));
    object["labels"] = std::move(labels);
  } else {
    object["labels"] = nullptr;
  }
  Json presets = Json::array();
  for (const LogFilterPresetPtr &preset : filter.presets()) presets.push_back(utf8(preset->id));
  object["presets"] = std::move(presets);
  object["newestFirst"] = newestFirst;
  return fromUtf8(object.dump());
}

std::optional<std::pair<LogFilter, bool>> LogFilterPrefs::decode(const QString &text,
                                                                 const LogFilterPresets &offered) {
  Json object;
  try {
    object = parseBoundedJson(utf8(text));
  } catch (const BoundedJsonError &) {
    return std::nullopt;
  }
  if (!object.is_object()) return std::nullopt;

  std::optional<QList<AppLogLevel>> levels;
  if (const auto it = object.find("levels"); it != object.end() && it->is_array()) {
    // Engaged before the elements are read: ["loud"] names no level and gives an empty list, not
    // every level.
    levels.emplace();
    for (const Json &element : *it) {
      if (!element.is_string()) continue;
      const QString name = fromUtf8(element.get<std::string>());
      for (AppLogLevel level : kLevels) {
        // Names must match exactly; parseAppLogLevel would turn an unknown word into info.
        if (appLogLevelName(level) == name) levels->append(level);
      }
    }
  }

  std::optional<QStringList> labels;
  if (const auto it = object.find("labels"); it != object.end() && it->is_array()) {
    labels.emplace();
    for (const Json &element : *it) labels->append(textForm(element));
  }

  LogFilterPresets presets;
  if (const auto it = object.find("presets"); it != object.end() && it->is_array()) {
    // Walking the offered presets keeps their order and drops stored ids that are no longer
    // offered.
    for (const LogFilterPresetPtr &preset : offered) {
      const bool chosen = std::any_of(it->begin(), it->end(), [&](const Json &element) {
        return element.is_string() && fromUtf8(element.get<std::string>()) == preset->id;
      });
      if (chosen) presets.append(preset);
    }
  }

  const auto order = object.find("newestFirst");
  // Only a stored false gives oldest first; a missing member, null or 0 leaves newest first.
  const bool newestFirst = !(order != object.end() && order->is_boolean() && !order->get<bool>());
  return std::pair{LogFilter(std::move(labels), std::move(presets), std::move(levels), QString()),
                   newestFirst};
}

QCoro::Task<std::optional<std::pair<LogFilter, bool>>> LogFilterPrefs::load(
    LogFilterPresets offered) const {
  const std::optional<QString> stored = preferences_->getString(key_);
  if (!stored) co_return std::nullopt;
  co_return decode(*stored, offered);
}

QCoro::Task<> LogFilterPrefs::save(const LogFilter &filter, bool newestFirst) const {
  // The text is built before the wait begins, so filter is not read after the coroutine suspends.
  co_await preferences_->setString(key_, encode(filter, newestFirst));
}

}  // namespace frambo
