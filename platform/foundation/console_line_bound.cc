/*
 * Counts lines per writing site in one map under one mutex. admit says whether each line is
 * written and what note ends it. restart reports the kinds that lost lines and empties the map.
 */
#include "platform/foundation/console_line_bound.h"

namespace foundation {
namespace {

// A kind is named by at most this much of its label.
constexpr size_t kLabelBytes = 80;

}  // namespace

std::optional<std::string> ConsoleLineBound::admit(const void* site, std::string_view label) {
  std::lock_guard lock(mutex_);
  Kind& kind = kinds_[site];
  // A kind keeps the label of its first line since the last restart, cut to 80 bytes, even when
  // later lines bring another.
  if (kind.count == 0) kind.label = label.substr(0, kLabelBytes);
  ++kind.count;
  if (kind.count <= kConsoleLinesOfAKind) {
    ++kind.written;
    return std::string();
  }
  // Past 32, only counts 64, 128, 256 and so on are written. At count 64, written becomes 33, so
  // the note says 31 were not written.
  if (!isWrittenAtCount(kind.count, kConsoleLinesOfAKind)) return std::nullopt;
  ++kind.written;
  return " (line " + std::to_string(kind.count) +
         " of its kind since the Dart side attached; " +
         std::to_string(kind.count - kind.written) + " of them were not written)";
}

std::optional<std::string> ConsoleLineBound::restart() {
  std::lock_guard lock(mutex_);
  std::string left_out;
  for (const auto& [site, kind] : kinds_) {
    if (kind.count == kind.written) continue;
    left_out += left_out.empty() ? "" : ", ";
    left_out += std::to_string(kind.count - kind.written) + " like \"" + kind.label + "\"";
  }
  kinds_.clear();
  if (left_out.empty()) return std::nullopt;
  return "(lines not written since the Dart side attached: " + left_out + ")";
}

}  // namespace foundation
