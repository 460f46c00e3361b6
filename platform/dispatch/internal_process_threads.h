// The count of the threads the process started (thread_start.h), and the joining of those nobody
// else joins. Used by thread_start.cc and process_end.cc only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace dispatch::internal {

class ProcessThreads {
 public:
  // Never destroyed: threads may count themselves out while static objects are destroyed.
  static ProcessThreads& shared();

  std::optional<std::thread> start(std::function<void()> body, int& error);
  int startOwned(std::function<void()> body, std::function<void()> stop);
  bool ending() const;

  // Joins the owned threads whose bodies have returned.
  void joinReturned();
  // No thread starts any more; the owned threads' stop functions are called; waits until every
  // counted body has returned or `deadline` has passed, and joins the owned threads that
  // returned. Answers how many bodies still run.
  int endAll(std::chrono::steady_clock::time_point deadline);

 private:
  struct Owned {
    std::thread thread;
    std::function<void()> stop;
    bool returned = false;
  };

  ProcessThreads() = default;
  // Wraps `body` so that the thread counts itself out once `body` and what it captured are gone.
  std::function<void()> counted(std::function<void()> body, std::optional<std::list<Owned>::iterator> owned);
  // Takes the owned threads that returned, to be joined outside the lock.
  std::vector<std::thread> takeReturnedLocked();

  mutable std::mutex mutex_;
  std::condition_variable returned_;
  std::list<Owned> owned_;
  int running_ = 0;
  bool ending_ = false;
};

}  // namespace dispatch::internal
