#include "plugins/window_control/top_left_coordinates.h"

#include <cmath>
#include <limits>

namespace window_control {
namespace {

// Neighbouring doubles tried on each side of the plain conversion; its rounding is a few units in
// the last place at most.
constexpr int kNeighbours = 4;

}  // namespace

double topDownY(double bottomUpY, double height, double screenHeight) {
  return screenHeight - bottomUpY - height;
}

double bottomUpY(double topDownY, double height, double screenHeight,
                 std::span<const double> preferred) {
  auto readsAsAsked = [&](double candidate) {
    return window_control::topDownY(candidate, height, screenHeight) == topDownY;
  };
  for (double candidate : preferred) {
    if (readsAsAsked(candidate)) return candidate;
  }
  const double plain = screenHeight - topDownY - height;
  if (readsAsAsked(plain) || !std::isfinite(plain)) return plain;
  double below = plain;
  double above = plain;
  for (int step = 0; step < kNeighbours; ++step) {
    below = std::nextafter(below, -std::numeric_limits<double>::infinity());
    above = std::nextafter(above, std::numeric_limits<double>::infinity());
    if (readsAsAsked(below)) return below;
    if (readsAsAsked(above)) return above;
  }
  return plain;
}

}  // namespace window_control
