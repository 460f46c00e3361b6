/*
 * Lowers one of the process's resource limits while an object lives and restores the limit it
 * saved first when the object goes. FileSizeLimit and DescriptorLimit only lower a soft limit.
 * DescriptorsExhausted also opens /dev/null until open fails and holds every descriptor it got, so
 * none are left until release hands some back. active() reports whether the change took.
 */
#include "platform/foundation/testing/system_limits.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace foundation::testing {

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG rather than ending the process.
  if (::sigaction(SIGXFSZ, &ignore, &saved_action_) != 0) return;
  rlimit lowered = saved_;
  lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_max, bytes);
  active_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &saved_);
  ::sigaction(SIGXFSZ, &saved_action_, nullptr);
}

DescriptorLimit::DescriptorLimit(rlim_t soft) {
  if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
  rlimit lowered = saved_;
  lowered.rlim_cur = std::min(saved_.rlim_max, soft);
  active_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
}

DescriptorLimit::~DescriptorLimit() {
  if (active_) ::setrlimit(RLIMIT_NOFILE, &saved_);
}

DescriptorsExhausted::DescriptorsExhausted(rlim_t limit) {
  if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
  rlimit lowered = saved_;
  lowered.rlim_cur = std::min(saved_.rlim_cur, limit);
  if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) return;
  for (;;) {
    libsystem::UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!fd) break;
    held_.push_back(std::move(fd));
  }
}

DescriptorsExhausted::~DescriptorsExhausted() {
  release(held_.size());
  ::setrlimit(RLIMIT_NOFILE, &saved_);
}

void DescriptorsExhausted::release(size_t count) {
  for (; count > 0 && !held_.empty(); --count) held_.pop_back();
}

}  // namespace foundation::testing
