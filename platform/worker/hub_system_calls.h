// The system calls by which the worker hub gets what it cannot do without: a wake descriptor, a
// channel for each worker, a wait for events. Each may fail for want of resources (and a test can
// make it fail, see testing/hub_call_controls.h); each answers as the system call does.
#pragma once

#include <sys/epoll.h>

namespace worker {

// libsystem::makeWakeDescriptor, given up to the caller.
int makeWakeDescriptor();
// socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends).
int makeChannelPair(int ends[2]);
// epoll_wait.
int waitForEvents(int epollFd, epoll_event* events, int maxEvents, int timeoutMilliseconds);

}  // namespace worker
