// The threads this process starts for itself (the pool's workers, the timer thread, the worker
// hub, the display links' and the network watcher's). The system may have none to give (a thread
// limit reached, no memory for a stack): that is an answer its callers handle, never an exception
// that ends the process.
//
// Every one of them is counted while its body runs, so that the process, as it ends
// (process_end.h), can end them all before it exits: none is left running while the process
// tears itself down, holding thread-local state the sanitizers would take for a leak.
#pragma once

#include <functional>
#include <optional>
#include <thread>

namespace dispatch {

// Runs `body` on a thread of its own that nobody but the process joins: it is joined once `body`
// has returned (at the next start, or at the process's end). When the process ends, `stop` (if
// given) is called, from another thread, and must make a `body` that would run on return soon.
// Answers 0, or the errno when no thread could be made (EAGAIN, say, or ECANCELED once the
// process is ending); `body` is then dropped unrun.
int startDetachedThread(std::function<void()> body, std::function<void()> stop = nullptr);

// Runs `body` on a thread of its own that the caller joins. Answers nullopt when no thread could
// be made, with the errno in `*error` when asked for; `body` is then dropped unrun.
std::optional<std::thread> startThread(std::function<void()> body, int* error = nullptr);

// Whether the process has begun to end its threads: a loop that runs for the life of the process
// returns once it sees this (its `stop` wakes it).
bool threadsEnding();

}  // namespace dispatch
