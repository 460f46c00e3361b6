// The end of the process. Once the application's run loop has ended, the main thread finishes
// what was registered to be finished before exit (answers a Dart side is still owed, the engine's
// shutdown), running the main queue meanwhile, then ends every thread the process started
// (thread_start.h): timers not yet due are dropped, the pool runs the jobs already queued and its
// workers leave, and each thread that runs for the life of the process is asked to return. Only
// then may the process exit: no thread of its own still runs while it tears itself down.
#pragma once

#include <functional>
#include <memory>

#include "platform/dispatch/dispatch_time.h"

namespace dispatch {

// Work for the process's end, given its deadline; it runs on the main thread, after the work
// registered before it, for as long as the returned token is held.
using ProcessEndWork = std::function<void(Clock::time_point deadline)>;
[[nodiscard]] std::shared_ptr<void> atProcessEnd(ProcessEndWork work);

// Main thread, once, after the run loop: runs the registered work, then ends the threads. Answers
// how many threads still ran at `deadline` (0: every one ended).
int endProcess(Clock::time_point deadline);

}  // namespace dispatch
