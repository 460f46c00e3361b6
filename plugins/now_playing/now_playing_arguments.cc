/*
 * Turns the loosely typed argument values of the Dart side into SkipIntervals, PlaybackState and
 * MediaItem. Every field goes through one of the private *Entry helpers, which record a wrong type
 * in errors_ and go on reading, so a caller runs the readers it needs and then checks error()
 * once. Action numbers from two lists are merged into one bitset.
 */
#include "plugins/now_playing/now_playing_arguments.h"

#include <cmath>

namespace now_playing {

using flutter::ArgumentReader;
using flutter::Value;

// A null argument value is allowed and then holds no entries; any other non-map fails at once with
// code bad_arguments.
NowPlayingArguments::NowPlayingArguments(const Value& arguments)
    : arguments_(arguments), errors_({.code = kBadArgumentsCode}) {
  if (!arguments.isNull() && !arguments_.isMap()) errors_.fail("The arguments must be a map");
}

SkipIntervals NowPlayingArguments::intervals() {
  const ArgumentReader config(mapEntry(arguments_, "config"));
  // Each interval accepts an integer or a finite double, which is truncated to whole milliseconds,
  // as in millisecondsEntry.
  return SkipIntervals{millisecondsEntry(config, "fastForwardInterval"),
                       millisecondsEntry(config, "rewindInterval")};
}

PlaybackState NowPlayingArguments::playbackState() {
  const ArgumentReader state(mapEntry(arguments_, "state"));
  PlaybackState read;
  // Each control is a map whose "action" integer selects a bit; the systemActions that follow are
  // bare integers in the same bitset, so listing an action in both just sets the same bit.
  if (const auto* controls = listEntry(state, "controls")) {
    for (const Value& control : *controls) {
      const flutter::ValueMap* entries = flutter::valueMapOf(control);
      if (entries == nullptr) {
        // The bad element is skipped and the rest of the list is still read; only the first error
        // is kept for error().
        errors_.reject("controls", "a list of maps");
        continue;
      }
      addAction(ArgumentReader(entries).integer("action", errors_), read.actions);
    }
  }
  if (const auto* system_actions = listEntry(state, "systemActions")) {
    for (const Value& action : *system_actions) {
      const auto number = flutter::integerOf(action);
      // A non-integer is recorded as an error and gives nullopt, which addAction then ignores.
      if (!number) errors_.reject("action", "an integer");
      addAction(number, read.actions);
    }
  }
  // Missing entries give defaults: not playing, position 0 and no speed.
  read.playing = boolEntry(state, "playing").value_or(false);
  read.position = millisecondsEntry(state, "updatePosition").value_or(0);
  read.speed = numberEntry(state, "speed");
  return read;
}

std::optional<MediaItem> NowPlayingArguments::mediaItem() {
  const flutter::ValueMap* item_map = mapEntry(arguments_, "mediaItem");
  if (item_map == nullptr) return std::nullopt;
  const ArgumentReader item(item_map);
  MediaItem read;
  read.title = stringEntry(item, "title");
  read.album = stringEntry(item, "album");
  read.artist = stringEntry(item, "artist");
  read.duration = numberEntry(item, "duration").value_or(0);
  read.isLive = boolEntry(item, "isLive");
  // Art is shown only for an item whose "artUri" is not null, from the file it was cached in.
  const Value* art_uri = item_map->find(std::string_view("artUri"));
  // Read even when the art is then dropped, so a wrongly typed artCacheFile still records an
  // error.
  auto art_file = stringEntry(ArgumentReader(mapEntry(item, "extras")), "artCacheFile");
  // Only an explicit null drops the art: with "artUri": null nothing is set, while a missing
  // artUri or a string keeps the cached file.
  if (art_uri == nullptr || !art_uri->isNull()) read.artworkFile = std::move(art_file);
  return read;
}

const flutter::ValueMap* NowPlayingArguments::mapEntry(const ArgumentReader& map,
                                                       std::string_view key) {
  return map.has(key) ? map.map(key, errors_) : nullptr;
}

const flutter::ValueList* NowPlayingArguments::listEntry(const ArgumentReader& map,
                                                         std::string_view key) {
  return map.has(key) ? map.list(key, errors_) : nullptr;
}

std::optional<bool> NowPlayingArguments::boolEntry(const ArgumentReader& map,
                                                   std::string_view key) {
  if (!map.has(key)) return std::nullopt;
  return map.boolean(key, errors_, "a boolean");
}

std::optional<double> NowPlayingArguments::numberEntry(const ArgumentReader& map,
                                                       std::string_view key) {
  if (!map.has(key)) return std::nullopt;
  auto number = map.number(key, errors_, "a finite number");
  // A non-finite double such as infinity passes the type check and is refused here.
  if (!number || std::isfinite(*number)) return number;
  errors_.reject(key, "a finite number");
  return std::nullopt;
}

std::optional<int64_t> NowPlayingArguments::millisecondsEntry(const ArgumentReader& map,
                                                              std::string_view key) {
  if (!map.has(key)) return std::nullopt;
  // An integer is taken as it is; otherwise a double is tried.
  if (auto integer = map.integer(key)) return integer;
  if (auto number = map.floatingPoint(key);
      number && std::isfinite(*number) && std::fabs(*number) < 0x1p63) {
    return static_cast<int64_t>(*number);
  }
  errors_.reject(key, "a number of milliseconds");
  return std::nullopt;
}

std::optional<std::string> NowPlayingArguments::stringEntry(const ArgumentReader& map,
                                                            std::string_view key) {
  if (!map.has(key)) return std::nullopt;
  return map.string(key, errors_);
}

void NowPlayingArguments::addAction(std::optional<int64_t> action,
                                    std::bitset<kActionCount>& actions) {
  // Checked before set, because std::bitset::set throws std::out_of_range for a position at or
  // past the size; a number such as -1 is dropped without an error.
  if (action && *action >= 0 && *action < static_cast<int64_t>(kActionCount)) {
    actions.set(static_cast<size_t>(*action));
  }
}

}  // namespace now_playing
