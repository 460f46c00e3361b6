#include "platform/dispatch/process_end.h"

#include <mutex>
#include <vector>

#include "platform/dispatch/internal_process_threads.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/thread_pool.h"
#include "platform/dispatch/timer_thread.h"

namespace dispatch {
namespace {

// The work registered, in order; an entry whose token was dropped is skipped and forgotten.
struct Registered {
  std::mutex mutex;
  std::vector<std::weak_ptr<ProcessEndWork>> work;
};

Registered& registered() {
  static auto* const shared = new Registered();
  return *shared;
}

}  // namespace

std::shared_ptr<void> atProcessEnd(ProcessEndWork work) {
  auto held = std::make_shared<ProcessEndWork>(std::move(work));
  auto& shared = registered();
  std::lock_guard lock(shared.mutex);
  std::erase_if(shared.work, [](const auto& entry) { return entry.expired(); });
  shared.work.push_back(held);
  return held;
}

int endProcess(Clock::time_point deadline) {
  std::vector<std::weak_ptr<ProcessEndWork>> work;
  {
    auto& shared = registered();
    std::lock_guard lock(shared.mutex);
    work = shared.work;
  }
  for (const auto& entry : work) {
    if (auto run = entry.lock()) (*run)(deadline);
  }
  TimerThread::shared().close();
  // The jobs queued may wait for the main queue (an answer, a synchronous hop): it keeps running.
  auto& pool = ThreadPool::shared();
  runMainQueueUntil([&] { return pool.outstandingJobs() == 0 || Clock::now() >= deadline; });
  pool.close();
  return internal::ProcessThreads::shared().endAll(deadline);
}

}  // namespace dispatch
