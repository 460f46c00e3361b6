// What a console line may carry as it is. Text in a line may come from outside the process (a
// channel's name, a path, a message from the Dart side): written as it came, a newline in it would
// start a line that readers take for the host's own, and an escape sequence would reach the
// terminal of whoever reads the log.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace foundation {

// The most a line takes of the console, escaped. Text from outside can be of any size (a query, an
// error message a Dart side answers): one line never takes more of the log than this, nor the
// memory of its escaped whole.
inline constexpr size_t kMaxConsoleLineBytes = 8192;

// `line` with every control character escaped: \n, \r and \t by those names, the other C0
// controls, DEL and bytes that are not UTF-8 as \xNN, the C1 controls, the Unicode line and
// paragraph separators and the bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069) as \uNNNN. Other text is kept, UTF-8 and backslashes included: a line
// that quotes its text in this way already (the web view's) reads as it always did. Past
// kMaxConsoleLineBytes of escaped text the line ends with "... (N more bytes)", N counting the
// bytes of `line` left out.
std::string escapeConsoleLine(std::string_view line);

}  // namespace foundation
