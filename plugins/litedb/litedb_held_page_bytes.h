// What the cursors of changing queries hold for the whole host: such a query is read to its end
// before it is answered, and the pages after its first wait in memory for the Dart side. Each is
// bounded by one reply, but cursors left open would add up without end, so together they may hold
// no more than kMaxBytes; a change whose pages would pass that is not made.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>

#include "plugins/litedb/litedb_reply_limit.h"

namespace litedb {

class LiteDbHeldPageBytes {
 public:
  // Two whole replies' worth.
  static constexpr size_t kMaxBytes = 2 * kMaxReplyBytes;

  // Bytes taken from the bound, given back when the share goes.
  class Share {
   public:
    Share(Share&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = 0; }
    Share& operator=(Share&& other) noexcept;
    ~Share();
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

   private:
    friend class LiteDbHeldPageBytes;
    explicit Share(size_t bytes) : bytes_(bytes) {}
    size_t bytes_;
  };

  // A share of `bytes`, or nullopt when the bound has not that much left. Any thread.
  static std::optional<Share> take(size_t bytes);

 private:
  static std::atomic<size_t> held_;
};

}  // namespace litedb
