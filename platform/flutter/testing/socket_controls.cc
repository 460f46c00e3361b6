/*
 * Keeps the two test-adjustable socket timings as process-wide atomic millisecond counts, starting
 * at the engine defaults. Each getter rebuilds a duration from the stored count, and a value once
 * set stays for every later reader in the process until it is set again.
 */
#include "platform/flutter/testing/socket_controls.h"

#include <atomic>

#include "platform/flutter/socket_connection.h"
#include "platform/flutter/socket_dart_side.h"

namespace flutter::testing {
namespace {
// Process-wide, as the engine's listening socket is.
std::atomic<std::chrono::milliseconds::rep> stall_time{kDefaultSocketStallTime.count()};
std::atomic<std::chrono::milliseconds::rep> end_answer_time{kSocketEndAnswerTime.count()};
}  // namespace

std::chrono::milliseconds socketStallTime() { return std::chrono::milliseconds(stall_time.load()); }

void setSocketStallTime(std::chrono::milliseconds stallTime) { stall_time = stallTime.count(); }

std::chrono::milliseconds socketEndAnswerTime() {
  return std::chrono::milliseconds(end_answer_time.load());
}

void setSocketEndAnswerTime(std::chrono::milliseconds answerTime) {
  end_answer_time = answerTime.count();
}

}  // namespace flutter::testing
