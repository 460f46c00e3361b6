// One process-wide thread that hands delayed blocks to their queues when they fall due.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "platform/dispatch/dispatch_time.h"

namespace dispatch {

class TimerThread {
 public:
  static TimerThread& shared();
  void schedule(Clock::time_point due, std::function<void()> fire);

  // Whether a timer's time has come and it has not yet handed its block on (or is handing it on).
  bool anyDueOrFiring() const;

  // The process is ending (process_end.h): timers not yet fired, and those scheduled from now on,
  // are dropped unfired, and the thread ends.
  void close();

 private:
  TimerThread();
  void loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<std::pair<Clock::time_point, uint64_t>, std::function<void()>> timers_;
  uint64_t next_sequence_ = 0;
  bool firing_ = false;
  bool running_ = false;
  bool closed_ = false;
};

}  // namespace dispatch
