/*
 * Converts media times to and from whole microseconds and milliseconds, taking an exact integer
 * path for numeric times and a saturating floating-point path for the rest.
 */
#include "plugins/playlist_audio/media_time.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace playlist_audio {

CMTime timeFromMicroseconds(int64_t microseconds) {
  return CMTimeMake(microseconds, kMicrosecondTimescale);
}

int32_t millisecondsFromTime(CMTime time) {
  // Exactly, for a number: in floating point 1.003 s is 1002.99... ms, and would read as 1002.
  if (CMTIME_IS_NUMERIC(time) && time.timescale > 0) {
    // The 128-bit product cannot overflow for any 64-bit value, and the division truncates toward
    // zero, so a value of 1003 at timescale 1000 gives 1003 ms.
    __int128 milliseconds = static_cast<__int128>(time.value) * 1000 / time.timescale;
    return static_cast<int32_t>(std::clamp<__int128>(milliseconds,
                                                     std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
  }
  double milliseconds = CMTimeGetSeconds(time) * 1000.0;
  if (std::isnan(milliseconds)) return 0;
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  // The bounds are checked before the cast, which would be undefined for an out-of-range double.
  if (milliseconds >= kMax) return std::numeric_limits<int32_t>::max();
  if (milliseconds <= kMin) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::trunc(milliseconds));
}

bool isFiniteTime(CMTime time) { return std::isfinite(CMTimeGetSeconds(time)); }

}  // namespace playlist_audio
