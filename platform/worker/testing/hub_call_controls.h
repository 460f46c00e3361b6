// A test's control of the worker hub's system calls: the next ones fail as the system fails them.
#pragma once

namespace worker::testing {

enum class HubCall { wakeDescriptor, channelPair, wait };

// The next `count` calls of `call` fail with `error`; a count of 0 ends the failures.
void failHubCalls(HubCall call, int count, int error);
// How many calls of `call` have failed so, in all.
int failedHubCalls(HubCall call);

}  // namespace worker::testing
