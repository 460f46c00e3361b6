// The short escapes that text written for a reader shares, in one place: "\n", "\r" and "\t" for
// what would break or shift a line and, in quoted text, "\"" and "\\" for the quotation mark and
// the backslash. Each writer adds what else it escapes, and how (console lines, the web view's
// debug lines and collection descriptions, keychain value descriptions).
#pragma once

#include <optional>
#include <string_view>

namespace foundation {

// "\n", "\r" or "\t" for a newline, a return or a tab; nothing for any other character.
constexpr std::optional<std::string_view> lineBreakEscape(char32_t c) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return std::nullopt;
  }
}

// As lineBreakEscape, and "\"" and "\\" for the quotation mark and the backslash.
constexpr std::optional<std::string_view> quotedTextEscape(char32_t c) {
  if (c == '"') return "\\\"";
  if (c == '\\') return "\\\\";
  return lineBreakEscape(c);
}

}  // namespace foundation
