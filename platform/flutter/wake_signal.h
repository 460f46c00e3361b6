// Wakes the socket transport's I/O thread, which waits in poll(2): a wake descriptor that any
// thread may signal (platform/system/wake_descriptor.h, whose failure policy it follows).
#pragma once

#include "platform/system/unique_fd.h"

namespace flutter {

class WakeSignal {
 public:
  WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // False when no descriptor could be had: the transport then serves nobody, and says why.
  bool valid() const { return fd_.valid(); }
  // The errno of the failed attempt, when not valid.
  int error() const { return error_; }
  // Readable (POLLIN) from the first notify until clear.
  int fd() const { return fd_.get(); }
  void notify();
  void clear();

 private:
  libsystem::UniqueFd fd_;
  int error_ = 0;
};

}  // namespace flutter
