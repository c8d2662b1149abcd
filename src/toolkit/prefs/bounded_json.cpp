#include "toolkit/prefs/bounded_json.h"

namespace frambo {

nlohmann::ordered_json parseBoundedJson(std::string_view text, int maxDepth) {
  using Json = nlohmann::ordered_json;
  bool tooDeep = false;
  // Once too deep, every further value is discarded, so nothing deep is
  // ever built; the parser keeps going only to find the end.
  const Json::parser_callback_t keepShallow = [&](int depth, Json::parse_event_t, Json &) {
    if (depth >= maxDepth) tooDeep = true;
    return !tooDeep;
  };
  Json json;
  try {
    json = Json::parse(text.begin(), text.end(), keepShallow);
  } catch (const Json::exception &e) {
    throw BoundedJsonError(e.what());
  }
  if (tooDeep) throw BoundedJsonError("nested deeper than " + std::to_string(maxDepth) + " levels");
  return json;
}

}  // namespace frambo
