// Faults in the use of channels that do not stop the process but are bugs: a reply sent twice, a
// call dropped without an answer, a handler that threw. Each is logged; tests collect them.
//
// A Dart side can provoke them at will (a call a plug-in drops, sent again and again), so the log
// keeps only the first kFaultLinesLogged of each Dart side's session whole, then one line at each
// doubling of their count, saying how many were left out; the end of the session says the rest.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace flutter {

inline constexpr size_t kFaultLinesLogged = 10;

void reportFault(const std::string& description);
// The faults reported since the last call.
std::vector<std::string> takeFaults();
// Starts the log's count afresh for the next Dart side, after a line counting the faults of the
// last one that were not logged, if any.
void restartFaultLog();

}  // namespace flutter
