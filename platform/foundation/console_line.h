// Lines for the process's console: its standard output and standard error. Every line written to
// either goes through here, under the log's rule: a write never ends the process and holds its
// caller at most 100 ms (a reader that stops reading); a line that cannot be written is dropped,
// and the next line written to that stream counts the lines dropped. Lines of one kind (written
// at one place in the code) are bounded within a Dart side's session (console_line_bound.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace foundation {

enum class ConsoleStream { standardOutput, standardError };

// Writes `line` and a newline to `stream`, whole, from any thread; its kind is the caller's place.
void writeConsoleLine(ConsoleStream stream, std::string_view line);
// The same for a line of the kind written at `site` and named by `label` (NSLog's caller and
// format).
void writeConsoleLineOfKind(ConsoleStream stream, std::string_view line, const void* site,
                            std::string_view label);
// The Dart side's session has ended: the counts of every kind start afresh. Answers a line saying
// how many lines of each kind were not written, if any were not.
std::optional<std::string> restartConsoleLineCounts();

}  // namespace foundation
