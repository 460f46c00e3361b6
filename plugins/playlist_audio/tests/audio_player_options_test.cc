// The buffering and asset options a player hands to its items, the URIs it accepts, and the
// difference between a null argument and a missing one.
#include <any>

#include "plugins/playlist_audio/tests/audio_player_fixture.h"

namespace playlist_audio::testing {
namespace {

using Headers = std::map<std::string, std::string>;

Value withHeaders(const std::string& id, ValueMap headers) {
  ValueMap map = *uri(id).asMap();
  map.set("headers", Value(std::move(headers)));
  return Value(std::move(map));
}

// A reference to the asset's option map, read in place by the helpers below.
const AVURLAssetOptions& optionsOf(const std::shared_ptr<AVPlayerItem>& item) {
  return item->asset()->options();
}

// nullopt when the user-agent option is absent. std::any_cast throws std::bad_any_cast if the
// stored value is not a std::string.
std::optional<std::string> userAgentOf(const std::shared_ptr<AVPlayerItem>& item) {
  auto found = optionsOf(item).find(AVURLAssetHTTPUserAgentKey);
  if (found == optionsOf(item).end()) return std::nullopt;
  return std::any_cast<std::string>(found->second);
}

// nullopt when there are no header fields. The value must be stored as a string map, or
// std::any_cast throws.
std::optional<Headers> headerFieldsOf(const std::shared_ptr<AVPlayerItem>& item) {
  auto found = optionsOf(item).find(AVURLAssetHTTPHeaderFieldsKey);
  if (found == optionsOf(item).end()) return std::nullopt;
  return std::any_cast<Headers>(found->second);
}

using AudioPlayerOptionsTest = AudioPlayerTest;

TEST_F(AudioPlayerOptionsTest, LoadControlReachesEveryItemAndTheEngine) {
  reinit(ValueMap{{"audioLoadConfiguration",
                   ValueMap{{"darwinLoadControl",
                             ValueMap{{"preferredForwardBufferDuration", int64_t{1234567}},
                                      {"canUseNetworkResourcesForLiveStreamingWhilePaused", true},
                                      {"preferredPeakBitRate", 64000.0},
                                      {"automaticallyWaitsToMinimizeStalling", true}}}}}});
  loadReady(playlist(2));
  for (const auto& item : engine()->items()) {
    // The duration is sent in microseconds and cut to whole milliseconds: 1234567 µs becomes 1234
    // ms, which is 1.234 s.
    EXPECT_DOUBLE_EQ(item->preferredForwardBufferDuration(), 1.234);
    EXPECT_TRUE(item->canUseNetworkResourcesForLiveStreamingWhilePaused());
    EXPECT_DOUBLE_EQ(item->preferredPeakBitRate(), 64000.0);
    // Every item gets the time-domain pitch algorithm, regardless of the configuration.
    EXPECT_EQ(item->audioTimePitchAlgorithm(), AVAudioTimePitchAlgorithmTimeDomain);
  }
  EXPECT_TRUE(engine()->automaticallyWaitsToMinimizeStalling());

  // The setters reach the leaves already loaded; a null bit rate leaves the items alone.
  EXPECT_EQ(
      call("setCanUseNetworkResourcesForLiveStreamingWhilePaused", ValueMap{{"enabled", false}})
          .value,
      kEmpty);
  // A null bit rate is answered with success but changes nothing, so 64000 stays.
  EXPECT_EQ(call("setPreferredPeakBitRate", ValueMap{{"bitRate", nullptr}}).value, kEmpty);
  for (const auto& item : engine()->items()) {
    EXPECT_FALSE(item->canUseNetworkResourcesForLiveStreamingWhilePaused());
    EXPECT_DOUBLE_EQ(item->preferredPeakBitRate(), 64000.0);
  }
  call("setPreferredPeakBitRate", ValueMap{{"bitRate", 128000.0}});
  for (const auto& item : engine()->items())
    EXPECT_DOUBLE_EQ(item->preferredPeakBitRate(), 128000.0);
  // A missing bitRate key reads as 0, which resets every item to 0.0.
  call("setPreferredPeakBitRate", ValueMap{});
  for (const auto& item : engine()->items()) EXPECT_DOUBLE_EQ(item->preferredPeakBitRate(), 0.0);
  // A string where a number is expected is refused.
  EXPECT_TRUE(call("setPreferredPeakBitRate", ValueMap{{"bitRate", "fast"}}).isError());
}

TEST_F(AudioPlayerOptionsTest, ForwardBufferDurationTruncatesToMilliseconds) {
  reinit(ValueMap{{"audioLoadConfiguration",
                   ValueMap{{"darwinLoadControl",
                             ValueMap{{"preferredForwardBufferDuration", int64_t{999}}}}}}});
  loadReady(uri("a"));
  // 999 µs truncates to 0 ms, so the buffer duration is 0.0 s.
  EXPECT_EQ(current()->preferredForwardBufferDuration(), 0.0);
}

TEST_F(AudioPlayerOptionsTest, NullConfigurationKeepsDefaultsButAMissingOneReadsAsEmpty) {
  // Null (the fixture's player): the engine keeps waiting to minimise stalls.
  loadReady(uri("a"));
  EXPECT_TRUE(engine()->automaticallyWaitsToMinimizeStalling());
  EXPECT_FALSE(engine()->allowsExternalPlayback());

  // With no audioLoadConfiguration key at all, the configuration reads as empty, and waiting to
  // minimise stalls turns off.
  reinit(ValueMap{});
  loadReady(uri("a"));
  EXPECT_FALSE(engine()->automaticallyWaitsToMinimizeStalling());

  // A null darwinLoadControl behaves like a null configuration and keeps the default of waiting.
  reinit(ValueMap{{"audioLoadConfiguration", ValueMap{{"darwinLoadControl", nullptr}}}});
  loadReady(uri("a"));
  EXPECT_TRUE(engine()->automaticallyWaitsToMinimizeStalling());
}

TEST_F(AudioPlayerOptionsTest, EngineFlagsAreStoredBeforeAndAppliedAfterCreation) {
  // Both flags are set before any load has created an engine. They are checked below on the engine
  // the load creates.
  call("setAllowsExternalPlayback", ValueMap{{"allowsExternalPlayback", true}});
  call("setAutomaticallyWaitsToMinimizeStalling", ValueMap{{"enabled", false}});
  loadReady(uri("a"));
  EXPECT_TRUE(engine()->allowsExternalPlayback());
  EXPECT_FALSE(engine()->automaticallyWaitsToMinimizeStalling());
  // An integer other than a boolean reads as false here.
  call("setAllowsExternalPlayback", ValueMap{{"allowsExternalPlayback", 2}});
  EXPECT_FALSE(engine()->allowsExternalPlayback());
  call("setVolume", ValueMap{{"volume", 0.25}});
  EXPECT_FLOAT_EQ(engine()->volume(), 0.25f);
  // Skip silence and the Android attributes are answered with an empty map and have no effect
  // checked here.
  EXPECT_EQ(call("setSkipSilence", ValueMap{{"enabled", true}}).value, kEmpty);
  EXPECT_EQ(call("setAndroidAudioAttributes").value, kEmpty);
}

TEST_F(AudioPlayerOptionsTest, LoneUserAgentBecomesItsOwnOptionFromMacOS13) {
  // From macOS 13, a "user-agent" header given alone, in any letter case, becomes the asset's
  // user-agent option and no header fields are set.
  foundation::testing::setEmulatedOperatingSystemVersion({13, 0, 0});
  loadReady(withHeaders("a", ValueMap{{"user-agent", "Quill/1"}}));
  EXPECT_EQ(userAgentOf(current()), "Quill/1");
  EXPECT_FALSE(headerFieldsOf(current()));

  // The stored headers are left whole: the loop's second item carries the user agent too.
  call("setLoopMode", ValueMap{{"loopMode", 1}});
  ASSERT_EQ(engine()->items().size(), 2u);
  EXPECT_EQ(userAgentOf(engine()->items()[1]), "Quill/1");

  // Alongside another header, the user agent stays an ordinary header field.
  loadReady(withHeaders("b", ValueMap{{"User-Agent", "Quill/2"}, {"X-Token", "t"}}));
  EXPECT_FALSE(userAgentOf(current()));
  EXPECT_EQ(headerFieldsOf(current()), (Headers{{"User-Agent", "Quill/2"}, {"X-Token", "t"}}));

  loadReady(withHeaders("c", ValueMap{{"X-Token", "t"}}));
  EXPECT_FALSE(userAgentOf(current()));
  EXPECT_EQ(headerFieldsOf(current()), (Headers{{"X-Token", "t"}}));
}

TEST_F(AudioPlayerOptionsTest, LoneUserAgentIsAnOrdinaryHeaderBeforeMacOS13) {
  // Before macOS 13 (here 12.6), even a lone User-Agent stays in the header fields.
  foundation::testing::setEmulatedOperatingSystemVersion({12, 6, 0});
  loadReady(withHeaders("a", ValueMap{{"User-Agent", "Quill/1"}}));
  EXPECT_FALSE(userAgentOf(current()));
  EXPECT_EQ(headerFieldsOf(current()), (Headers{{"User-Agent", "Quill/1"}}));
}

TEST_F(AudioPlayerOptionsTest, BadHeadersAreRefused) {
  // A non-string header value fails the load with the generic "error" code.
  EXPECT_EQ(loadAsync(withHeaders("a", ValueMap{{"X-Count", 3}})).wait().error.code, "error");
  ValueMap notAMap = *uri("b").asMap();
  // Headers given as a string instead of a map are refused the same way.
  notAMap.set("headers", "X-Token: t");
  EXPECT_EQ(loadAsync(Value(notAMap)).wait().error.code, "error");
}

TEST_F(AudioPlayerOptionsTest, EveryAssetIsPlayedForItsSoundOnly) {
  loadReady(playlist(2));
  for (const auto& item : engine()->items()) {
    // The sound-only option is set on each item's asset and holds true.
    auto found = optionsOf(item).find(AVURLAssetHostSoundOnlyKey);
    ASSERT_NE(found, optionsOf(item).end());
    EXPECT_TRUE(std::any_cast<bool>(found->second));
  }
}

TEST_F(AudioPlayerOptionsTest, PreciseTimingIsAnAssetOption) {
  ValueMap map = *uri("a").asMap();
  map.set("options",
          ValueMap{{"darwinAssetOptions", ValueMap{{"preferPreciseDurationAndTiming", true}}}});
  loadReady(Value(map));
  auto found = optionsOf(current()).find(AVURLAssetPreferPreciseDurationAndTimingKey);
  ASSERT_NE(found, optionsOf(current()).end());
  EXPECT_TRUE(std::any_cast<bool>(found->second));

  // An empty darwinAssetOptions map leaves the precise-timing key out entirely, rather than
  // storing false.
  map.set("options", ValueMap{{"darwinAssetOptions", ValueMap{}}});
  loadReady(Value(map));
  EXPECT_EQ(optionsOf(current()).count(AVURLAssetPreferPreciseDurationAndTimingKey), 0u);
}

TEST_F(AudioPlayerOptionsTest, FileUrisAreDecodedAndCarryNoHeaders) {
  // macOS 13 is emulated so that, on a network URI, this lone User-Agent would become an option.
  // The file URI below gets neither that option nor header fields.
  foundation::testing::setEmulatedOperatingSystemVersion({13, 0, 0});
  Value file = ValueMap{{"type", "progressive"},
                        {"id", "f"},
                        {"uri", "file:///music/my%20song.mp3"},
                        {"headers", ValueMap{{"User-Agent", "Quill/1"}}}};
  loadReady(file);
  const NSURL& url = current()->asset()->URL();
  EXPECT_TRUE(url.isFileURL());
  // Percent escapes in a file URI are decoded: "my%20song" becomes "my song".
  EXPECT_EQ(url.path(), "/music/my song.mp3");
  EXPECT_EQ(optionsOf(current()).count(AVURLAssetHTTPUserAgentKey), 0u);
  EXPECT_EQ(optionsOf(current()).count(AVURLAssetHTTPHeaderFieldsKey), 0u);

  // Other URIs are taken as they are, escapes included.
  loadReady(ValueMap{{"type", "hls"}, {"id", "h"}, {"uri", "https://example.com/a%20b.m3u8"}});
  EXPECT_EQ(current()->asset()->URL().absoluteString(), "https://example.com/a%20b.m3u8");

  // An invalid escape in a file URI fails the load.
  auto badEscape =
      loadAsync(ValueMap{{"type", "progressive"}, {"id", "x"}, {"uri", "file:///a%zz"}});
  EXPECT_EQ(badEscape.wait().error.code, "error");
  // A space and a control character make the URI unparseable, so the load fails.
  auto notAUrl =
      loadAsync(ValueMap{{"type", "dash"}, {"id", "y"}, {"uri", "http://exa mple.com/\x01"}});
  EXPECT_EQ(notAUrl.wait().error.code, "error");
}

TEST_F(AudioPlayerOptionsTest, NullAndMissingArgumentsDiffer) {
  loadReady(playlist(2));
  // A null position is the end; a missing one is zero.
  EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(*heldSeek(nullptr)));
  // "position" is left out entirely, so the seek goes to time zero.
  auto toStart = callAsync("seek", ValueMap{{"index", nullptr}});
  dart.drain();
  EXPECT_EQ(CMTimeGetSeconds(*av::pendingSeekTime(*current())), 0.0);
  av::completePendingSeek(*current());
  EXPECT_TRUE(toStart.wait().isSuccess());
  av::setSeeksHeld(false);

