/*
 * Decodes, checks and encodes UTF-8 by hand. decodeUtf8First reads one sequence and rejects
 * malformed, overlong, surrogate and out-of-range forms. isValidUtf8 walks a string through it,
 * stepping over ASCII bytes directly. appendUtf8 writes a code point as one to four bytes.
 */
#include "platform/foundation/utf8.h"

#include <cstdint>

namespace foundation {

std::optional<std::pair<char32_t, size_t>> decodeUtf8First(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<uint8_t>(text[0]);
  if (lead < 0x80) return std::pair<char32_t, size_t>{lead, 1};
  size_t length;
  uint32_t code_point;
  // The lead byte's high bits give the sequence length and its low bits the first payload bits:
  // 0xC3 is 110 00011, a two-byte sequence whose payload starts with 3.
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code_point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code_point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code_point = lead & 0x07;
  } else {
    // Continuation bytes (10xxxxxx) and bytes from 0xF8 up cannot start a sequence.
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (size_t k = 1; k < length; ++k) {
    auto continuation = static_cast<uint8_t>(text[k]);
    if ((continuation & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (continuation & 0x3F);
  }
  // Indexed by length, the smallest code point each length may carry; anything below is overlong:
  // C0 80 decodes to 0, under 0x80, and is refused.
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < kSmallest[length] || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return std::nullopt;
  }
  return std::pair<char32_t, size_t>{code_point, length};
}

bool isValidUtf8(std::string_view text) {
  while (!text.empty()) {
    // Most text is ASCII: a byte at a time, without decoding.
    if (static_cast<uint8_t>(text[0]) < 0x80) {
      text.remove_prefix(1);
      continue;
    }
    auto decoded = decodeUtf8First(text);
    if (!decoded) return false;
    text.remove_prefix(decoded->second);
  }
  return true;
}

void appendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    // Four bytes carry 21 bits: U+1F600 gives F0 9F 98 80.
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace foundation
