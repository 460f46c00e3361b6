#include "platform/appkit/testing/fifo_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/system/unique_fd.h"

namespace appkit::testing {

bool finishesWithoutAWriter(const std::string& fifoPath, const std::function<void()>& work,
                            std::chrono::milliseconds bound) {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool helped = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (finished.wait_for(lock, bound, [&] { return done; })) return;
    helped = true;
    // A reader blocked in open() goes on once a writer opens; closing gives it end of file.
    const libsystem::UniqueFd writer(::open(fifoPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  });
  work();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_all();
  watchdog.join();
  return !helped;
}

}  // namespace appkit::testing
