// Two hexadecimal digits read as the byte they spell, either case; nothing for any other text.
#pragma once

#include <cstdint>
#include <optional>

namespace foundation {

constexpr int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::optional<uint8_t> hexByte(char high, char low) {
  const int high_value = hexDigitValue(high), low_value = hexDigitValue(low);
  if (high_value < 0 || low_value < 0) return std::nullopt;
  return static_cast<uint8_t>(high_value << 4 | low_value);
}

}  // namespace foundation
