// How far this process's peak resident memory grows over a stretch of a test. Making one sets the
// kernel's high-water mark back to what is resident now, so the growth is the stretch's own.
#pragma once

#include <cstdint>

namespace avfoundation::testing {

// ThreadSanitizer's shadow is several times what the program touches, so there the peak says
// nothing about the program's own memory.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kPeakMemoryIsTheProgramsOwn = false;
#else
inline constexpr bool kPeakMemoryIsTheProgramsOwn = true;
#endif

class PeakMemory {
 public:
  PeakMemory();

  // False when the mark could not be set back: the growth then counts from an older peak.
  bool started() const { return started_; }
  // The peak since this was made, less what was resident then, in bytes.
  int64_t grownBy() const;

 private:
  bool started_;
  int64_t start_;
};

}  // namespace avfoundation::testing
