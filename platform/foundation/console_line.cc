#include "platform/foundation/console_line.h"

#include <unistd.h>

#include "platform/foundation/console_line_bound.h"
#include "platform/foundation/console_line_writer.h"

namespace foundation {
namespace {

ConsoleLineBound& bound() {
  // Never destroyed, as the writers below.
  static auto* const counts = new ConsoleLineBound;
  return *counts;
}

}  // namespace

// Not inlined: the caller's place names the kind of its lines.
[[gnu::noinline]] void writeConsoleLine(ConsoleStream stream, std::string_view line) {
  writeConsoleLineOfKind(stream, line, __builtin_return_address(0), line);
}

void writeConsoleLineOfKind(ConsoleStream stream, std::string_view line, const void* site,
                            std::string_view label) {
  auto note = bound().admit(site, label);
  if (!note) return;
  // Never destroyed: threads may write while static objects are destroyed at exit.
  static auto* const output = new ConsoleLineWriter(STDOUT_FILENO, "output line");
  static auto* const error = new ConsoleLineWriter(STDERR_FILENO, "log line");
  (stream == ConsoleStream::standardOutput ? output : error)->writeLine(line, *note);
}

std::optional<std::string> restartConsoleLineCounts() { return bound().restart(); }

}  // namespace foundation
