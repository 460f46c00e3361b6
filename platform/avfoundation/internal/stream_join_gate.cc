/*
 * A process-wide gate that decides when a decoder's join runs: a join for a held kind is queued
 * under the mutex, and any other runs at once. Releasing a kind drops its hold, takes its queued
 * joins out in arrival order, and runs them on the caller's thread.
 */
#include "platform/avfoundation/internal/stream_join_gate.h"

namespace avfoundation::internal {

StreamJoinGate& StreamJoinGate::shared() {
  static StreamJoinGate gate;
  return gate;
}

void StreamJoinGate::join(StreamKind kind, std::function<void()> join) {
  {
    std::lock_guard lock(mutex_);
    if (held_.contains(kind)) {
      waiting_.emplace_back(kind, std::move(join));
      return;
    }
  }
  join();
}

void StreamJoinGate::hold(StreamKind kind) {
  std::lock_guard lock(mutex_);
  held_.insert(kind);
}

void StreamJoinGate::release(StreamKind kind) {
  std::vector<std::function<void()>> released;
  {
    std::lock_guard lock(mutex_);
    held_.erase(kind);
    std::erase_if(waiting_, [&](auto& entry) {
      if (entry.first != kind) return false;
      released.push_back(std::move(entry.second));
      return true;
    });
  }
  // The joins run after the lock is dropped, so a join that calls join, hold or release again does
  // not deadlock on the mutex.
  for (const auto& join : released) join();
}

}  // namespace avfoundation::internal
