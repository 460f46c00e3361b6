#include "platform/dispatch/thread_start.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "platform/dispatch/internal_process_threads.h"
#include "platform/dispatch/testing/thread_start_controls.h"

namespace dispatch {
namespace {

// Process-wide, like the threads it stands for.
std::atomic<int> failures_asked{0};

// A thread made for `body`, or the errno of the refusal.
std::optional<std::thread> makeThread(std::function<void()> body, int& error) {
  if (failures_asked.load() > 0 && failures_asked.fetch_sub(1) > 0) {
    error = EAGAIN;
    return std::nullopt;
  }
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error& refused) {
    error = refused.code().value() != 0 ? refused.code().value() : EAGAIN;
  }
  return std::nullopt;
}

}  // namespace

namespace internal {

ProcessThreads& ProcessThreads::shared() {
  static auto* const threads = [] {
    auto* made = new ProcessThreads();
    // A process that exits without ending its threads (a test program) still joins those that
    // returned: the sanitizers take a thread neither joined nor detached for a leak.
    std::atexit([] { ProcessThreads::shared().joinReturned(); });
    return made;
  }();
  return *threads;
}

void ProcessThreads::joinReturned() {
  std::vector<std::thread> returned;
  {
    std::lock_guard lock(mutex_);
    returned = takeReturnedLocked();
  }
  for (auto& thread : returned) thread.join();
}

bool ProcessThreads::ending() const {
  std::lock_guard lock(mutex_);
  return ending_;
}

std::function<void()> ProcessThreads::counted(std::function<void()> body,
                                              std::optional<std::list<Owned>::iterator> owned) {
  return [this, body = std::move(body), owned]() mutable {
    {
      // What the body captured goes with it, before the thread counts itself out.
      auto run = std::move(body);
      run();
    }
    std::lock_guard lock(mutex_);
    --running_;
    if (owned) (*owned)->returned = true;
    returned_.notify_all();
  };
}

std::vector<std::thread> ProcessThreads::takeReturnedLocked() {
  std::vector<std::thread> returned;
  for (auto entry = owned_.begin(); entry != owned_.end();) {
    if (entry->returned && entry->thread.joinable()) {
      returned.push_back(std::move(entry->thread));
      entry = owned_.erase(entry);
    } else {
      ++entry;
    }
  }
  return returned;
}

std::optional<std::thread> ProcessThreads::start(std::function<void()> body, int& error) {
  std::lock_guard lock(mutex_);
  if (ending_) {
    error = ECANCELED;
    return std::nullopt;
  }
  auto thread = makeThread(counted(std::move(body), std::nullopt), error);
  if (thread) ++running_;
  return thread;
}

int ProcessThreads::startOwned(std::function<void()> body, std::function<void()> stop) {
  std::vector<std::thread> returned;
  int error = 0;
  {
    std::lock_guard lock(mutex_);
    returned = takeReturnedLocked();
    if (ending_) {
      error = ECANCELED;
    } else {
      auto entry = owned_.insert(owned_.end(), Owned{{}, std::move(stop), false});
      // The thread marks its entry under this lock: it waits until the entry holds it.
      if (auto thread = makeThread(counted(std::move(body), entry), error)) {
        entry->thread = std::move(*thread);
        ++running_;
      } else {
        owned_.erase(entry);
      }
    }
  }
  // Those returned have left their bodies: joining them waits only for their exit.
  for (auto& thread : returned) thread.join();
  return error;
}

int ProcessThreads::endAll(std::chrono::steady_clock::time_point deadline) {
  std::vector<std::function<void()>> stops;
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    for (auto& entry : owned_) {
      if (!entry.returned && entry.stop) stops.push_back(entry.stop);
    }
  }
  for (const auto& stop : stops) stop();
  std::vector<std::thread> returned;
  int running = 0;
  {
    std::unique_lock lock(mutex_);
    returned_.wait_until(lock, deadline, [this] { return running_ == 0; });
    returned = takeReturnedLocked();
    running = running_;
  }
  for (auto& thread : returned) thread.join();
  return running;
}

}  // namespace internal

std::optional<std::thread> startThread(std::function<void()> body, int* error) {
  int failure = 0;
  auto thread = internal::ProcessThreads::shared().start(std::move(body), failure);
  if (!thread && error) *error = failure;
  return thread;
}

int startDetachedThread(std::function<void()> body, std::function<void()> stop) {
  return internal::ProcessThreads::shared().startOwned(std::move(body), std::move(stop));
}

bool threadsEnding() { return internal::ProcessThreads::shared().ending(); }

namespace testing {

void failThreadStarts(int count) { failures_asked = count; }

}  // namespace testing
}  // namespace dispatch
