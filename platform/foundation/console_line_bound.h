// How many lines of one kind the console takes within a Dart side's session. A Dart side can make
// the host log at will, a line or more for each failing call it sends again and again: each kind
// of line (the place in the code that writes it) is written whole for the first
// kConsoleLinesOfAKind lines of a session, then once at each doubling of its count, saying how
// many were left out; the session's end says how many of the rest were not written.
#pragma once

#include <bit>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

inline constexpr size_t kConsoleLinesOfAKind = 32;

// Whether the `count`th line of a kind (from 1) is written when the first `whole` are written,
// then one at each doubling of the count.
constexpr bool isWrittenAtCount(size_t count, size_t whole) {
  return count <= whole || (count % whole == 0 && std::has_single_bit(count / whole));
}

class ConsoleLineBound {
 public:
  // Counts one more line of the kind written at `site` and named by `label` (its format, or the
  // start of its first line). Nothing when the line is left out; else what ends it: empty for
  // the first ones, how many were left out before it for the others.
  std::optional<std::string> admit(const void* site, std::string_view label);
  // Starts every count afresh, for the next Dart side; answers, if lines were left out since the
  // last start, a line that says how many of each kind.
  std::optional<std::string> restart();

 private:
  struct Kind {
    std::string label;
    size_t count = 0;
    size_t written = 0;
  };

  std::mutex mutex_;
  std::map<const void*, Kind> kinds_;
};

}  // namespace foundation
