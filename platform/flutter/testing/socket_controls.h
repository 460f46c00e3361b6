// Test controls for the socket transport.
#pragma once

#include <chrono>

namespace flutter::testing {

// How long waiting output may go untaken before the Dart side is deemed not reading; read when
// a connection is accepted. Tests shorten it rather than wait out the default.
std::chrono::milliseconds socketStallTime();
void setSocketStallTime(std::chrono::milliseconds stallTime);

// How long an ending host waits for the answers it owes before it answers them with the error
// "host_ending"; read when the end begins. Tests lengthen it, to see that an end never waits it
// out, or shorten it.
std::chrono::milliseconds socketEndAnswerTime();
void setSocketEndAnswerTime(std::chrono::milliseconds answerTime);

}  // namespace flutter::testing