  // A null initial index is the first leaf; a missing one too; a null initial position seeks
  // nowhere, a missing one seeks to zero.
  av::setSeeksHeld(true);
  // loadAsync sends explicit nulls, so the load sets no initial seek.
  auto nulls = loadAsync(playlist(2));
  EXPECT_FALSE(av::hasPendingSeek(*current()));
  av::makeItemReady(*current(), seconds(60));
  EXPECT_TRUE(nulls.wait().isSuccess());
  // A raw "load" without the two keys: the index defaults to the first leaf and the position to
  // zero, leaving a held seek to zero pending.
  auto missing = callAsync("load", ValueMap{{"audioSource", playlist(2)}});
  auto first = current();
  av::makeItemReady(*first, seconds(60));
  EXPECT_TRUE(missing.wait().isSuccess());
  EXPECT_EQ(name(first), "s0.mp3");
  // The seek is sent only after the item is ready and the queue is drained.
  dart.drain();
  EXPECT_EQ(av::pendingSeekTime(*first), kCMTimeZero);

  // Missing keys read as 0 or false; a wrong type is the generic error.
  EXPECT_EQ(call("setShuffleMode", ValueMap{}).value, kEmpty);
  // A string loop mode fails with the generic code and the message "Error in handleMethodCall".
  auto wrong = call("setLoopMode", ValueMap{{"loopMode", "all"}});
  EXPECT_EQ(wrong.error.code, "error");
  EXPECT_EQ(wrong.error.message, "Error in handleMethodCall");
  // Arguments that are not a map are refused even by a call that needs no values.
  EXPECT_TRUE(call("pause", Value("not a map")).isError());
}

}  // namespace
}  // namespace playlist_audio::testing
