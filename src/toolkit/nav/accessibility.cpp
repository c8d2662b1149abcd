#include "toolkit/nav/accessibility.h"

#include <QAccessible>

namespace frambo {

namespace {
std::optional<bool> forcedNavigation;
std::optional<bool> forcedNoAnimations;
}  // namespace

bool AccessibilityFeatures::accessibleNavigation() {
  return forcedNavigation ? *forcedNavigation : QAccessible::isActive();
}

// Qt reports no desktop-wide "reduce motion" setting; it stays off unless
// the platform layer sets it.
bool AccessibilityFeatures::disableAnimations() { return forcedNoAnimations.value_or(false); }

void AccessibilityFeatures::setAccessibleNavigation(std::optional<bool> forced) { forcedNavigation = forced; }
void AccessibilityFeatures::setDisableAnimations(std::optional<bool> forced) { forcedNoAnimations = forced; }

}  // namespace frambo
