// The fixture the audio player tests share: one registered plug-in, a player "p" whose playback
// events the Dart side listens to, and helpers that build source maps and read the engine's queue.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/avfoundation/testing/av_foundation_controls.h"
#include "platform/flutter/testing/test_dart_side.h"
#include "platform/foundation/testing/foundation_controls.h"
#include "plugins/playlist_audio/playlist_audio_plugin.h"

namespace playlist_audio::testing {

namespace av = avfoundation::testing;
using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;
using flutter::testing::MethodReply;
using flutter::testing::TestDartSide;
using Names = std::vector<std::string>;

// Method channel of player "p". The suffix is the id that SetUp and reinit pass to "init", so both
// must change together.
inline const std::string kMethods = "com.quillmark.playlist_audio.methods.p";
// Event channel of player "p", named with the same id suffix as kMethods.
inline const std::string kEvents = "com.quillmark.playlist_audio.events.p";
// The reply value of calls that answer with nothing is an empty map, so it is compared with
// reply.value.
inline const Value kEmpty = ValueMap{};

// A progressive source whose URL ends in "<id>.mp3". name() of its item returns that file name,
// e.g. uri("s1") gives an item named "s1.mp3".
inline Value uri(const std::string& id) {
  return ValueMap{
      {"type", "progressive"}, {"id", id}, {"uri", "https://example.com/" + id + ".mp3"}};
}

// A progressive source of the file at `path`.
inline Value fileSource(const std::string& id, const std::string& path) {
  return ValueMap{{"type", "progressive"}, {"id", id}, {"uri", "file://" + path}};
}

// `order` is sent as shuffleOrder unchecked. Callers pass a permutation of child indices, such as
// range(children.size()).
inline Value concat(const std::string& id, ValueList children, ValueList order, bool lazy = false) {
  return ValueMap{{"type", "concatenating"},
                  {"id", id},
                  {"children", children},
                  {"shuffleOrder", order},
                  {"useLazyPreparation", lazy}};
}

inline Value clip(const std::string& id, Value child, Value start, Value end) {
  return ValueMap{
      {"type", "clipping"}, {"id", id}, {"child", child}, {"start", start}, {"end", end}};
}

// The identity order 0 to count-1, e.g. range(3) is [0, 1, 2]. A count of zero or less gives an
// empty list.
inline ValueList range(int count) {
  ValueList order;
  for (int i = 0; i < count; ++i) order.push_back(i);
  return order;
}

// A "root" concatenation of `count` sources s0 to s{count-1} in identity shuffle order, so
// playlist(2) queues "s0.mp3" and "s1.mp3".
inline Value playlist(int count, bool lazy = false) {
  ValueList children;
  for (int i = 0; i < count; ++i) children.push_back(uri("s" + std::to_string(i)));
  return concat("root", children, range(count), lazy);
}

// Returns an empty string for a null item, such as when the engine has no current item.
inline std::string name(const std::shared_ptr<AVPlayerItem>& item) {
  return item ? item->asset()->URL().lastPathComponent() : "";
}

// Timescale 1, so seconds(60) is exactly 60 s.
inline CMTime seconds(int64_t value) { return CMTimeMake(value, 1); }

class AudioPlayerTest : public ::testing::Test {
 protected:
  // Registers the plug-in, creates player "p" with a null load configuration on the main channel,
  // then listens to its events. Listening comes after "init" so that the player's events land in
  // dart.events(kEvents).
  void SetUp() override {
    PlaylistAudioPlugin::registerWithRegistrar(dart.registrar("PlaylistAudioPlugin"));
    ASSERT_TRUE(
        main("init", ValueMap{{"id", "p"}, {"audioLoadConfiguration", nullptr}}).isSuccess());
    ASSERT_TRUE(dart.listen(kEvents).isSuccess());
  }
  // Seek holding and the emulated OS version are global test controls that tests change, e.g. to
  // macOS 13. Resetting them here keeps one test's setting out of the next.
  void TearDown() override {
    av::setSeeksHeld(false);
    foundation::testing::setEmulatedOperatingSystemVersion({15, 0, 0});
  }

  // Disposes "p" and creates it again from these "init" arguments (the id is added).
  void reinit(ValueMap arguments) {
    // The old player is disposed before the same id "p" is created again.
    ASSERT_TRUE(main("disposePlayer", ValueMap{{"id", "p"}}).isSuccess());
    // Overrides any id the caller put in `arguments`.
    arguments.set("id", "p");
    ASSERT_TRUE(main("init", Value(std::move(arguments))).isSuccess());
    // The recreated player needs its event stream listened to again.
    ASSERT_TRUE(dart.listen(kEvents).isSuccess());
  }

