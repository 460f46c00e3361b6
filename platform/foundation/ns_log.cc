/*
 * Formats a printf-style message into one string, records it through the testing controls, and
 * then writes it to standard error as a console line. Each line is prefixed with "DesktopHost[pid]
 * ". The caller's return address and the format string go along with the line.
 */
#include "platform/foundation/ns_log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/foundation/console_line.h"
#include "platform/foundation/testing/foundation_controls.h"

// Not inlined: the caller's place names the kind of its lines.
[[gnu::noinline]] void NSLog(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list copy;
  // The first vsnprintf uses up a va_list, so the length is measured on a copy and the original is
  // kept for the real write.
  va_copy(copy, arguments);
  // A null buffer of size 0 only counts the characters. A negative result, which is a formatting
  // error, leaves the line empty.
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  // The size is size() + 1 so that vsnprintf's terminating NUL lands on the string's own
  // terminator.
  if (length > 0) std::vsnprintf(line.data(), line.size() + 1, format, arguments);
  va_end(arguments);
  foundation::testing::recordLogLine(line);
  // The return address names the call site that the line comes from.
  foundation::writeConsoleLineOfKind(foundation::ConsoleStream::standardError,
                                     "DesktopHost[" + std::to_string(getpid()) + "] " + line,
                                     __builtin_return_address(0), format);
}
