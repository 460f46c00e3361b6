/*
 * Keeps one atomic total of held page bytes: take reserves a Share only while the total stays
 * within kMaxBytes, and the Share gives its bytes back when destroyed or assigned over.
 */
#include "plugins/litedb/litedb_held_page_bytes.h"

namespace litedb {

std::atomic<size_t> LiteDbHeldPageBytes::held_{0};

LiteDbHeldPageBytes::Share& LiteDbHeldPageBytes::Share::operator=(Share&& other) noexcept {
  if (this != &other) {
    held_.fetch_sub(bytes_);
    bytes_ = other.bytes_;
    other.bytes_ = 0;
  }
  return *this;
}

LiteDbHeldPageBytes::Share::~Share() { held_.fetch_sub(bytes_); }

std::optional<LiteDbHeldPageBytes::Share> LiteDbHeldPageBytes::take(size_t bytes) {
  size_t held = held_.load();
  do {
    // Comparing against kMaxBytes - held cannot overflow the way held + bytes could; a failed
    // exchange reloads held and the check runs again.
    if (bytes > kMaxBytes - held) return std::nullopt;
  } while (!held_.compare_exchange_weak(held, held + bytes));
  return Share(bytes);
}

}  // namespace litedb
