/*
 * Tests the dispatch layer, with the test thread as the main thread: main-queue blocks run only
 * while `runUntil` or `drainUntilIdle` pumps them. The tests cover serial queues, where an empty
 * `dispatch_sync` at the end waits for every block queued before it, and a `ThreadPool` that grows
 * when its workers are busy and shrinks when they sit idle. They also cover timers and sources,
 * which post to queues from the timer thread, and `dispatch_once`. The last test runs in a child
 * process, so it sees a pool with no workers and a thread start that is made to fail.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/dispatch.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/testing/main_queue_pump.h"
#include "platform/dispatch/testing/thread_start_controls.h"
#include "platform/dispatch/thread_pool.h"
#include "platform/system/testing/wake_descriptor_failures.h"

namespace {

using dispatch::testing::drainUntilIdle;
using dispatch::testing::runUntil;

TEST(DispatchTest, MainQueueRunsOnTheMainThreadWhenPumped) {
  bool ran_on_main = false;
  // The block is posted from another thread, and that thread is joined before pumping, so the
  // block can only run when `runUntil` pumps the main queue on this thread.
  std::thread([&] {
    dispatch_async(dispatch_get_main_queue(), [&] { ran_on_main = dispatch::isMainThread(); });
  }).join();
  EXPECT_TRUE(runUntil([&] { return ran_on_main; }));
}

// A queue made with no descriptor to spare does without its wake descriptor: a block posted
// while the loop waits on a watched descriptor still runs, within its bounded wait.
TEST(DispatchTest, AMainQueueWithoutAWakeDescriptorStillRunsBlocksWhileWatching) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  // Reset at the end, even when construction failed, so that the failure asked for here does not
  // reach queues made by later tests.
  libsystem::testing::failWakeDescriptors(std::numeric_limits<int>::max(), EMFILE);
  std::optional<dispatch::MainQueue> queue;
  EXPECT_NO_THROW(queue.emplace());
  bool ran = false;
  if (queue) {
    queue->watchReadable(ends[0], [] { return true; }, [] {});
    // Posted once the loop is most likely waiting on the pipe, which never becomes readable: an
    // unbounded wait would last until the deadline.
    std::thread poster([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      queue->async([&] { ran = true; });
    });
    const auto deadline = dispatch::Clock::now() + std::chrono::seconds(30);
    // `runOne` answers true only once it has run a block; the 30-second deadline is there only to
    // bound a loop that never wakes.
    EXPECT_TRUE(queue->runOne(deadline));
    EXPECT_LT(dispatch::Clock::now(), deadline);
    poster.join();
    queue->stopWatching();
  }
  libsystem::testing::failWakeDescriptors(0, 0);
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_TRUE(ran);
}

// A termination request goes ahead of what waits; a block that makes way for it goes on next.
TEST(DispatchTest, UrgentWorkRunsAheadOfWaitingBlocksAndAResumedBlockKeepsItsPlace) {
  auto queue = dispatch::MainQueue::shared();
  std::vector<std::string> order;
  dispatch_async(dispatch_get_main_queue(), [&] {
    order.push_back("long, first part");
    // Order: the first part runs, the urgent block is queued ahead of "queued before", and
    // `resumeFirst` places the second part right after it, so "queued before" comes last.
    queue->asyncUrgent([&] { order.push_back("urgent"); });
    EXPECT_TRUE(queue->urgentWaiting());
    queue->resumeFirst([&] { order.push_back("long, second part"); });
  });
  dispatch_async(dispatch_get_main_queue(), [&] { order.push_back("queued before"); });
  ASSERT_TRUE(drainUntilIdle());
  EXPECT_FALSE(queue->urgentWaiting());
  EXPECT_EQ(order, (std::vector<std::string>{"long, first part", "urgent", "long, second part",
                                             "queued before"}));
}

TEST(DispatchTest, SerialQueueRunsBlocksOneAtATimeInOrder) {
  auto queue = dispatch_queue_create("test.serial", DISPATCH_QUEUE_SERIAL);
  std::vector<int> order;
  std::atomic<int> running{0};
  bool overlapped = false;
  // 200 blocks give the worker plenty of chances to overlap them or reorder them; `running` rising
  // above 1 would mean two blocks ran at once.
  for (int i = 0; i < 200; ++i) {
    dispatch_async(queue, [&, i] {
      if (++running > 1) overlapped = true;
      order.push_back(i);
      --running;
    });
  }
  dispatch_sync(queue, [] {});
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(overlapped);
}

TEST(DispatchTest, SyncFromTheSameSerialQueueRunsInlineInsteadOfDeadlocking) {
  auto queue = dispatch_queue_create("test.reentry", DISPATCH_QUEUE_SERIAL);
  bool inner = false;
  // A nested sync that waited for the outer block to finish would never return.
  dispatch_sync(queue, [&] { dispatch_sync(queue, [&] { inner = true; }); });
  EXPECT_TRUE(inner);
}

// The eight blocks wait for each other for up to 5 seconds, so they hold eight workers at once;
// after `kIdleLifetime` (5 s) of idling each worker leaves, and the 15-second wait leaves room for
// both.
TEST(DispatchTest, IdleWorkersLeaveThePool) {
  // Eight blocks running at once take eight workers; once they are done, nothing keeps them.
  constexpr int kBusy = 8;
  std::mutex mutex;
  std::condition_variable all_in;
  int running = 0;
  for (int i = 0; i < kBusy; ++i) {
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
      std::unique_lock lock(mutex);
      ++running;
      all_in.notify_all();
      all_in.wait_for(lock, std::chrono::seconds(5), [&] { return running == kBusy; });
    });
  }
  ASSERT_TRUE(runUntil([&] { return dispatch::ThreadPool::shared().outstandingJobs() == 0; }));
  EXPECT_GE(running, kBusy);
  EXPECT_TRUE(runUntil([] { return dispatch::ThreadPool::shared().threads() == 0; },
                       std::chrono::seconds(15)));
}

TEST(DispatchTest, SyncOnASerialQueueNeedsNoPoolThread) {
  // Every pool thread is taken, and more work waits for one.
  auto release = dispatch_semaphore_create(0);
  std::atomic<int> taken{0};
  // With 130 blockers, 128 take every worker the pool may start, and 2 stay queued in the pool
  // with no worker to run them.
  constexpr int kBlockers = dispatch::ThreadPool::kMaxThreads + 2;
  for (int i = 0; i < kBlockers; ++i) {
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&, release] {
      ++taken;
      dispatch_semaphore_wait(release, DISPATCH_TIME_FOREVER);
    });
  }
  // Were sync to wait for the pool, the watchdog frees it: the test then fails, never hangs.
  std::promise<void> synced;
  std::atomic<bool> freed_by_watchdog{false};
  std::thread watchdog([&, done = synced.get_future(), release] {
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
      freed_by_watchdog = true;
      for (int i = 0; i < kBlockers; ++i) dispatch_semaphore_signal(release);
    }
  });
  // The sync below must only start once the pool is truly full; otherwise it could pass by
  // borrowing a free worker.
  EXPECT_TRUE(runUntil([&] { return taken == dispatch::ThreadPool::kMaxThreads; }));

  auto queue = dispatch_queue_create("test.starved", DISPATCH_QUEUE_SERIAL);
  std::vector<int> order;
  std::thread::id ran_on;
  dispatch_async(queue, [&] { order.push_back(1); });
  dispatch_sync(queue, [&] {
    order.push_back(2);
    ran_on = std::this_thread::get_id();
  });
  synced.set_value();
  watchdog.join();

  EXPECT_FALSE(freed_by_watchdog);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // The sync block ran on the calling thread, not on a pool worker.
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  // The semaphore gets 130 signals in all, one for each blocker's wait: either here or from the
  // watchdog, never from both.
  if (!freed_by_watchdog) {
    for (int i = 0; i < kBlockers; ++i) dispatch_semaphore_signal(release);
  }
  // Once released, the 128 blockers return and the 2 queued jobs run; the drain waits for all of
  // them through `outstandingJobs`.
  EXPECT_TRUE(drainUntilIdle());
}

TEST(DispatchTest, SyncCallersAndAsyncBlocksShareASerialQueueInOrder) {
  auto queue = dispatch_queue_create("test.mixed", DISPATCH_QUEUE_SERIAL);
  // The queue runs one block at a time, so no block writes `seen` while another does.
  std::vector<int> seen;  // guarded by the queue itself
  std::atomic<int> running{0}, overlaps{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // The value stores the caller and the step: caller 2, step 37 gives 2037, so `value /
        // 1000` is the caller and `value % 1000` is the step.
        auto record = [&, value = t * 1000 + i] {
          if (++running > 1) ++overlaps;
          seen.push_back(value);
          --running;
        };
        // Every third block is sync, so each caller mixes sync and async blocks, and a sync must
        // wait behind its own earlier async ones.
        i % 3 == 0 ? dispatch_sync(queue, record) : dispatch_async(queue, record);
      }
    });
  }
  for (auto& caller : callers) caller.join();
  dispatch_sync(queue, [] {});
  ASSERT_EQ(seen.size(), 800u);
  EXPECT_EQ(overlaps, 0);
  std::vector<int> last(4, -1);  // each caller's blocks ran in the order it gave them
  for (int value : seen) {
    EXPECT_GT(value % 1000, last[value / 1000]);
    last[value / 1000] = value % 1000;
  }
}

TEST(DispatchTest, QueueSpecificKeysIdentifyTheRunningQueue) {
  // Only the key's address is used, and a static gives it an address unique to this test.
  static int key;
  int context = 7;
  auto queue = dispatch_queue_create("test.specific", DISPATCH_QUEUE_SERIAL);
  dispatch_queue_set_specific(queue, &key, &context);
  void* seen = nullptr;
  dispatch_sync(queue, [&] { seen = dispatch_get_specific(&key); });
  EXPECT_EQ(seen, &context);
  // Outside the queue, no running queue holds the key.
  EXPECT_EQ(dispatch_get_specific(&key), nullptr);
  EXPECT_STREQ(dispatch_queue_get_label(queue), "test.specific");
}

TEST(DispatchTest, GlobalQueuesRunConcurrentlyAndDrainWaitsForThem) {
  std::atomic<int> done{0};
  auto release = dispatch_semaphore_create(0);
  // Two blocks that wait for each other only finish if they run at the same time.
  for (int i = 0; i < 2; ++i) {
    dispatch_async(dispatch_get_global_queue(QOS_CLASS_USER_INITIATED, 0), [&, release] {
      dispatch_semaphore_signal(release);
      dispatch_semaphore_wait(release, dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC));
      dispatch_semaphore_signal(release);
      ++done;
    });
  }
  // A running pool job still counts in `outstandingJobs`, so the drain cannot end while either
  // block waits.
  EXPECT_TRUE(drainUntilIdle());
  EXPECT_EQ(done, 2);
}

TEST(DispatchTest, ABurstOfBlocksGetsAWorkerEach) {
  // One idle worker, then a burst of blocks that can only finish together.
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [] {});
  // Leaves a single idle worker behind. In `submit`, a woken worker still counts as idle until it
  // takes a job: with 1 idle worker and 2 jobs queued, 2 > 1 starts a second worker.
  ASSERT_TRUE(drainUntilIdle());
  constexpr int kBurst = 16;
  std::mutex mutex;
  std::condition_variable arrived_changed;
  int arrived = 0;
  std::atomic<int> met{0};
  for (int i = 0; i < kBurst; ++i) {
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
      std::unique_lock lock(mutex);
      ++arrived;
      arrived_changed.notify_all();
      // A block that gets no worker never arrives; then `arrived` stays below 16, each wait times
      // out after 5 seconds, and `met` falls short.
      if (arrived_changed.wait_for(lock, std::chrono::seconds(5),
                                   [&] { return arrived == kBurst; })) {
        ++met;
      }
    });
  }
  EXPECT_TRUE(drainUntilIdle());
  EXPECT_EQ(met, kBurst);
}

TEST(DispatchTest, AfterRunsNoEarlierThanAsked) {
  auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point fired;
  bool ran = false;
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 20 * NSEC_PER_MSEC), dispatch_get_main_queue(),
                 [&] {
                   fired = std::chrono::steady_clock::now();
                   ran = true;
                 });
  ASSERT_TRUE(runUntil([&] { return ran; }));
  // Measured from before the call, so any firing before 20 ms counts as a failure.
  EXPECT_GE(fired - start, std::chrono::milliseconds(20));
}

// A block whose time has come is work still to do, though no queue holds it yet.
TEST(DispatchTest, ADrainWaitsForBlocksAlreadyDue) {
  auto serial = dispatch_queue_create("test.due", DISPATCH_QUEUE_SERIAL);
  // 200 rounds catch the short window in which the timer thread has taken a due block but not yet
  // posted it; `anyDueOrFiring` covers that window.
  for (int round = 0; round < 200; ++round) {
    int on_main = 0;
    std::atomic<int> on_serial{0};
    dispatch_after(DISPATCH_TIME_NOW, dispatch_get_main_queue(), [&] { ++on_main; });
    // A time one nanosecond in the past is due at once, just like `DISPATCH_TIME_NOW`.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, -1), serial, [&] { ++on_serial; });
    ASSERT_TRUE(drainUntilIdle());
    ASSERT_EQ(on_main, 1) << "round " << round;
    ASSERT_EQ(on_serial, 1) << "round " << round;
  }
}

TEST(DispatchTest, DataAddSourceCoalescesMergedValues) {
  auto source = dispatch_source_create(DISPATCH_SOURCE_TYPE_DATA_ADD, 0, 0, dispatch_get_main_queue());
  unsigned long total = 0;
  int deliveries = 0;
  dispatch_source_set_event_handler(source, [&] {
    total += dispatch_source_get_data(source);
    ++deliveries;
  });
  dispatch_resume(source);
  // Nothing pumps the main queue between the merges, so the five 2s add up to one delivery of 10.
  for (int i = 0; i < 5; ++i) dispatch_source_merge_data(source, 2);
  ASSERT_TRUE(runUntil([&] { return total == 10; }));
  EXPECT_EQ(deliveries, 1);
  dispatch_source_cancel(source);
  // A merge after cancel is never delivered, so the total stays 10.
  dispatch_source_merge_data(source, 1);
  drainUntilIdle();
  EXPECT_EQ(total, 10u);
}

TEST(DispatchTest, TimerSourceFiresRepeatedlyUntilCancelled) {
  auto source = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue());
  int fired = 0;
  dispatch_source_set_event_handler(source, [&] { ++fired; });
  dispatch_source_set_timer(source, DISPATCH_TIME_NOW, 2 * NSEC_PER_MSEC, 0);
  dispatch_resume(source);
  ASSERT_TRUE(runUntil([&] { return fired >= 3; }));
  dispatch_source_cancel(source);
  int after_cancel = fired;
  // Pumps for 20 ms, ten 2-millisecond intervals, and `done` never answers true, so a timer that
  // still fired would show in `fired`.
  runUntil([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_EQ(fired, after_cancel);
}

TEST(DispatchTest, OnceRunsExactlyOnceAcrossThreads) {
  // Static storage starts zeroed, which is the state `dispatch_once` needs before its first call.
  static dispatch_once_t once;
  std::atomic<int> runs{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { dispatch_once(&once, [&] { ++runs; }); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(runs, 1);
}

// Run in a process of its own, whose pool has no worker yet.
TEST(DispatchTest, AJobWhoseWorkerCannotStartWaitsForTheNextWorkerAndIsNotLost) {
  // The "threadsafe" style runs this test alone in a fresh process, so its pool starts with no
  // workers.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Trace: the first async finds 1 job and 0 idle workers, its thread start fails with EAGAIN, and
  // the job stays queued. The second finds 2 jobs and 0 idle workers, starts a worker, and that
  // worker runs both jobs. `std::_Exit` skips the atexit handlers and reports only whether both
  // signals came within 30 seconds.
  EXPECT_EXIT(
      {
        dispatch::testing::failThreadStarts(1);
        auto ran = dispatch_semaphore_create(0);
        auto queue = dispatch_get_global_queue(QOS_CLASS_USER_INITIATED, 0);
        // No worker can start for the first; the second's starts and runs both.
        for (int i = 0; i < 2; ++i) dispatch_async(queue, [ran] { dispatch_semaphore_signal(ran); });
        const auto guard = dispatch_time(DISPATCH_TIME_NOW, 30 * NSEC_PER_SEC);
        bool both = dispatch_semaphore_wait(ran, guard) == 0 && dispatch_semaphore_wait(ran, guard) == 0;
        std::_Exit(both ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
