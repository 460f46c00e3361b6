/*
 * Ends the host's threads within kCloseDeadline, counted from this call. If none is left running,
 * it answers the application's status. Otherwise it logs the names of the remaining threads,
 * removes the socket files, and calls _exit.
 */
#include "host/host_end.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/signal_policy.h"
#include "platform/dispatch/process_end.h"
#include "platform/flutter/socket_listener.h"
#include "platform/foundation/ns_log.h"

namespace host {
namespace {

// The names of the process's threads but the calling one, for the log.
std::string otherThreadNames() {
  const std::string self = std::to_string(::gettid());
  std::string names;
  std::error_code error;
  // With the error_code overload, a /proc/self/task that cannot be read yields no entries, so an
  // empty list is returned instead of an exception being thrown.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    if (task.path().filename() == self) continue;
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    names += (names.empty() ? "" : ", ") + name;
  }
  return names;
}

}  // namespace

int endHost(int status) {
  const int running = dispatch::endProcess(dispatch::Clock::now() + kCloseDeadline);
  if (running == 0) return status;
  NSLog("%d of the host's threads did not end within %lld ms (%s); the host ends now", running,
        static_cast<long long>(kCloseDeadline.count()), otherThreadNames().c_str());
  flutter::removeListenedSocketFiles();
  ::_exit(kCloseDeadlineExitStatus);
}

}  // namespace host
