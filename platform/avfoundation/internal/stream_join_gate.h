// Where a decoder joins its item's clock. A join happens at once; tests hold the joins of one
// kind of stream to choose the order in which an item's streams join
// (testing/media_stream_controls.h). Process-wide, as those controls are; safe from any thread.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/avfoundation/internal/stream_kind.h"

namespace avfoundation::internal {

class StreamJoinGate {
 public:
  static StreamJoinGate& shared();

  // Runs `join` now, or once the joins of `kind` are released.
  void join(StreamKind kind, std::function<void()> join);
  void hold(StreamKind kind);
  // Runs the joins of `kind` that waited, on the calling thread, in the order they came.
  void release(StreamKind kind);

 private:
  std::mutex mutex_;
  std::set<StreamKind> held_;
  std::vector<std::pair<StreamKind, std::function<void()>>> waiting_;
};

}  // namespace avfoundation::internal
