// A descriptor that wakes a thread waiting in poll(2) or epoll: an eventfd any thread may signal.
//
// One policy holds wherever the host makes one: when none can be had (no descriptor to spare),
// nothing ends the host. Its owner does without it, either looking at what it waits for at a
// bounded interval instead of being woken (and trying again for one later), or refusing the work
// it was for with the errno so that the caller hears; it says so where it can reach the log.
#pragma once

#include "platform/system/unique_fd.h"

namespace libsystem {

// eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK): empty, with errno set, when none can be had.
UniqueFd makeWakeDescriptor();
// Makes `fd` readable (POLLIN) until it is cleared. Any thread; only a write(2), so a signal
// handler may call it.
void signalWakeDescriptor(int fd);
// Takes the signals that came, so that `fd` is no longer readable.
void clearWakeDescriptor(int fd);

}  // namespace libsystem
