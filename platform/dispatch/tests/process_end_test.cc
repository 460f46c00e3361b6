// The end of a process: what was registered for it runs first, then every thread the process
// started has ended before endProcess returns. A program of its own, since the end is the
// process's: ctest runs the one test in a process of its own too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/process_end.h"
#include "platform/dispatch/testing/main_queue_pump.h"
#include "platform/dispatch/testing/process_threads.h"
#include "platform/dispatch/thread_pool.h"
#include "platform/dispatch/thread_start.h"

namespace {

using std::chrono::seconds;

// Counts the threads whose thread-local destructors have run: those of a thread still alive at
// exit are what the sanitizers took for a leak.
std::atomic<int> thread_locals_destroyed{0};
struct ThreadLocalWithDestructor {
  bool used = false;
  ~ThreadLocalWithDestructor() {
    if (used) ++thread_locals_destroyed;
  }
};
thread_local ThreadLocalWithDestructor thread_local_state;

// A service that runs for the life of the process until it is stopped.
struct Service {
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  void run() {
    thread_local_state.used = true;
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return stopping; });
  }
  void stop() {
    std::lock_guard lock(mutex);
    stopping = true;
    changed.notify_all();
  }
};

TEST(ProcessEndTest, EveryThreadTheProcessStartedEndsBeforeItExits) {
  // A sanitizer may run a thread of its own from the first thread started on.
  std::thread([] {}).join();
  const int threads_at_start = dispatch::testing::threadCount();
  // Pool workers busy with serial and global work that hops to the main queue and back.
  auto queue = dispatch_queue_create("test.end", DISPATCH_QUEUE_SERIAL);
  std::atomic<int> finished{0};
  constexpr int kJobs = 64;
  for (int index = 0; index < kJobs; ++index) {
    auto target = index % 2 == 0 ? queue : dispatch_get_global_queue(0, 0);
    dispatch_async(target, [&finished] {
      thread_local_state.used = true;
      dispatch_sync(dispatch_get_main_queue(), [] {});
      ++finished;
    });
  }
  // A timer not yet due, and a service thread that runs until it is stopped.
  bool late_timer_fired = false;
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 3600 * NSEC_PER_SEC), dispatch_get_main_queue(),
                 [&] { late_timer_fired = true; });
  static Service service;
  ASSERT_EQ(dispatch::startDetachedThread([] { service.run(); }, [] { service.stop(); }), 0);
  std::vector<std::string> order;
  auto first = dispatch::atProcessEnd([&](dispatch::Clock::time_point) { order.push_back("first"); });
  auto dropped = dispatch::atProcessEnd([&](dispatch::Clock::time_point) { order.push_back("dropped"); });
  auto second = dispatch::atProcessEnd([&](dispatch::Clock::time_point) {
    order.push_back("second");
  });
  dropped.reset();
  ASSERT_GT(dispatch::testing::threadCount(), threads_at_start);

  EXPECT_EQ(dispatch::endProcess(dispatch::Clock::now() + seconds(60)), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(finished.load(), kJobs) << "the jobs queued before the end ran";
  EXPECT_EQ(dispatch::ThreadPool::shared().threads(), 0);
  EXPECT_EQ(dispatch::testing::threadCount(), threads_at_start) << "only the threads there were before";
  EXPECT_GE(thread_locals_destroyed.load(), 2) << "the workers' and the service's";
  EXPECT_FALSE(late_timer_fired);

  // Nothing starts any more; what is given to the pool or the timers is dropped.
  bool ran = false;
  dispatch_async(dispatch_get_global_queue(0, 0), [&ran] { ran = true; });
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 0), dispatch_get_global_queue(0, 0),
                 [&ran] { ran = true; });
  EXPECT_EQ(dispatch::startDetachedThread([] {}), ECANCELED);
  EXPECT_FALSE(dispatch::startThread([] {}));
  EXPECT_EQ(dispatch::testing::threadCount(), threads_at_start);
  EXPECT_FALSE(ran);
}

}  // namespace
