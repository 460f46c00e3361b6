/*
 * Drives display links from a single detached timer thread. Links are registered weakly through
 * add, while linkChanged tracks the links that want refreshes and starts the thread once that set
 * is first non-empty. The timer sleeps while refresh is held or nothing is running; otherwise it
 * waits a period and posts one refresh at a time to the main queue, where every live link fires.
 * mutex_ guards all of this state, and changed_ wakes the timer on each change.
 */
#include "platform/quartzcore/internal/display_refresh.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/thread_start.h"
#include "platform/quartzcore/refresh_timer_period.h"

namespace quartzcore::internal {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

DisplayRefresh& DisplayRefresh::shared() {
  // Never destroyed: its timer thread lives as long as the process.
  static auto* const refresh = new DisplayRefresh();
  return *refresh;
}

void DisplayRefresh::add(std::weak_ptr<CADisplayLink> link) {
  std::lock_guard lock(mutex_);
  // Expired entries are pruned on every add, so released links do not pile up in the list.
  std::erase_if(links_, [](const auto& held) { return held.expired(); });
  links_.push_back(std::move(link));
}

void DisplayRefresh::linkChanged(const CADisplayLink& link) {
  std::lock_guard lock(mutex_);
  // Read under the lock, so that the last of two racing changes decides.
  if (link.wantsRefreshes()) {
    running_.insert(&link);
  } else {
    running_.erase(&link);
  }
  if (!running_.empty() && !timer_started_) {
    // Without a thread the links stay quiet; the next change tries again.
    timer_started_ = dispatch::startDetachedThread([this] { timerLoop(); }, [this] {
                       std::lock_guard stopping(mutex_);
                       changed_.notify_all();
                     }) == 0;
  }
  changed_.notify_all();
}

void DisplayRefresh::forget(const CADisplayLink* link) {
  std::lock_guard lock(mutex_);
  running_.erase(link);
  changed_.notify_all();
}

std::vector<std::shared_ptr<CADisplayLink>> DisplayRefresh::links() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<CADisplayLink>> live;
  for (const auto& held : links_) {
    if (auto link = held.lock()) live.push_back(std::move(link));
  }
  return live;
}

void DisplayRefresh::setHeld(bool held) {
  std::lock_guard lock(mutex_);
  held_ = held;
  changed_.notify_all();
}

bool DisplayRefresh::isIdle() {
  std::lock_guard lock(mutex_);
  return idle_;
}

void DisplayRefresh::timerLoop() {
  std::unique_lock lock(mutex_);
  std::optional<Clock::time_point> due;
  while (!dispatch::threadsEnding()) {
    if (held_ || running_.empty()) {
      idle_ = true;
      due.reset();
      changed_.wait(lock);
      continue;
    }
    idle_ = false;
    const auto period = refreshTimerPeriod(period_.load());
    if (!due) due = Clock::now() + period;
    // A notified change restarts the loop to check hold and running again; due is kept, so the
    // schedule does not slip.
    if (changed_.wait_until(lock, *due) == std::cv_status::no_timeout) continue;
    // Refreshes missed while the main thread was busy are skipped, as the display does.
    const auto now = Clock::now();
    // For example, with a 16 ms period, due at 100 and now at 140, 40/16+1 gives 3 periods, so due
    // becomes 148.
    if (*due <= now) *due += ((now - *due) / period + 1) * period;
    // Only one refresh may wait on the main queue at a time; a tick that finds one queued is
    // dropped.
    if (refresh_queued_) continue;
    refresh_queued_ = true;
    dispatch_async(dispatch_get_main_queue(), [this] { refreshOnMainThread(); });
  }
}

void DisplayRefresh::refreshOnMainThread() {
  {
    std::lock_guard lock(mutex_);
    refresh_queued_ = false;
    // A hold set after this refresh was queued still keeps it from firing.
    if (held_) return;
  }
  // links() copies strong references under the lock, so the links fire outside it.
  for (const auto& link : links()) link->fire();
}

}  // namespace quartzcore::internal
