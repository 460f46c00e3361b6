// The threads this process starts for itself (the pool's workers, the timer thread, the worker
// hub, the display links' and the network watcher's). The system may have none to give (a thread
// limit reached, no memory for a stack): that is an answer its callers handle, never an exception
// that ends the process.
#pragma once

#include <functional>
#include <optional>
#include <thread>

namespace dispatch {

// Runs `body` on a detached thread of its own. Answers 0, or the errno when no thread could be
// made (EAGAIN, say); `body` is then dropped unrun.
int startDetachedThread(std::function<void()> body);

// Runs `body` on a thread of its own that the caller joins. Answers nullopt when no thread could
// be made, with the errno in `*error` when asked for; `body` is then dropped unrun.
std::optional<std::thread> startThread(std::function<void()> body, int* error = nullptr);

}  // namespace dispatch
