// What the framework model's tests share: a log of the notes a delegate takes on the framework's
// threads, and the wait for an operation's completion.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_error.h"
#include "platform/webrtc/testing/bounded_wait.h"

namespace webrtc::testing {

// Notes in the order taken, from any thread.
class NoteLog {
 public:
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(notes_, {});
  }
  // How many notes start with `prefix`.
  size_t count(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    return std::count_if(notes_.begin(), notes_.end(),
                         [&](const std::string& note) { return note.rfind(prefix, 0) == 0; });
  }

 protected:
  void note(std::string text) {
    std::lock_guard lock(mutex_);
    notes_.push_back(std::move(text));
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> notes_;
};

// Starts an operation with a completion and waits, bounded, for the error it completes with.
inline std::optional<NSError> completionError(
    const std::function<void(std::function<void(std::optional<NSError>)>)>& start) {
  auto done = dispatch_semaphore_create(0);
  auto result = std::make_shared<std::optional<NSError>>();
  start([done, result](std::optional<NSError> error) {
    *result = error;
    dispatch_semaphore_signal(done);
  });
  waitOrAbort(done, "a framework completion");
  return *result;
}

}  // namespace webrtc::testing
