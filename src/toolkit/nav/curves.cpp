/*
 * Builds the kit's two easing curves, each from a single cubic Bézier segment.
 */
#include "toolkit/nav/curves.h"

#include <QPointF>

namespace frambo {

namespace {
QEasingCurve bezier(QPointF c1, QPointF c2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  // The segment starts at an implicit (0, 0); ending at (1, 1) lands the animation on its target.
  curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
  return curve;
}
}  // namespace

QEasingCurve easeOutCubic() { return bezier({0.215, 0.61}, {0.355, 1.0}); }
QEasingCurve easeOutBack() { return bezier({0.175, 0.885}, {0.32, 1.275}); }

}  // namespace frambo
