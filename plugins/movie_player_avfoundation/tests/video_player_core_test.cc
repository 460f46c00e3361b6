// Playback through the per-player channels: events, playing state, speed and volume clamps,
// looping versus completion, seeks and load failures.
#include <algorithm>

#include "plugins/movie_player_avfoundation/hvp_video_geometry.h"
#include "plugins/movie_player_avfoundation/tests/video_player_fixture.h"

namespace movie_player_avfoundation::testing {
namespace {

// Events sent before the first listen are held back and delivered when the listen arrives. Events
// sent while the channel is cancelled are dropped.
TEST_F(VideoPlayerTest, EventsQueueBeforeListenAndStopAfterCancel) {
  int64_t id = createPlatformPlayer();
  av::setPresentationSize(*item(), CGSize{640, 360});
  av::setAssetDuration(*item()->asset(), CMTimeMake(90, 1));
  av::makeItemReady(*item());
  // Of the playing states reported before the listen only the newest waits for it, after
  // "initialized", however often the Dart side changed it.
  for (int round = 0; round < 500; ++round) {
    call(id, "play");
    call(id, "pause");
  }
  call(id, "play");
  // The listen delivers the held events at once: "initialized", then a single playing state, the
  // newest, true.
  ASSERT_TRUE(dart.listen(events(id)).isSuccess());
  const auto& early = received(id);
  ASSERT_EQ(early.size(), 2u);
  // A duration of 90 s is reported as 90000 ms. Width and height come from the presentation size
  // as doubles.
  EXPECT_EQ(early[0].value(), (Value(ValueMap{{"event", "initialized"},
                                              {"duration", int64_t{90000}},
                                              {"width", 640.0},
                                              {"height", 360.0}})));
  EXPECT_EQ(early[1].value(),
            (Value(ValueMap{{"event", "isPlayingStateUpdate"}, {"isPlaying", true}})));

  size_t before = received(id).size();
  ASSERT_TRUE(dart.cancel(events(id)).isSuccess());
  // This pause happens while cancelled, so it is neither delivered nor kept for the next listen.
  call(id, "pause");
  ASSERT_TRUE(dart.listen(events(id)).isSuccess());
  EXPECT_EQ(received(id).size(), before);
  call(id, "play");
  // Once the channel is listened to again, the next change is delivered immediately.
  EXPECT_EQ(received(id).back().value(),
            (Value(ValueMap{{"event", "isPlayingStateUpdate"}, {"isPlaying", true}})));
}

TEST_F(VideoPlayerTest, AnInitializedMadeBeforeTheFirstListenIsHeardFirst) {
  int64_t id = createPlatformPlayer();
  // The item buffers, and the Dart side asks to play, before the item is ready and before anyone
  // listens: "initialized" still comes first, the newest of the states after it.
  av::setLoadedTimeRanges(*item(), {CMTimeRangeMake(kCMTimeZero, CMTimeMake(2, 1))});
  av::setPlaybackLikelyToKeepUp(*item(), true);
  av::setAssetDuration(*item()->asset(), CMTimeMake(8, 1));
  av::makeItemReady(*item());
  call(id, "play");
  ASSERT_TRUE(dart.listen(events(id)).isSuccess());
  const auto& heard = received(id);
  ASSERT_FALSE(heard.empty());
  // "initialized" comes first even though buffering was reported before the item became ready.
  EXPECT_EQ(*heard.front().value().find("event"), Value("initialized"));
  std::vector<std::string> names;
  for (const auto& event : heard) names.push_back(*event.value().find("event")->asString());
  // Each kind of early event is heard once: one "initialized" and one buffering update.
  EXPECT_EQ(std::count(names.begin(), names.end(), "initialized"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "bufferingUpdate"), 1);
  EXPECT_EQ(names.back(), "isPlayingStateUpdate");
}

TEST_F(VideoPlayerTest, ThePlayingStateIsToldWhenItChangesOnly) {
  int64_t id = createPlatformPlayer();
  makeReady(id);
  // Only playing-state events are kept, in the order they were received.
  auto told = [&] {
    std::vector<bool> states;
    for (const auto& event : received(id)) {
      if (*event.value().find("event") == Value("isPlayingStateUpdate")) {
        states.push_back(event.value().find("isPlaying")->boolValue());
      }
    }
    return states;
  };
  call(id, "play");
  // Repeating play, changing the speed while playing, and repeating pause add no state event.
  call(id, "play");
  call(id, "setPlaybackSpeed", {Value(2.0)});
  call(id, "pause");
  call(id, "pause");
  // Paused when it became ready, then playing, then paused.
  EXPECT_EQ(told(), (std::vector<bool>{false, true, false}));
}

TEST_F(VideoPlayerTest, PlayWaitsForReadinessAndSpeedClampsByCapability) {
  int64_t id = createPlatformPlayer();
  call(id, "setPlaybackSpeed", {Value(3.0)});
  call(id, "play");
  // Before readiness the rate stays 0. Play and the 3.0 speed only take effect once the item is
  // ready.
  EXPECT_EQ(avPlayer()->rate(), 0.0f);  // only the wish is recorded before the item is ready

  av::setPlaybackCapabilities(*item(), false, false);
  makeReady(id);
  // With both capabilities false, the 3.0 wish is clamped to 2.0 and a 0.5 wish is raised to 1.0.
  EXPECT_EQ(avPlayer()->rate(), 2.0f);
  call(id, "setPlaybackSpeed", {Value(0.5)});
  EXPECT_EQ(avPlayer()->rate(), 1.0f);
  av::setPlaybackCapabilities(*item(), true, true);
  call(id, "setPlaybackSpeed", {Value(0.5)});
  // With both capabilities true, the 0.5 speed is applied as asked.
  EXPECT_EQ(avPlayer()->rate(), 0.5f);
  call(id, "pause");
  EXPECT_EQ(avPlayer()->rate(), 0.0f);

  // Volume is clamped to the range 0 to 1, so -1 becomes 0 and 7 becomes 1.
  for (auto [asked, set] : {std::pair{-1.0, 0.0f}, {7.0, 1.0f}, {0.3, 0.3f}}) {
    call(id, "setVolume", {Value(asked)});
    EXPECT_FLOAT_EQ(avPlayer()->volume(), set);
  }
  // A null volume sets the player silent.
  call(id, "setVolume", {Value()});
  EXPECT_EQ(avPlayer()->volume(), 0.0f);
}

TEST_F(VideoPlayerTest, SpeedOnAnItemNotReadyLeavesTheRate) {
  int64_t id = createPlatformPlayer();
  makeReady(id);
  av::setPlaybackCapabilities(*item(), false, true);
  call(id, "play");
  // After the item fails, a speed change no longer reaches the player, and the rate stays at the
  // 1.0 that play set.
  av::failItem(*item(), NSError{"d", 1, "gone"});
  call(id, "setPlaybackSpeed", {Value(3.0)});
  EXPECT_EQ(avPlayer()->rate(), 1.0f);
}

TEST_F(VideoPlayerTest, LoopingSeeksBackWhileOtherwiseTheEndCompletes) {
  int64_t id = createPlatformPlayer();
  makeReady(id);
  auto post = [&] {
    // The end notification names this player's item as its object, the way the player
    // distinguishes its own item.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        AVPlayerItemDidPlayToEndTimeNotification, std::static_pointer_cast<void>(item()));
    dart.drain();
  };
  av::setCurrentTime(*item(), CMTimeMake(60, 1));
  post();
  // Without looping, reaching the end sends "completed".
  EXPECT_EQ(lastEventName(id), "completed");
  call(id, "setLooping", {Value(true)});
  size_t before = received(id).size();
  post();
  // With looping, reaching the end sends no event and moves the item back to time zero.
  EXPECT_EQ(received(id).size(), before);
  EXPECT_EQ(CMTimeCompare(item()->currentTime(), kCMTimeZero), 0);
}

TEST_F(VideoPlayerTest, SeeksAreExactExceptAtTheEndInMilliseconds) {
  int64_t id = createPlatformPlayer();
  // The duration is 90000/600 s, which is 150 s or 150000 ms. Its raw value, 90000, is among the
  // positions tried below.
  makeReady(id, CMTimeMake(90000, 600));  // 150 s: raw value 90000, 150000 ms
  av::setSeeksHeld(true);
  // The reply is awaited for 50 ms only, so a seek held back by the test yields no reply.
  auto pending = [&](int64_t ms) {
    return dart.sendMessage(kInstance + "seekTo." + std::to_string(id), ValueList{Value(ms)},
                            HVPVideoPlayerInstanceMessagesPigeonCodec(),
                            std::chrono::milliseconds(50));
  };
  auto tolerance = [&] {
    auto seek = av::pendingSeek(*item());
    EXPECT_TRUE(seek.has_value());
    if (!seek) return int64_t{-1};
    EXPECT_EQ(CMTimeCompare(seek->toleranceBefore, seek->toleranceAfter), 0);
    return HVPMillisFromTime(seek->toleranceAfter);
  };
  EXPECT_FALSE(pending(150000).has_value());  // the reply waits for the seek
  // A seek to the duration in milliseconds gets a tolerance of 1 ms on both sides.
  EXPECT_EQ(CMTimeCompare(av::pendingSeek(*item())->toleranceBefore, CMTimeMake(1, 1000)), 0);
  EXPECT_EQ(tolerance(), 1);
  ASSERT_TRUE(av::completePendingSeek(*item()));
  dart.drain();
  EXPECT_EQ(call(id, "getPosition"), ValueList{Value(int64_t{150000})});
  // Anywhere else, and at the duration's raw value, the seek is exact.
  for (int64_t elsewhere : {int64_t{90000}, int64_t{149999}, int64_t{0}}) {
    EXPECT_FALSE(pending(elsewhere).has_value());
    EXPECT_EQ(tolerance(), 0) << elsewhere;
    ASSERT_TRUE(av::completePendingSeek(*item()));
  }
  av::setSeeksHeld(false);
  // With seeks no longer held, the reply arrives at once and the position reads back 1234.
  EXPECT_EQ(call(id, "seekTo", {Value(int64_t{1234})}), ValueList{Value()});
  EXPECT_EQ(call(id, "getPosition"), ValueList{Value(int64_t{1234})});
}

TEST_F(VideoPlayerTest, FailedLoadsReportTheirTextOnce) {
  int64_t id = createPlatformPlayer();
  ASSERT_TRUE(dart.listen(events(id)).isSuccess());
  // The message is "Failed to load video: " followed by the error's description.
  av::failItem(*item(), NSError{"AVFoundationErrorDomain", -11800, "The operation failed"});
  auto all = received(id);
  ASSERT_TRUE(all.back().isError());
  EXPECT_EQ(all.back().error().code, "VideoError");
  EXPECT_EQ(all.back().error().message, "Failed to load video: The operation failed");

  int64_t other = createPlatformPlayer();
  ASSERT_TRUE(dart.listen(events(other)).isSuccess());
  // The failure of the tracks key wins over the item's own error. Its empty description leaves the
  // bare text with no colon.
  av::failLoadingKey(*item()->asset(), "tracks", NSError{"d", 1, ""});
  av::failItem(*item(), NSError{"d", 2, "ignored: the tracks' error wins"});
  EXPECT_EQ(received(other).back().error().message, "Failed to load video");

  // The reason and the wrapped error add their texts, each once.
  int64_t wrapped = createPlatformPlayer();
  ASSERT_TRUE(dart.listen(events(wrapped)).isSuccess());
  auto underlying = std::make_shared<const NSError>(
      NSError{"NSOSStatusErrorDomain", -12847, "The operation failed", "Unsupported format"});
  // The texts are joined with ": ", and the wrapped error's description appears only once because
  // it repeats the outer one.
  av::failItem(*item(), NSError{"AVFoundationErrorDomain", -11828, "The operation failed",
                                "Cannot open", underlying});
  EXPECT_EQ(received(wrapped).back().error().message,
            "Failed to load video: The operation failed: Cannot open: Unsupported format");
}

TEST_F(VideoPlayerTest, BufferingAndDisposalEvents) {
  int64_t id = createPlatformPlayer();
  makeReady(id);
  // Each loaded range is sent as its start and duration in milliseconds: 1 s and 5/2 s give 1000
  // and 2500.
  av::setLoadedTimeRanges(*item(), {CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(5, 2))});
  EXPECT_EQ(received(id).back().value(),
            (Value(ValueMap{{"event", "bufferingUpdate"},
                            {"values", ValueList{ValueList{int64_t{1000}, int64_t{2500}}}}})));
  av::setPlaybackLikelyToKeepUp(*item(), true);
  // Becoming likely to keep up sends "bufferingEnd", and losing it sends "bufferingStart".
  EXPECT_EQ(lastEventName(id), "bufferingEnd");
  av::setPlaybackLikelyToKeepUp(*item(), false);
  EXPECT_EQ(lastEventName(id), "bufferingStart");

  auto player = avPlayer();
  call(id, "dispose");
  // Dispose removes the item from the player.
  EXPECT_EQ(player->currentItem(), nullptr);
  // A second dispose replies with an empty list rather than an error.
  EXPECT_EQ(call(id, "dispose"), ValueList{});
}

}  // namespace
}  // namespace movie_player_avfoundation::testing
