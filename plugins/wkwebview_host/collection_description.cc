/*
 * Builds the old-style property-list text of a value by recursive descent. `describe` visits the
 * variant and appends scalars directly. It recurses into arrays and dictionaries one level deeper.
 * Strings pass through `appendString`, which leaves a plain word bare and otherwise quotes it,
 * escaping one code point at a time. All levels share one output string and one byte limit. Each
 * level returns false as soon as `out` has passed the limit, and its caller then stops appending,
 * so the text is left cut short rather than closed.
 */
#include "plugins/wkwebview_host/collection_description.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/text_escapes.h"
#include "platform/foundation/utf8.h"

namespace wkwebview_host {
namespace {

// Stands for any byte that does not start a well-formed UTF-8 sequence, so such a byte comes out
// as \Ufffd.
constexpr char32_t kReplacementCharacter = 0xFFFD;

bool isPlainWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The empty string is not a plain word, so it is quoted and written as two quote marks.
bool isPlainWord(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!isPlainWordCharacter(c)) return false;
  }
  return true;
}

// The code point that starts `text` and how many bytes it takes; an ill-formed sequence is one
// byte of U+FFFD.
std::pair<char32_t, size_t> decodeFirst(std::string_view text) {
  // Falling back to a length of one guarantees progress: each ill-formed byte yields its own
  // U+FFFD, and the loop in `appendQuoted` always ends.
  return foundation::decodeUtf8First(text).value_or(std::pair<char32_t, size_t>{
      kReplacementCharacter, 1});
}

// Writes \U and the low 16 bits as four lowercase hex digits, using shifts 12, 8, 4 and 0; for
// example, 0xE9 becomes \U00e9.
void appendUnit(std::string& out, char32_t unit) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\U";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
}

// Stops once `out` is past `limit`: escapes may make the text several times longer.
void appendQuoted(std::string_view text, std::string& out, size_t limit) {
  out.push_back('"');
  while (!text.empty()) {
    // The check comes before each character, so `out` may overrun `limit` by up to one escape, and
    // a cut string gets no closing quote.
    if (out.size() > limit) return;
    auto [code, length] = decodeFirst(text);
    text.remove_prefix(length);
    // The escape table is consulted first, so any character it covers never reaches the printable
    // or \U branches.
    if (auto escape = foundation::quotedTextEscape(code)) {
      out += *escape;
    } else if (code >= 0x20 && code < 0x7F) {
      out.push_back(static_cast<char>(code));
    } else if (code <= 0xFFFF) {
      appendUnit(out, code);
    } else {
      // A code point above 0xFFFF becomes a UTF-16 surrogate pair. For example, U+1F600 minus
      // 0x10000 is 0xF600, which gives 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
      appendUnit(out, 0xD800 + ((code - 0x10000) >> 10));
      appendUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  out.push_back('"');
}

void appendString(const std::string& text, std::string& out, size_t limit) {
  if (isPlainWord(text)) {
    out += text;
  } else {
    appendQuoted(text, out, limit);
  }
}

// `to_chars` without a format gives the shortest text that reads back as the same double; for
// example, 0.1 becomes "0.1".
void appendDouble(double value, std::string& out) {
  char text[32];
  auto written = std::to_chars(text, text + sizeof(text), value);
  out.append(text, written.ptr);
}

// Four spaces per level, so depth 2 gives eight spaces.
void indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 4, ' '); }

// The entry check makes every sibling that follows an overflow append nothing.
bool describe(const AnyValue& value, int depth, std::string& out, size_t limit) {
  if (out.size() > limit) return false;
  return std::visit(
      [depth, &out, limit](const auto& v) -> bool {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, NSNull>) {
          // Inside a collection nothing is the null object.
          out += "<null>";
        } else if constexpr (std::is_same_v<T, bool>) {
          // Booleans are written as the numbers 1 and 0.
          out += v ? "1" : "0";
        } else if constexpr (std::is_same_v<T, int64_t>) {
          out += std::to_string(v);
        } else if constexpr (std::is_same_v<T, double>) {
          appendDouble(v, out);
        } else if constexpr (std::is_same_v<T, std::string>) {
          appendString(v, out, limit);
        } else if constexpr (std::is_same_v<T, AnyValue::Bytes>) {
          // Only the length of a byte buffer is shown; three bytes give "{length = 3}".
          out += "{length = " + std::to_string(v.size()) + "}";
        } else if constexpr (std::is_same_v<T, AnyValue::Array>) {
          // At depth 0, the array [1, "a b"] becomes "(\n    1,\n    \"a b\"\n)". An empty array
          // becomes "(\n)".
          out += "(\n";
          for (size_t i = 0; i < v.size(); ++i) {
            indent(out, depth + 1);
            // A false from an element abandons the remaining elements and the closing bracket.
            if (!describe(v[i], depth + 1, out, limit)) return false;
            out += i + 1 < v.size() ? ",\n" : "\n";
          }
          indent(out, depth);
          out += ")";
        } else if constexpr (std::is_same_v<T, AnyValue::Dictionary>) {
          out += "{\n";
          // Keys are quoted by the same rule as string values, and every entry, the last included,
          // ends with ";".
          for (const auto& [key, element] : v) {
            indent(out, depth + 1);
            appendString(key, out, limit);
            out += " = ";
            if (!describe(element, depth + 1, out, limit)) return false;
            out += ";\n";
          }
          indent(out, depth);
          out += "}";
        } else {
          // The remaining alternative is tested as a pointer: a null pointer prints <null>, and
          // anything else prints its own description.
          out += v ? v->description() : "<null>";
        }
        // Every branch reports whether `out` is still within the limit after this value.
        return out.size() <= limit;
      },
      value.storage());
}

}  // namespace

bool appendCollectionDescription(const AnyValue& value, std::string& out, size_t limit) {
  return describe(value, 0, out, limit);
}

}  // namespace wkwebview_host
