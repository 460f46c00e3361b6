// Wakes the socket transport's I/O thread, which waits in poll(2): a wake descriptor that any
// thread may signal (platform/system/wake_descriptor.h, whose failure policy it follows).
#pragma once

#include "platform/system/unique_fd.h"

namespace flutter {

class WakeSignal {
 public:
  // Throws std::system_error ("eventfd failed") when no descriptor can be had: the transport then
  // serves nobody, and says why.
  WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // Readable (POLLIN) from the first notify until clear.
  int fd() const { return fd_.get(); }
  void notify();
  void clear();

 private:
  libsystem::UniqueFd fd_;
};

}  // namespace flutter