  // The main channel carries "init" and "disposePlayer"; call() and callAsync() go to player "p"'s
  // own channel.
  MethodReply main(const std::string& method, Value arguments = Value()) {
    return dart.invokeMethod(kMainChannelName, method, std::move(arguments));
  }
  MethodReply call(const std::string& method, Value arguments = Value()) {
    return dart.invokeMethod(kMethods, method, std::move(arguments));
  }
  // For calls whose reply waits on the engine, e.g. a load that finishes only once its items are
  // ready. The returned call is waited on later.
  TestDartSide::PendingCall callAsync(const std::string& method, Value arguments = Value()) {
    return dart.invokeMethodAsync(kMethods, method, std::move(arguments));
  }
  TestDartSide::PendingCall loadAsync(Value source, Value extra = ValueMap{}) {
    // `extra` must hold a map. Its keys win; any missing initial position or index is sent as
    // explicit null. A raw "load" call omits them, and the player treats the two cases differently
    // (see NullAndMissingArgumentsDiffer).
    ValueMap arguments = *extra.asMap();
    arguments.set("audioSource", std::move(source));
    if (!arguments.contains("initialPosition")) arguments.set("initialPosition", nullptr);
    if (!arguments.contains("initialIndex")) arguments.set("initialIndex", nullptr);
    return callAsync("load", Value(std::move(arguments)));
  }
  // Seeks and concatenating edits, with the values as the Dart side sends them.
  TestDartSide::PendingCall seekAsync(Value position, Value index = nullptr) {
    return callAsync("seek",
                     ValueMap{{"position", std::move(position)}, {"index", std::move(index)}});
  }
  // Seeks to `position` with seeks held, then lets the seek end: the time it was sent to.
  std::optional<CMTime> heldSeek(Value position) {
    av::setSeeksHeld(true);
    auto seeking = seekAsync(std::move(position));
    // The seek must reach the engine before its pending target is read; while seeks are held it
    // stays pending until completed below.
    dart.drain();
    // Empty if no seek is pending, e.g. when the player answered without seeking.
    auto target = av::pendingSeekTime(*current());
    av::completePendingSeek(*current());
    EXPECT_TRUE(seeking.wait().isSuccess());
    return target;
  }
  MethodReply seek(Value position, Value index = nullptr) {
    return call("seek", ValueMap{{"position", std::move(position)}, {"index", std::move(index)}});
  }
  MethodReply insertAll(Value index, ValueList children, ValueList order, std::string id = "root") {
    return call("concatenatingInsertAll", ValueMap{{"id", std::move(id)},
                                                   {"index", std::move(index)},
                                                   {"children", std::move(children)},
                                                   {"shuffleOrder", std::move(order)}});
  }
  MethodReply removeRange(Value start, Value end, ValueList order, std::string id = "root") {
    return call("concatenatingRemoveRange", ValueMap{{"id", std::move(id)},
                                                     {"startIndex", std::move(start)},
                                                     {"endIndex", std::move(end)},
                                                     {"shuffleOrder", std::move(order)}});
  }
  MethodReply move(Value from, Value to, ValueList order, std::string id = "root") {
    return call("concatenatingMove", ValueMap{{"id", std::move(id)},
                                              {"currentIndex", std::move(from)},
                                              {"newIndex", std::move(to)},
                                              {"shuffleOrder", std::move(order)}});
  }
  // The newest queue player created. After reinit this is the recreated player's engine.
  std::shared_ptr<AVQueuePlayer> engine() { return av::queuePlayers().back(); }
  std::shared_ptr<AVPlayerItem> current() { return engine()->currentItem(); }
  // File names of the engine's queued items in order, e.g. ["s0.mp3", "s1.mp3"] after playlist(2).
  Names queue() {
    Names names;
    for (const auto& item : engine()->items()) names.push_back(name(item));
    return names;
  }
  // Loads and makes every queued item ready with the given duration.
  void loadReady(Value source, Value extra = ValueMap{}, CMTime duration = seconds(60)) {
    auto pending = loadAsync(std::move(source), std::move(extra));
    // The load is still pending here. Only items already queued are made ready, so items added
    // later stay unready.
    for (const auto& item : engine()->items()) av::makeItemReady(*item, duration);
    ASSERT_TRUE(pending.wait().isSuccess());
  }
  // Reads without draining; last() drains first.
  const Value& lastEvent() { return dart.events(kEvents).back().value(); }
  // Returns a null Value when the newest event lacks `key`.
  Value last(const std::string& key) {
    dart.drain();
    const auto* value = lastEvent().find(key);
    return value != nullptr ? *value : Value();
  }
  size_t eventCount() { return dart.events(kEvents).size(); }

  // Declared before `dart`, so it is constructed first and is ready when `dart` is built from it.
  std::shared_ptr<FlutterEngine> flutterEngine = FlutterEngine::create();
  TestDartSide dart{flutterEngine};
};

}  // namespace playlist_audio::testing
