#include "platform/flutter/wake_signal.h"

#include <cerrno>

#include "platform/system/wake_descriptor.h"

namespace flutter {

WakeSignal::WakeSignal() : fd_(libsystem::makeWakeDescriptor()) {
  if (!fd_) error_ = errno;
}

void WakeSignal::notify() { libsystem::signalWakeDescriptor(fd_.get()); }

void WakeSignal::clear() { libsystem::clearWakeDescriptor(fd_.get()); }

}  // namespace flutter
