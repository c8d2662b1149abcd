// The stored tool styles: every member of the object reads as a style
// within the editor's bounds, and that style survives a write and a read.
#include "app/annotations/tool_style.h"
#include "tests/fuzz/fuzz_check.h"
#include "toolkit/prefs/bounded_json.h"

#include <cmath>
#include <cstdint>

using namespace frambo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  nlohmann::ordered_json styles;
  try {
    styles = parseBoundedJson(std::string_view(reinterpret_cast<const char *>(data), size));
  } catch (const BoundedJsonError &) {
    return 0;
  }
  const ToolStyle fallback;
  const auto read = [&](const nlohmann::ordered_json &json) {
    const ToolStyle s = ToolStyle::fromJson(json, fallback);
    fuzz::check(s.width() >= ToolStyle::minWidth && s.width() <= ToolStyle::maxWidth, "tool style", "width out of range");
    fuzz::check(s.fontSize() >= ToolStyle::minFontSize && s.fontSize() <= ToolStyle::maxFontSize, "tool style",
                "font size out of range");
    fuzz::check(s.opacity() >= 0 && s.opacity() <= 1, "tool style", "opacity out of range");
    fuzz::check(std::isfinite(s.pixelBlock()), "tool style", "pixel block not finite");
    fuzz::check(ToolStyle::fromJson(s.toJson(), ToolStyle()) == s, "tool style", "changed in a round trip");
  };
  read(styles);
  if (styles.is_object()) {
    for (const auto &[tool, style] : styles.items()) read(style);
  }
  return 0;
}
