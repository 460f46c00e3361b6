/*
 * Tracks the pending save-panel requests and their byte total under one mutex. hold reserves a
 * request's bytes plus kOverheadBytes against max_bytes_ and returns a Hold. The Hold records its
 * panel and answer, and its destructor returns the bytes through release. endAll starts a new
 * session, cancels the panels of unanswered requests outside the lock, and logs their count. Holds
 * keep only weak references, so one that outlives PendingPanels does nothing.
 */
#include "platform/appkit/pending_panels.h"

#include <vector>

#include "platform/foundation/ns_log.h"

namespace appkit {

PendingPanels::Hold::~Hold() {
  if (auto panels = panels_.lock()) panels->release(id_);
}

bool PendingPanels::Hold::ofCurrentSession() const {
  auto panels = panels_.lock();
  if (!panels) return false;
  std::lock_guard lock(panels->mutex_);
  return panels->session_ == session_;
}

void PendingPanels::Hold::showing(const std::shared_ptr<NSSavePanel>& panel) {
  auto panels = panels_.lock();
  if (!panels) return;
  std::lock_guard lock(panels->mutex_);
  if (auto found = panels->pending_.find(id_); found != panels->pending_.end()) {
    found->second.panel = panel;
  }
}

void PendingPanels::Hold::answered() {
  auto panels = panels_.lock();
  if (!panels) return;
  std::lock_guard lock(panels->mutex_);
  if (auto found = panels->pending_.find(id_); found != panels->pending_.end()) {
    found->second.answered = true;
  }
}

std::shared_ptr<PendingPanels::Hold> PendingPanels::hold(size_t bytes) {
  std::lock_guard lock(mutex_);
  // Example with a bound of 10000 and 4000 already held: a 1904-byte request fits exactly (1904 +
  // 4096 = 6000 left), while 1905 is refused.
  if (bytes > max_bytes_ || bytes + kOverheadBytes > max_bytes_ - bytes_) return nullptr;
  uint64_t id = next_id_++;
  pending_[id].bytes = bytes + kOverheadBytes;
  bytes_ += bytes + kOverheadBytes;
  return std::shared_ptr<Hold>(new Hold(weak_from_this(), id, session_));
}

void PendingPanels::release(uint64_t id) {
  std::lock_guard lock(mutex_);
  auto found = pending_.find(id);
  if (found == pending_.end()) return;
  bytes_ -= found->second.bytes;
  pending_.erase(found);
}

void PendingPanels::endAll(const char* why) {
  size_t requests = 0, bytes = 0;
  std::vector<std::shared_ptr<NSSavePanel>> shown;
  {
    std::lock_guard lock(mutex_);
    // The new session makes ofCurrentSession false for every existing Hold, including those whose
    // panel has not opened. Answered requests are skipped and keep running.
    ++session_;
    for (const auto& [id, pending] : pending_) {
      if (pending.answered) continue;
      ++requests;
      bytes += pending.bytes;
      if (auto panel = pending.panel.lock()) shown.push_back(std::move(panel));
    }
  }
  // Each answers its request and lets go of its hold, so not under the lock.
  for (const auto& panel : shown) panel->cancel();
  if (requests == 0) return;
  NSLog("%s: %s with %zu %s unanswered; they end with it (closed as cancelled, %zu bytes let go)",
        owner_.c_str(), why, requests, kind_.c_str(), bytes);
}

}  // namespace appkit
