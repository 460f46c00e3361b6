#include "platform/system/wake_descriptor.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/system/testing/wake_descriptor_failures.h"

namespace libsystem {
namespace {

std::atomic<int> failures_asked{0};
std::atomic<int> failure_error{0};

}  // namespace

UniqueFd makeWakeDescriptor() {
  if (failures_asked.load() > 0 && failures_asked.fetch_sub(1) > 0) {
    errno = failure_error.load();
    return UniqueFd();
  }
  return UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

void signalWakeDescriptor(int fd) {
  uint64_t one = 1;
  // Fails only when the counter is saturated, which leaves it readable all the same.
  [[maybe_unused]] auto written = ::write(fd, &one, sizeof(one));
}

void clearWakeDescriptor(int fd) {
  uint64_t count;
  [[maybe_unused]] auto read = ::read(fd, &count, sizeof(count));
}

namespace testing {

void failWakeDescriptors(int count, int error) {
  failure_error = error;
  failures_asked = count;
}

}  // namespace testing
}  // namespace libsystem
