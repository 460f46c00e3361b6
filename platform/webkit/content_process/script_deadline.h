// When a page's scripts must stop. Their budget counts the CPU time of the thread that runs them,
// so that a page that finishes within its budget on an idle machine is not stopped because the
// machine is busy; a wall-clock backstop, far later, bounds what uses no CPU (a page waiting for
// the host to take its messages) and a thread starved for good.
#pragma once

#include <chrono>
#include <optional>

#include "platform/system/cpu_clock.h"

namespace webkit {

// Where a deadline reads the time: the calling thread's CPU clock and the steady clock.
class ScriptClocks {
 public:
  using Clock = std::chrono::steady_clock;
  virtual std::chrono::nanoseconds threadCpuTime() const = 0;
  virtual Clock::time_point now() const = 0;
  // The system's clocks.
  static const ScriptClocks& system();

 protected:
  ~ScriptClocks() = default;
};

namespace internal {
class SystemScriptClocks final : public ScriptClocks {
 public:
  std::chrono::nanoseconds threadCpuTime() const override { return libsystem::threadCpuTime(); }
  Clock::time_point now() const override { return Clock::now(); }
};
}  // namespace internal

inline const ScriptClocks& ScriptClocks::system() {
  static const internal::SystemScriptClocks clocks;
  return clocks;
}

struct ScriptDeadline {
  using Clock = ScriptClocks::Clock;

  // A process given a twentieth of one CPU still has its whole budget before the backstop: a
  // page that needed 3 s of its 5 s was seen given a tenth on a loaded machine.
  static constexpr int kLeastCpuShareDivisor = 20;
  // The backstop of a budget: twenty times the budget and 5 s more (105 s for 5 s).
  static constexpr Clock::duration backstopOf(Clock::duration budget) {
    return kLeastCpuShareDivisor * budget + std::chrono::seconds(5);
  }
  // `budget` of this thread's CPU time from now, within its backstop.
  static ScriptDeadline after(std::chrono::nanoseconds budget,
                              const ScriptClocks& clocks = ScriptClocks::system()) {
    return {clocks.threadCpuTime() + budget, clocks.now() + backstopOf(budget), clocks};
  }
  // A deadline of wall-clock time alone.
  ScriptDeadline(Clock::time_point wallTime) : wall(wallTime) {}  // NOLINT: a time point is one
  ScriptDeadline(std::optional<std::chrono::nanoseconds> cpuTime, Clock::time_point wallTime,
                 const ScriptClocks& clocks = ScriptClocks::system())
      : cpu(cpuTime), wall(wallTime), clocks_(&clocks) {}

  // Whether the calling thread (the one the budget counts) is past it.
  bool passed() const {
    return clocks_->now() >= wall || (cpu && clocks_->threadCpuTime() >= *cpu);
  }

  std::optional<std::chrono::nanoseconds> cpu;
  Clock::time_point wall;

 private:
  const ScriptClocks* clocks_ = &ScriptClocks::system();
};

}  // namespace webkit
