#include "platform/iokit/internal/platform_uuid.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/foundation/hex_digits.h"
#include "platform/foundation/ns_uuid.h"
#include "platform/foundation/regular_file.h"

namespace iokit::internal {
namespace {

// The machine id keys the HMAC; this label is the message, so the result is specific to this
// use and says nothing about the id itself.
constexpr std::string_view kDerivationLabel = "IOPlatformUUID";
constexpr size_t kMachineIdDigits = 32;

// A machine id is one line of hex digits; a longer file, or one that is not a regular file, is
// not one, and is refused without blocking.
std::optional<std::string> readMachineIdFile(const std::string& path) {
  auto bytes = foundation::readRegularFile(path, kMachineIdDigits + 1);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  OPENSSL_cleanse(bytes->data(), bytes->size());
  return text;
}

std::optional<std::array<uint8_t, 16>> parseMachineId(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.size() != kMachineIdDigits) return std::nullopt;
  std::array<uint8_t, 16> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto byte = foundation::hexByte(text[2 * i], text[2 * i + 1]);
    if (!byte) return std::nullopt;
    bytes[i] = *byte;
  }
  OPENSSL_cleanse(text.data(), text.size());
  return bytes;
}

}  // namespace

std::optional<std::string> platformUUIDFromMachineIdFile(const std::string& path) {
  auto text = readMachineIdFile(path);
  if (!text) return std::nullopt;
  auto machine_id = parseMachineId(std::move(*text));
  if (!machine_id) return std::nullopt;
  std::array<uint8_t, 32> mac{};
  size_t mac_length = 0;
  bool derived =
      EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, machine_id->data(), machine_id->size(),
                reinterpret_cast<const unsigned char*>(kDerivationLabel.data()),
                kDerivationLabel.size(), mac.data(), mac.size(), &mac_length) != nullptr;
  OPENSSL_cleanse(machine_id->data(), machine_id->size());
  if (!derived || mac_length < 16) return std::nullopt;
  // A well-formed name-based UUID: version 8 (custom), RFC 4122 variant.
  mac[6] = static_cast<uint8_t>((mac[6] & 0x0F) | 0x80);
  mac[8] = static_cast<uint8_t>((mac[8] & 0x3F) | 0x80);
  std::array<uint8_t, 16> uuid{};
  std::copy_n(mac.begin(), uuid.size(), uuid.begin());
  OPENSSL_cleanse(mac.data(), mac.size());
  return NSUUID(uuid).UUIDString();
}

}  // namespace iokit::internal
