#include "platform/foundation/console_line_escape.h"

#include <algorithm>
#include <cstdint>

#include "platform/foundation/text_escapes.h"
#include "platform/foundation/utf8.h"

namespace foundation {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void appendHexEscape(std::string& out, const char* prefix, uint32_t value, int digits) {
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += kHexDigits[(value >> shift) & 0xF];
}

// The C1 controls, the line and paragraph separators, and the bidirectional marks, embeddings,
// overrides and isolates, with which text could reorder the rest of its line as a terminal
// shows it.
bool breaksLinesOrControls(uint32_t point) {
  return (point >= 0x80 && point <= 0x9F) || point == 0x2028 || point == 0x2029 ||
         point == 0x061C || point == 0x200E || point == 0x200F ||
         (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

// Appends the escaped form of the character at the start of `text`; answers how many bytes of
// `text` it takes.
size_t appendEscapedFirst(std::string& out, std::string_view text) {
  const auto byte = static_cast<unsigned char>(text.front());
  if (byte >= 0x80) {
    const auto decoded = decodeUtf8First(text);
    if (!decoded) {
      appendHexEscape(out, "\\x", byte, 2);
      return 1;
    }
    const auto [point, length] = *decoded;
    if (breaksLinesOrControls(point)) {
      appendHexEscape(out, "\\u", point, 4);
    } else {
      out += text.substr(0, length);
    }
    return length;
  }
  if (auto escape = lineBreakEscape(byte)) {
    out += *escape;
  } else if (byte < 0x20 || byte == 0x7F) {
    appendHexEscape(out, "\\x", byte, 2);
  } else {
    out += static_cast<char>(byte);
  }
  return 1;
}

}  // namespace

std::string escapeConsoleLine(std::string_view line) {
  std::string out;
  out.reserve(std::min(line.size(), kMaxConsoleLineBytes));
  size_t position = 0;
  while (position < line.size()) {
    const size_t kept = out.size();
    const size_t length = appendEscapedFirst(out, line.substr(position));
    if (out.size() > kMaxConsoleLineBytes) {
      out.resize(kept);
      out += "... (" + std::to_string(line.size() - position) + " more bytes)";
      break;
    }
    position += length;
  }
  return out;
}

}  // namespace foundation
