#include "platform/dispatch/timer_thread.h"

#include <thread>

#include "platform/dispatch/thread_start.h"

namespace dispatch {

TimerThread& TimerThread::shared() {
  // Lives as long as the process, for the same reason as the thread pool.
  static TimerThread* const timers = new TimerThread();
  return *timers;
}

TimerThread::TimerThread() { running_ = startDetachedThread([this] { loop(); }) == 0; }

void TimerThread::schedule(Clock::time_point due, std::function<void()> fire) {
  std::unique_lock lock(mutex_);
  if (closed_) {
    lock.unlock();
    fire = nullptr;
    return;
  }
  timers_.emplace(std::make_pair(due, next_sequence_++), std::move(fire));
  // A thread that could not start is tried again with each timer; those due wait for it.
  if (!running_) running_ = startDetachedThread([this] { loop(); }) == 0;
  wake_.notify_one();
}

bool TimerThread::anyDueOrFiring() const {
  std::lock_guard lock(mutex_);
  return firing_ || (!timers_.empty() && timers_.begin()->first.first <= Clock::now());
}

void TimerThread::close() {
  decltype(timers_) dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(timers_);
  }
  wake_.notify_all();
}

void TimerThread::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (closed_) return;
    if (timers_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto first = timers_.begin();
    if (first->first.first > Clock::now()) {
      // A copy: the timer may be dropped (close) while this waits.
      const Clock::time_point due = first->first.first;
      wake_.wait_until(lock, due);
      continue;
    }
    auto fire = std::move(first->second);
    timers_.erase(first);
    firing_ = true;
    lock.unlock();
    fire();
    fire = nullptr;
    lock.lock();
    firing_ = false;
  }
}

}  // namespace dispatch
