/*
 * Makes random version-4 identifiers from std::random_device. It also parses and prints the
 * 36-character text form, with hyphens after the 4th, 6th, 8th and 10th bytes.
 */
#include "platform/foundation/ns_uuid.h"

#include <random>

#include "platform/foundation/hex_digits.h"

NSUUID::NSUUID() {
  std::random_device device;
  for (size_t i = 0; i < bytes_.size(); i += 4) {
    uint32_t word = device();
    // Each 32-bit word fills four bytes, low byte first.
    for (size_t k = 0; k < 4; ++k) bytes_[i + k] = static_cast<uint8_t>(word >> (8 * k));
  }
  // Sets the version nibble to 4, and on the next line the two variant bits to 10.
  bytes_[6] = static_cast<uint8_t>((bytes_[6] & 0x0F) | 0x40);
  bytes_[8] = static_cast<uint8_t>((bytes_[8] & 0x3F) | 0x80);
}

std::optional<NSUUID> NSUUID::fromString(const std::string& text) {
  if (text.size() != 36) return std::nullopt;
  std::array<uint8_t, 16> bytes{};
  size_t out = 0;
  for (size_t i = 0; i < text.size();) {
    // Hyphens sit at text positions 8, 13, 18 and 23. Every other position starts a pair of hex
    // digits, so 32 digits fill the 16 bytes.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    auto byte = foundation::hexByte(text[i], text[i + 1]);
    if (!byte) return std::nullopt;
    bytes[out++] = *byte;
    i += 2;
  }
  return NSUUID(bytes);
}

std::string NSUUID::UUIDString() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kDigits[bytes_[i] >> 4]);
    text.push_back(kDigits[bytes_[i] & 0x0F]);
  }
  return text;
}
