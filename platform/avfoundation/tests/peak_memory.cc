#include "platform/avfoundation/tests/peak_memory.h"

#include <fstream>
#include <string>

namespace avfoundation::testing {
namespace {

// The high-water mark of this process's resident memory, in bytes; 0 when it cannot be read.
int64_t peakBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    int64_t kilobytes = 0;
    if (key == "VmHWM:" && status >> kilobytes) return kilobytes * 1024;
  }
  return 0;
}

}  // namespace

PeakMemory::PeakMemory()
    : started_(static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5")),
      start_(peakBytes()) {}

int64_t PeakMemory::grownBy() const { return peakBytes() - start_; }

}  // namespace avfoundation::testing
