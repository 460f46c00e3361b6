/*
 * Wraps one libsystem wake descriptor that is made when the object is constructed (or a throw
 * instead), set by notify from any thread, and reset by clear.
 */
#include "platform/flutter/wake_signal.h"

#include <cerrno>
#include <system_error>

#include "platform/system/wake_descriptor.h"

namespace flutter {

WakeSignal::WakeSignal() : fd_(libsystem::makeWakeDescriptor()) {
  if (!fd_) throw std::system_error(errno, std::generic_category(), "eventfd failed");
}

void WakeSignal::notify() { libsystem::signalWakeDescriptor(fd_.get()); }

void WakeSignal::clear() { libsystem::clearWakeDescriptor(fd_.get()); }

}  // namespace flutter
