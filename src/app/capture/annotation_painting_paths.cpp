#include "app/capture/annotation_painting.h"

#include <QPolygonF>
#include <array>
#include <cmath>
#include <vector>

namespace frambo {

namespace {

// Curves are flattened this much finer than a logical pixel, so that dashed
// ellipses stay round when the saved image is drawn at device resolution.
constexpr double kFlattenScale = 4;
// Beyond this many repeats on one contour the dashes are far below a pixel;
// the contour is kept whole rather than building a path of millions of pieces.
constexpr double kMaxRepeats = 100000;

constexpr std::array<double, 2> kDashed{3, 2};
constexpr std::array<double, 4> kDashDot{3, 2, 0.1, 2};
constexpr std::array<double, 2> kDotted{0.1, 2};

// One flattened contour with the running length at each of its points.
struct Contour {
  std::vector<QPointF> points;
  std::vector<double> at;  // at[i]: length from the start to points[i]
  bool closed = false;
  double length() const { return at.empty() ? 0 : at.back(); }

  QPointF pointAt(std::size_t segment, double distance) const {
    const double len = at[segment + 1] - at[segment];
    const double t = len > 0 ? (distance - at[segment]) / len : 0;
    return points[segment] + (points[segment + 1] - points[segment]) * t;
  }
};

Contour contourOf(const QPolygonF &polygon) {
  Contour c;
  c.points.reserve(std::size_t(polygon.size()));
  for (const QPointF &p : polygon) c.points.push_back(p / kFlattenScale);
  c.at.resize(c.points.size());
  for (std::size_t i = 1; i < c.points.size(); ++i) {
    const QPointF d = c.points[i] - c.points[i - 1];
    c.at[i] = c.at[i - 1] + std::hypot(d.x(), d.y());
  }
  // Qt closes a sub-path by a line back to its start.
  c.closed = c.points.size() > 2 && c.points.front() == c.points.back();
  return c;
}

// Adds the part of the contour from distance a to b as a new sub-path;
// `segment` walks forwards, as the pieces come in order.
void addPiece(QPainterPath &out, const Contour &c, double a, double b, std::size_t &segment) {
  const std::size_t last = c.points.size() - 2;
  while (segment < last && c.at[segment + 1] <= a) ++segment;
  out.moveTo(c.pointAt(segment, a));
  while (segment < last && c.at[segment + 1] < b) {
    ++segment;
    out.lineTo(c.points[segment]);
  }
  out.lineTo(c.pointAt(segment, b));
}

}  // namespace

std::span<const double> dashPattern(LineStyle lineStyle) {
  switch (lineStyle) {
    case LineStyle::dashed: return kDashed;
    case LineStyle::dashDot: return kDashDot;
    case LineStyle::dotted: return kDotted;
    case LineStyle::solid: break;
  }
  return {};
}

QPainterPath dashedPath(const QPainterPath &path, std::span<const double> pattern, double scale) {
  double total = 0;
  for (const double entry : pattern) total += entry * scale;
  // A pattern of no length would repeat without end, and an odd one has no
  // last gap: the path is kept whole.
  if (!(total > 0) || !std::isfinite(total) || pattern.size() % 2 != 0) return path;
  const double lastGap = pattern.back() * scale;

  QPainterPath out;
  const auto polygons = path.toSubpathPolygons(QTransform::fromScale(kFlattenScale, kFlattenScale));
  for (const QPolygonF &polygon : polygons) {
    if (polygon.size() < 2) continue;
    const Contour c = contourOf(polygon);
    const double L = c.length();
    if (!(L > 0)) continue;
    const double span = c.closed ? L : L + lastGap;
    const double n = std::max(1.0, std::round(span / total));
    if (n > kMaxRepeats) {
      std::size_t segment = 0;
      addPiece(out, c, 0, L, segment);
      continue;
    }
    const double k = span / (n * total);
    double pos = 0;
    std::size_t segment = 0;
    for (int repeat = 0; repeat < int(n); ++repeat) {
      for (std::size_t i = 0; i + 1 < pattern.size(); i += 2) {
        const double d = pattern[i] * scale * k, g = pattern[i + 1] * scale * k;
        if (pos < L) addPiece(out, c, pos, std::min(pos + d, L), segment);
        pos += d + g;
      }
    }
  }
  return out;
}

QPainterPath styledPath(const QPainterPath &path, LineStyle lineStyle, double width) {
  const auto pattern = dashPattern(lineStyle);
  return pattern.empty() ? path : dashedPath(path, pattern, width);
}

}  // namespace frambo
