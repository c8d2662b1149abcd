#include "toolkit/nav/accessibility.h"

#include <QAccessible>
#include <QByteArray>

namespace frambo {

namespace {
std::optional<bool> forcedNavigation;
std::optional<bool> forcedNoAnimations;
}  // namespace

bool AccessibilityFeatures::accessibleNavigation() {
  return forcedNavigation ? *forcedNavigation : QAccessible::isActive();
}

// Qt reports no desktop-wide "reduce motion" setting: FRAMBO_REDUCE_MOTION=1
// (which the kit's views honour too) or the platform layer turns it on.
bool AccessibilityFeatures::disableAnimations() {
  if (forcedNoAnimations) return *forcedNoAnimations;
  const QByteArray value = qgetenv("FRAMBO_REDUCE_MOTION").trimmed();
  return !value.isEmpty() && value != "0";
}

void AccessibilityFeatures::setAccessibleNavigation(std::optional<bool> forced) { forcedNavigation = forced; }
void AccessibilityFeatures::setDisableAnimations(std::optional<bool> forced) { forcedNoAnimations = forced; }

}  // namespace frambo
