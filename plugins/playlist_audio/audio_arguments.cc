/*
 * Reads the audio player's method-call arguments and turns each value of the wrong type into an
 * AudioPlayerException whose message names the key and what it must be. AudioArguments reads a
 * map, or a null argument value, through an ArgumentReader. For an absent key its accessors return
 * a default (0, false, an empty string or an empty list), while the OrNull forms also turn an
 * explicit null into nullopt. checkLoadConfiguration and readShuffleOrder check nested values in
 * the same way, and isPermutation compares a shuffle order against a playlist length.
 */
#include "plugins/playlist_audio/audio_arguments.h"

#include <cmath>
#include <limits>

#include "plugins/playlist_audio/audio_player_exception.h"

namespace playlist_audio {
namespace {

// Lives for the whole program, so list() can return a reference for an absent key that stays valid
// after the call.
const flutter::ValueList kEmptyList;

// Marked noreturn so the accessors can end on raise without a return statement.
[[noreturn]] void raise(std::string_view key, std::string_view expected) {
  throw AudioPlayerException(flutter::quotedKeyMustBe(key, expected));
}

// Narrows an index to int. For example, 2,147,483,648 is refused with "index out of range".
int toInt(int64_t value) {
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    throw AudioPlayerException("index out of range");
  }
  return static_cast<int>(value);
}

// Booleans count as numbers, as the platform's number objects hold both.
const flutter::Value* numberEntry(const AudioArguments& arguments, std::string_view key,
                                  std::string_view expected) {
  // An absent key gives null, so callers fall back to their default. A present value that is not a
  // number is refused.
  const flutter::Value* value = arguments.entry(key);
  if (value != nullptr && !value->isNumber()) raise(key, expected);
  return value;
}

}  // namespace

AudioArguments::AudioArguments(const flutter::Value& arguments)
    : read_(arguments, flutter::NullEntry::kValue) {
  // A null argument value is accepted; any other value that is not a map is refused.
  if (!arguments.isNull() && !read_.isMap()) throw AudioPlayerException("arguments must be a map");
}

int64_t AudioArguments::integer(std::string_view key) const {
  if (!read_.has(key)) return 0;
  // Booleans are read before integers: true gives 1 and false gives 0.
  if (auto flag = read_.boolean(key)) return *flag ? 1 : 0;
  if (auto value = read_.integer(key)) return *value;
  raise(key, "an integer");
}

std::optional<int64_t> AudioArguments::integerOrNull(std::string_view key) const {
  // An explicit null gives nullopt, while an absent key gives 0 through integer.
  if (isNull(key)) return std::nullopt;
  return integer(key);
}

std::optional<double> AudioArguments::numberOrNull(std::string_view key) const {
  if (isNull(key)) return std::nullopt;
  return number(key);
}

bool AudioArguments::isNull(std::string_view key) const {
  const auto* value = entry(key);
  return value != nullptr && value->isNull();
}

int32_t AudioArguments::int32(std::string_view key) const {
  int64_t value = integer(key);
  // For example, 3,000,000,000 passes integer but is refused here.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    raise(key, "a 32-bit integer");
  }
  return static_cast<int32_t>(value);
}

bool AudioArguments::boolean(std::string_view key) const {
  const auto* value = numberEntry(*this, key, "a boolean");
  return value != nullptr && value->boolValue();
}

double AudioArguments::number(std::string_view key) const {
  const auto* value = numberEntry(*this, key, "a number");
  return value != nullptr ? value->doubleValue() : 0;
}

// Like number, but NaN and the infinities are refused; booleans still read as 1 or 0.
double AudioArguments::finiteNumber(std::string_view key) const {
  if (!read_.has(key)) return 0;
  if (auto flag = read_.boolean(key)) return *flag ? 1 : 0;
  auto value = read_.number(key);
  if (!value) raise(key, "a number");
  if (!std::isfinite(*value)) raise(key, "a finite number");
  return *value;
}

std::string AudioArguments::string(std::string_view key) const {
  // An absent key gives an empty string, but a present value that is not a string is refused,
  // unlike with absence.
  if (!read_.has(key)) return {};
  return requiredString(key);
}

std::string AudioArguments::requiredString(std::string_view key) const {
  if (auto text = read_.string(key)) return *text;
  raise(key, "a string");
}

const flutter::ValueList& AudioArguments::list(std::string_view key) const {
  if (!read_.has(key)) return kEmptyList;
  if (const auto* items = read_.list(key)) return *items;
  raise(key, "a list");
}

// Only checks types. The read values are discarded, so a malformed darwinLoadControl entry raises
// before anything is loaded.
void checkLoadConfiguration(const flutter::Value* configuration) {
  if (configuration == nullptr || configuration->isNull()) return;
  const flutter::ArgumentReader load(*configuration);
  if (!load.isMap()) raise("audioLoadConfiguration", "a map");
  const auto* darwin = load.find("darwinLoadControl");
  if (darwin == nullptr) return;
  AudioArguments entries(*darwin);
  entries.numberOrNull("preferredForwardBufferDuration");
  entries.numberOrNull("preferredPeakBitRate");
  entries.boolean("canUseNetworkResourcesForLiveStreamingWhilePaused");
  entries.boolean("automaticallyWaitsToMinimizeStalling");
}

std::vector<int> readShuffleOrder(const flutter::Value* value) {
  if (value == nullptr) throw AudioPlayerException("missing shuffle order");
  const auto integers = flutter::integersOf(*value);
  if (!integers) {
    // The message tells apart a list holding non-integers from a value that is not a list at all.
    throw AudioPlayerException(flutter::valueListOf(*value) != nullptr
                                   ? "shuffle order must hold integers"
                                   : "shuffle order must be a list");
  }
  std::vector<int> order;
  order.reserve(integers->size());
  // Each element is narrowed to int, and the first one out of range throws.
  for (int64_t integer : *integers) order.push_back(toInt(integer));
  return order;
}

bool isPermutation(const std::vector<int>& order, int count) {
  // Checking the size first means every index below count is also a valid index into seen. For
  // example, {2, 0, 1} with count 3 passes; {0, 0, 2} fails on the repeated 0, and {0, 3, 1} fails
  // because 3 is not below count.
  if (static_cast<int>(order.size()) != count) return false;
  std::vector<bool> seen(order.size(), false);
  for (int index : order) {
    if (index < 0 || index >= count || seen[index]) return false;
    seen[index] = true;
  }
  return true;
}

}  // namespace playlist_audio
