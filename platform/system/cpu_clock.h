// The CPU time a thread or a process has used. A loaded machine cannot inflate it, unlike the time
// that passes: budgets, and the tests and benchmarks that bound work, read it.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <optional>

namespace libsystem {

// What a CPU-time clock (the calling thread's, this process's, one from clock_getcpuclockid)
// has counted; zero for a clock that cannot be read.
inline std::chrono::nanoseconds cpuTime(clockid_t clock) {
  timespec now{};
  if (::clock_gettime(clock, &now) != 0) return {};
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

inline double cpuSeconds(clockid_t clock) {
  return std::chrono::duration<double>(cpuTime(clock)).count();
}

inline std::chrono::nanoseconds threadCpuTime() { return cpuTime(CLOCK_THREAD_CPUTIME_ID); }
inline double threadCpuSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// Every thread of this process.
inline std::chrono::nanoseconds processCpuTime() { return cpuTime(CLOCK_PROCESS_CPUTIME_ID); }
inline double processCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// Every thread of another process; none once it cannot be read (it has ended).
inline std::optional<std::chrono::nanoseconds> processCpuTime(pid_t pid) {
  clockid_t clock{};
  timespec used{};
  if (pid <= 0 || ::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0) {
    return std::nullopt;
  }
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

}  // namespace libsystem
