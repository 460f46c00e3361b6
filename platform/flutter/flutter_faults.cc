/*
 * Counts and records channel faults behind one mutex. reportFault counts each fault and keeps its
 * text for takeFaults, up to 1000 entries, and logs a line only when lineFor allows one.
 * restartFaultLog ends a Dart side's session: it zeroes the count and says how many faults since
 * the last logged line went unlogged.
 */
#include "platform/flutter/flutter_faults.h"

#include <mutex>
#include <optional>
#include <utility>

#include "platform/foundation/console_line_bound.h"
#include "platform/foundation/ns_log.h"

namespace flutter {
namespace {

struct FaultLog {
  std::mutex mutex;
  std::vector<std::string> faults;
  size_t count = 0;      // faults since the Dart side's session began
  size_t logged_at = 0;  // the count when one was last logged
};

FaultLog& faultLog() {
  // Allocated once and never destroyed, so a fault reported from an exit-time destructor still
  // finds the log.
  static auto* const log = new FaultLog();
  return *log;
}

// What the log says of the fault counted now, if anything.
std::optional<std::string> lineFor(FaultLog& log, const std::string& description) {
  ++log.count;
  if (log.count <= kFaultLinesLogged) {
    log.logged_at = log.count;
    return "Channel fault: " + description;
  }
  if (!foundation::isWrittenAtCount(log.count, kFaultLinesLogged)) return std::nullopt;
  // These are the faults between the last logged line and this one: if the last line was at count
  // 10 and this one is at 20, left_out is 9 (counts 11 to 19).
  const size_t left_out = log.count - log.logged_at - 1;
  log.logged_at = log.count;
  return "Channel fault: " + description + " (fault " + std::to_string(log.count) +
         " since the Dart side attached; the " + std::to_string(left_out) +
         " before it were not logged)";
}

}  // namespace

void reportFault(const std::string& description) {
  std::optional<std::string> line;
  {
    std::lock_guard lock(faultLog().mutex);
    // The count grows for every fault, even once the stored texts reach their bound of 1000.
    line = lineFor(faultLog(), description);
    // Bounded: in a long-running host nobody collects them.
    if (faultLog().faults.size() < 1000) faultLog().faults.push_back(description);
  }
  // Written after the lock is released, so the mutex is not held while logging.
  if (line) NSLog("%s", line->c_str());
}

std::vector<std::string> takeFaults() {
  std::lock_guard lock(faultLog().mutex);
  return std::exchange(faultLog().faults, {});
}

void restartFaultLog() {
  size_t count = 0;
  size_t left_out = 0;
  {
    std::lock_guard lock(faultLog().mutex);
    count = std::exchange(faultLog().count, 0);
    // Zero when the last fault counted was logged, as each of the first kFaultLinesLogged is.
    left_out = count - std::exchange(faultLog().logged_at, 0);
  }
  if (left_out > 0) {
    NSLog("(%zu channel faults since the Dart side attached; the last %zu were not logged)", count,
          left_out);
  }
}

}  // namespace flutter
