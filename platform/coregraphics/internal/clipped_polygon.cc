#include "platform/coregraphics/internal/clipped_polygon.h"

#include <algorithm>

namespace coregraphics::internal {
namespace {

// The part of `polygon` where `inside` holds, `crossing` giving the point where an edge leaves or
// enters it.
template <typename Inside, typename Crossing>
Polygon clipped(const Polygon& polygon, Inside inside, Crossing crossing) {
  Polygon kept;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const CGPoint& from = polygon[i];
    const CGPoint& to = polygon[(i + 1) % polygon.size()];
    if (inside(from)) kept.push_back(from);
    if (inside(from) != inside(to)) kept.push_back(crossing(from, to));
  }
  return kept;
}

// Where the edge from `a` to `b` reaches `along` = `at` (along x or y), in extended precision:
// the differences of points near the ends of the double range do not overflow there.
CGPoint crossingAt(const CGPoint& a, const CGPoint& b, double at, bool alongX) {
  using Wide = long double;
  const Wide from = alongX ? a.x : a.y, to = alongX ? b.x : b.y;
  const Wide other_from = alongX ? a.y : a.x, other_to = alongX ? b.y : b.x;
  const Wide t = (static_cast<Wide>(at) - from) / (to - from);
  const auto other = static_cast<double>(other_from + t * (other_to - other_from));
  return alongX ? CGPoint{at, other} : CGPoint{other, at};
}

}  // namespace

Polygon clippedTo(Polygon polygon, double x0, double y0, double x1, double y1) {
  auto crossingX = [](double x) {
    return [x](const CGPoint& a, const CGPoint& b) { return crossingAt(a, b, x, true); };
  };
  auto crossingY = [](double y) {
    return [y](const CGPoint& a, const CGPoint& b) { return crossingAt(a, b, y, false); };
  };
  polygon = clipped(
      polygon, [x0](const CGPoint& p) { return p.x >= x0; }, crossingX(x0));
  polygon = clipped(
      polygon, [x1](const CGPoint& p) { return p.x <= x1; }, crossingX(x1));
  polygon = clipped(
      polygon, [y0](const CGPoint& p) { return p.y >= y0; }, crossingY(y0));
  return clipped(
      polygon, [y1](const CGPoint& p) { return p.y <= y1; }, crossingY(y1));
}

CGRect boundsOf(std::span<const CGPoint> points) {
  double min_x = points[0].x, max_x = points[0].x, min_y = points[0].y, max_y = points[0].y;
  for (const CGPoint& point : points) {
    min_x = std::min(min_x, point.x);
    max_x = std::max(max_x, point.x);
    min_y = std::min(min_y, point.y);
    max_y = std::max(max_y, point.y);
  }
  return CGRectMake(min_x, min_y, max_x - min_x, max_y - min_y);
}

}  // namespace coregraphics::internal
