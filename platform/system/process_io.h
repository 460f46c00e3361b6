// What the kernel has counted of this process's input: tests that bound what a path reads compare
// two counts.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace libsystem {

// Bytes read through read calls so far, by every thread of this process (those gone too); zero
// when the count cannot be read.
inline uint64_t bytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

}  // namespace libsystem
