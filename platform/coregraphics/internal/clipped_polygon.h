// Polygons cut to a rectangle in double precision, before any drawing library sees their
// coordinates.
#pragma once

#include <span>
#include <vector>

#include "platform/coregraphics/cg_geometry.h"

namespace coregraphics::internal {

using Polygon = std::vector<CGPoint>;

// The part of `polygon` (finite points) inside the rectangle from (x0, y0) to (x1, y1); fewer
// than three points when nothing of it is inside.
Polygon clippedTo(Polygon polygon, double x0, double y0, double x1, double y1);

// The smallest upright rectangle holding every point of at least one.
CGRect boundsOf(std::span<const CGPoint> points);

}  // namespace coregraphics::internal
