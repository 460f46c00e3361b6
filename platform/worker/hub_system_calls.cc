/*
 * Lets a test make the hub's three system calls fail on demand. Each wrapper first asks
 * failsAsAsked, which consumes one requested failure per call, sets errno and makes the wrapper
 * return -1; otherwise the real call runs. failHubCalls arms a call's count and error, and
 * failedHubCalls reads its running total.
 */
#include "platform/worker/hub_system_calls.h"

#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "platform/system/wake_descriptor.h"
#include "platform/worker/testing/hub_call_controls.h"

namespace worker {
namespace {

using testing::HubCall;

struct AskedFailures {
  std::atomic<int> left{0};
  std::atomic<int> error{0};
  std::atomic<int> failed{0};
};

// Process-wide, like the hub whose calls they stand for.
std::array<AskedFailures, 3> asked_failures;

// The enum's three values index the three entries directly.
AskedFailures& failuresOf(HubCall call) { return asked_failures[static_cast<size_t>(call)]; }

// Whether the call is to fail as asked: errno is then set.
bool failsAsAsked(HubCall call) {
  auto& asked = failuresOf(call);
  // fetch_sub answers the count before decrementing, so with one failure left and two racing
  // callers only one fails; a count driven below zero still reads as none.
  if (asked.left.load() <= 0 || asked.left.fetch_sub(1) <= 0) return false;
  asked.failed.fetch_add(1);
  errno = asked.error.load();
  return true;
}

}  // namespace

int makeWakeDescriptor() {
  if (failsAsAsked(HubCall::wakeDescriptor)) return -1;
  return libsystem::makeWakeDescriptor().release();
}

int makeChannelPair(int ends[2]) {
  if (failsAsAsked(HubCall::channelPair)) return -1;
  return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
}

int waitForEvents(int epollFd, epoll_event* events, int maxEvents, int timeoutMilliseconds) {
  if (failsAsAsked(HubCall::wait)) return -1;
  return ::epoll_wait(epollFd, events, maxEvents, timeoutMilliseconds);
}

namespace testing {

void failHubCalls(HubCall call, int count, int error) {
  auto& asked = failuresOf(call);
  // The error is stored before the count, so a caller that sees the new count reads the new error.
  asked.error = error;
  asked.left = count;
}

int failedHubCalls(HubCall call) { return failuresOf(call).failed.load(); }

}  // namespace testing
}  // namespace worker
