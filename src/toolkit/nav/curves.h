#pragma once

#include <QEasingCurve>

namespace frambo {

// Transition lengths of the kit's layers.
constexpr int sheetTransitionMs = 220;
constexpr int popupTransitionMs = 180;

// Cubic Bézier (0.215, 0.61, 0.355, 1.0).
QEasingCurve easeOutCubic();
// Cubic Bézier (0.175, 0.885, 0.32, 1.275): overshoots a little, then settles.
QEasingCurve easeOutBack();

}  // namespace frambo
