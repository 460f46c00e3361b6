// The Dart side measures positions from the top-left corner of the first screen, y growing
// downward; the window system from the bottom left, y growing upward. With H the first screen's
// height and h the frame's, a bottom-up y reads as H − y − h, and that conversion does not undo
// itself in doubles (a frame set to y 501.459 with height 331.299 reads back 501.45900000000006).
// Converting back therefore looks for a frame whose reading is exactly the one asked for, so that a
// value read and written back lands where it was read, and a frame written reads back as written
// wherever the doubles allow.
#pragma once

#include <span>

namespace window_control {

// How the Dart side reads the bottom-up y of a frame of `height`.
double topDownY(double bottomUpY, double height, double screenHeight);

// The bottom-up y of a frame of `height` that the Dart side reads as `topDownY`: the first of
// `preferred` that reads so (the window's own bottom edge, a screen's edges), else the plain
// conversion or the nearest of its neighbouring doubles that reads so, else the plain conversion.
double bottomUpY(double topDownY, double height, double screenHeight,
                 std::span<const double> preferred);

}  // namespace window_control
