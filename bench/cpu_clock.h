// CPU time for the ratios of paths to their baselines: time spent waiting for a CPU while other
// work shares the machine counts on neither side, so a ratio holds from one run to the next.
// Waits that are part of the work (a disk's sync, a thread's wake-up) are not counted either:
// what is compared is the work each side makes the machine do.
#pragma once

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include "bench/process_tree.h"
#include "platform/system/cpu_clock.h"

namespace bench {

using libsystem::cpuSeconds;
// Every thread of this process: the plug-ins' workers and the main queue included.
using libsystem::processCpuSeconds;

// Every thread of another process (a child of this one); 0 when it cannot be read.
inline double processCpuSeconds(pid_t pid) {
  const auto used = libsystem::processCpuTime(pid).value_or(std::chrono::nanoseconds(0));
  return std::chrono::duration<double>(used).count();
}

// Every live process below `parent` (this one by default; a worker the platform started, say):
// their CPU counts with the work they do for this process.
inline double descendantsCpuSeconds(pid_t parent = getpid()) {
  double total = 0;
  for (pid_t child : childrenOf(parent)) {
    total += processCpuSeconds(child) + descendantsCpuSeconds(child);
  }
  return total;
}

}  // namespace bench
