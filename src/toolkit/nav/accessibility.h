#pragma once

#include <optional>

namespace frambo {

// The platform's accessibility flags that change how the kit behaves: no
// self-closing views while a screen reader navigates, no motion when
// animations are to be off. Each can be forced (the platform layer, tests).
class AccessibilityFeatures {
 public:
  // A screen reader or other assistive client is attached.
  static bool accessibleNavigation();
  static bool disableAnimations();
  static void setAccessibleNavigation(std::optional<bool> forced);
  static void setDisableAnimations(std::optional<bool> forced);
};

}  // namespace frambo
