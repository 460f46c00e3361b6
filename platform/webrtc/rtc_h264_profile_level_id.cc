/*
 * Parses and writes H.264 profile-level-id strings: six hex digits holding profile_idc,
 * profile_iop and level_idc. Parsing maps the profile bytes to a profile through kPatterns or the
 * High 4:4:4 idc, and checks the level against a known list, with level 1b as a special case.
 * Writing uses one fixed spelling per profile, so a string that parses may be written back
 * differently.
 */
#include "platform/webrtc/rtc_h264_profile_level_id.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "platform/foundation/hex_digits.h"

namespace {

// profile_iop bits, most significant first: constraint_set0 .. constraint_set5.
constexpr uint8_t kConstraintSet3 = 0x10;

// Each profile has one spelling: its profile_idc with a mask of profile_iop bits that must match
// (the bits outside the mask are free).
struct ProfilePattern {
  uint8_t profile_idc;
  // A pattern matches when profile_iop & iop_mask equals iop_value; for example idc 0x42 with iop
  // 0xe0 gives 0xe0 & 0x40 = 0x40, which is Constrained Baseline.
  uint8_t iop_mask;
  uint8_t iop_value;
  RTCH264Profile profile;
  uint8_t written_iop;
};

// For each idc, the entries' masked values are distinct, so at most one entry matches. For
// example, idc 0x58 with top iop bits 00 or 01 matches none and fails to parse.
constexpr std::array<ProfilePattern, 8> kPatterns{{
    {0x42, 0x40, 0x40, RTCH264ProfileConstrainedBaseline, 0xe0},
    {0x4d, 0x80, 0x80, RTCH264ProfileConstrainedBaseline, 0xe0},
    {0x58, 0xc0, 0xc0, RTCH264ProfileConstrainedBaseline, 0xe0},
    {0x42, 0x40, 0x00, RTCH264ProfileBaseline, 0x00},
    {0x58, 0xc0, 0x80, RTCH264ProfileBaseline, 0x00},
    {0x4d, 0x80, 0x00, RTCH264ProfileMain, 0x00},
    {0x64, 0x0c, 0x0c, RTCH264ProfileConstrainedHigh, 0x0c},
    {0x64, 0x0c, 0x00, RTCH264ProfileHigh, 0x00},
}};

constexpr uint8_t kHigh444ProfileIdc = 0xf4;

// The level_idc values taken as valid; 0 is accepted here among them.
bool knownLevel(unsigned level) {
  switch (level) {
    case 0:
    case 10:
    case 11:
    case 12:
    case 13:
    case 20:
    case 21:
    case 22:
    case 30:
    case 31:
    case 32:
    case 40:
    case 41:
    case 42:
    case 50:
    case 51:
    case 52:
      return true;
    default:
      return false;
  }
}

std::optional<uint8_t> hexByte(const std::string& text, size_t at) {
  // Reads two characters starting at at; the callers pass 0, 2 or 4 after checking the length is
  // 6.
  return foundation::hexByte(text[at], text[at + 1]);
}

}  // namespace

std::optional<RTCH264ProfileLevelId> RTCH264ProfileLevelId::initWithHexString(
    const std::string& hexString) {
  // Any length other than 6 fails before a character is read.
  if (hexString.size() != 6) return std::nullopt;
  auto profile_idc = hexByte(hexString, 0);
  auto profile_iop = hexByte(hexString, 2);
  auto level_idc = hexByte(hexString, 4);
  if (!profile_idc || !profile_iop || !level_idc) return std::nullopt;
  unsigned level = *level_idc;
  // Level 1b is level_idc 11 with constraint_set3 in the Baseline and Main profiles.
  if (level == 11 && (*profile_iop & kConstraintSet3) != 0 &&
      (*profile_idc == 0x42 || *profile_idc == 0x4d)) {
    level = RTCH264Level1_b;
  }
  // A level of 0 is accepted only when it came from the level 1b case above, so a raw level_idc of
  // 0 is rejected.
  if (level == 0 && *level_idc != 11) return std::nullopt;
  if (!knownLevel(level)) return std::nullopt;
  // For the High 4:4:4 idc the iop byte is not examined at all.
  if (*profile_idc == kHigh444ProfileIdc) {
    return RTCH264ProfileLevelId(RTCH264ProfilePredictiveHigh444, static_cast<RTCH264Level>(level));
  }
  for (const auto& pattern : kPatterns) {
    if (pattern.profile_idc == *profile_idc &&
        (*profile_iop & pattern.iop_mask) == pattern.iop_value) {
      return RTCH264ProfileLevelId(pattern.profile, static_cast<RTCH264Level>(level));
    }
  }
  return std::nullopt;
}

std::string RTCH264ProfileLevelId::hexString() const {
  // An unknown level or profile yields the empty string.
  if (!knownLevel(level_)) return "";
  uint8_t profile_idc = 0;
  uint8_t profile_iop = 0;
  switch (profile_) {
    case RTCH264ProfileConstrainedBaseline:
      profile_idc = 0x42;
      profile_iop = 0xe0;
      break;
    case RTCH264ProfileBaseline:
      profile_idc = 0x42;
      profile_iop = 0x00;
      break;
    case RTCH264ProfileMain:
      profile_idc = 0x4d;
      profile_iop = 0x00;
      break;
    case RTCH264ProfileConstrainedHigh:
      profile_idc = 0x64;
      profile_iop = 0x0c;
      break;
    case RTCH264ProfileHigh:
      profile_idc = 0x64;
      profile_iop = 0x00;
      break;
    case RTCH264ProfilePredictiveHigh444:
      profile_idc = 0xf4;
      profile_iop = 0x00;
      break;
    default:
      return "";
  }
  unsigned level_idc = level_;
  if (level_ == RTCH264Level1_b) {
    // Level 1b only has a spelling in the Baseline-derived and Main profiles.
    if (profile_idc != 0x42 && profile_idc != 0x4d) return "";
    level_idc = 11;
    // For example, Main at level 1b is written as "4d100b", and Constrained Baseline at 1b as
    // "42f00b" (0xe0 | 0x10).
    profile_iop |= kConstraintSet3;
  }
  // The buffer holds six hex digits plus the terminating NUL. For example, Constrained Baseline at
  // level 31 gives "42e01f".
  char text[7];
  std::snprintf(text, sizeof text, "%02x%02x%02x", profile_idc, profile_iop, level_idc);
  return text;
}
