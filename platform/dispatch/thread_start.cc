#include "platform/dispatch/thread_start.h"

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/dispatch/testing/thread_start_controls.h"

namespace dispatch {
namespace {

// Process-wide, like the threads it stands for.
std::atomic<int> failures_asked{0};

}  // namespace

std::optional<std::thread> startThread(std::function<void()> body, int* error) {
  int failure = 0;
  if (failures_asked.load() > 0 && failures_asked.fetch_sub(1) > 0) {
    failure = EAGAIN;
  } else {
    try {
      return std::thread(std::move(body));
    } catch (const std::system_error& refused) {
      failure = refused.code().value() != 0 ? refused.code().value() : EAGAIN;
    }
  }
  if (error) *error = failure;
  return std::nullopt;
}

int startDetachedThread(std::function<void()> body) {
  int error = 0;
  auto thread = startThread(std::move(body), &error);
  if (!thread) return error;
  thread->detach();
  return 0;
}

namespace testing {

void failThreadStarts(int count) { failures_asked = count; }

}  // namespace testing
}  // namespace dispatch
