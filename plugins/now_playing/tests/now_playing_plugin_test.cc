// The now-playing bridge driven through its channels, with several engines in one process.
//
// The bridge's state and its handler channel belong to the process and to the first engine that
// registered it, for good: every test here talks to one first engine that outlives them all, and
// starts from the state that the fixture brings the bridge to through the channel.
#include "plugins/now_playing/now_playing_plugin.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/appkit/testing/fifo_guard.h"
#include "platform/appkit/testing/sample_image_writer.h"
#include "platform/dispatch/testing/process_threads.h"
#include "platform/flutter/testing/test_dart_side.h"
#include "platform/foundation/testing/foundation_controls.h"
#include "platform/mediaplayer/mediaplayer.h"
#include "platform/mediaplayer/testing/media_player_controls.h"
#include "platform/system/cpu_clock.h"
#include "platform/system/process_io.h"
#include "plugins/now_playing/tests/now_playing_test_support.h"

namespace now_playing::testing {
namespace {

namespace fs = std::filesystem;
using flutter::testing::MethodReply;
using flutter::testing::TestDartSide;
using mediaplayer::testing::sendRemoteCommand;
using mediaplayer::testing::takeNowPlayingInfoPublications;
using mediaplayer::testing::targetCount;

// Created once and never freed: the bridge and its handler channel stay bound to this engine for
// the whole process, so every test shares it.
std::shared_ptr<FlutterEngine> firstEngine() {
  static auto* const engine = [] {
    auto* created = new std::shared_ptr<FlutterEngine>(FlutterEngine::create());
    NowPlayingPlugin::registerWithRegistrar(*(*created)->registrarForPlugin("NowPlayingPlugin"));
    return created;
  }();
  return *engine;
}

// Another engine of the process, with the plug-in registered.
struct LaterEngine {
  // Members are built before the constructor body runs, so dart exists when the plug-in registers.
  // Registering later, this engine gets only a client channel.
  LaterEngine() { NowPlayingPlugin::registerWithRegistrar(dart.registrar("NowPlayingPlugin")); }
  std::shared_ptr<FlutterEngine> engine = FlutterEngine::create();
  TestDartSide dart{engine};
};

class NowPlayingTest : public ::testing::Test {
 protected:
  // Inactive, no media item, no intervals, paused at 0 at speed 1.0, nothing shown.
  void SetUp() override {
    // Order matters. Intervals and the item are cleared first. A paused state at 0 and speed 1.0
    // is set, and stopService then leaves the commands inactive and the centre empty. The final
    // take drops whatever these calls published.
    ASSERT_TRUE(call("configure", Value(ValueMap{{"config", Value(ValueMap{})}})).isSuccess());
    ASSERT_TRUE(call("setMediaItem", Value(ValueMap{{"mediaItem", Value()}})).isSuccess());
    ASSERT_TRUE(call("setState", playbackState(false, 0, Value(1.0))).isSuccess());
    ASSERT_TRUE(call("stopService").isSuccess());
    takeNowPlayingInfoPublications();
  }

  // Goes over the first engine's handler channel, the only handler channel with a delegate.
  MethodReply call(const std::string& method, Value arguments = Value()) {
    return dart.invokeMethod(kHandlerChannelName, method, std::move(arguments));
  }

  void expectEmptyMapAnswer(const MethodReply& reply) {
    ASSERT_TRUE(reply.isSuccess()) << reply.describe();
    EXPECT_EQ(reply.value, Value(ValueMap{}));
  }

  // The one publication since the last look.
  MPNowPlayingInfo onePublication() {
    auto published = takeNowPlayingInfoPublications();
    // Reports a failure and returns an empty table, so the caller's comparison fails too instead
    // of reading a missing element.
    if (published.size() != 1 || !published[0]) {
      ADD_FAILURE() << "expected one publication, got " << published.size();
      return {};
    }
    return *published[0];
  }

  // Remote commands reach the Dart side as calls from the host on the first engine's handler
  // channel.
  std::vector<FlutterMethodCall> commandCalls() const {
    return dart.callsFromHost(kHandlerChannelName);
  }

  TestDartSide dart{firstEngine()};
  std::shared_ptr<MPRemoteCommandCenter> commands = MPRemoteCommandCenter::sharedCommandCenter();
  std::shared_ptr<MPNowPlayingInfoCenter> centre = MPNowPlayingInfoCenter::defaultCenter();
};

// Unknown names on the handler channel, both client channels and a 2000-call flood must each get
// an unanswered_call error while log capture is on.
TEST_F(NowPlayingTest, UnknownNamesAnswerUnansweredCallOnEveryChannelOfEveryEngine) {
  LaterEngine later;
  foundation::testing::setLogCapture(true);
  auto on_handler = dart.invokeMethodAsync(kHandlerChannelName, "getQueue");
  auto on_client = dart.invokeMethodAsync(kClientChannelName, "SetState");
  auto on_later_client = later.dart.invokeMethodAsync(kClientChannelName, "");
  std::vector<TestDartSide::PendingCall> flood;
  for (int i = 0; i < 2000; ++i) {
    flood.push_back(dart.invokeMethodAsync(kHandlerChannelName, "unknown" + std::to_string(i)));
  }
  flood.insert(flood.end(), {on_handler, on_client, on_later_client});
  for (const auto& pending : flood) {
    auto reply = pending.wait();
    ASSERT_TRUE(reply.isError()) << reply.describe();
    EXPECT_EQ(reply.error.code, "unanswered_call");
  }
  // An answer the bridge means to give is no fault, and the log does not grow with such calls.
  EXPECT_TRUE(foundation::testing::takeLogLines().empty());
  foundation::testing::setLogCapture(false);

  // The handler channel is the first engine's alone.
  EXPECT_TRUE(later.dart.invokeMethod(kHandlerChannelName, "setQueue").isNotImplemented());
}

// Each known name, sent with no arguments on the first engine and with an empty map on the later
// one, must answer an empty map on every channel.
TEST_F(NowPlayingTest, KnownNamesAnswerAnEmptyMapOnEitherChannelOfEitherEngine) {
  LaterEngine later;
  for (const char* method :
       {"configure", "setState", "setQueue", "setMediaItem", "setPlaybackInfo",
        "notifyChildrenChanged", "androidForceEnableMediaButtons", "stopService"}) {
    SCOPED_TRACE(method);
    expectEmptyMapAnswer(dart.invokeMethod(kHandlerChannelName, method));
    expectEmptyMapAnswer(dart.invokeMethod(kClientChannelName, method));
    expectEmptyMapAnswer(later.dart.invokeMethod(kClientChannelName, method, Value(ValueMap{})));
  }
}

// Each bad call has a wrong type, a non-finite number or a malformed list, and must answer
// bad_arguments. The final checks show that none of them published anything or activated a
// command.
TEST_F(NowPlayingTest, BadArgumentsAnswerAnErrorAndChangeNothing) {
  auto state = [](ValueMap entries) {
    return Value(ValueMap{{"state", Value(std::move(entries))}});
  };
  auto item = [](ValueMap entries) {
    return Value(ValueMap{{"mediaItem", Value(std::move(entries))}});
  };
  auto config = [](ValueMap entries) {
    return Value(ValueMap{{"config", Value(std::move(entries))}});
  };
  const std::vector<std::pair<std::string, Value>> bad_calls = {
      {"setState", Value("playing")},
      {"setState", Value(ValueMap{{"state", Value(int32_t{1})}})},
      {"setState", state({{"playing", Value(true)}, {"speed", Value("fast")}})},
      {"setState", state({{"playing", Value(true)},
                          {"speed", Value(std::numeric_limits<double>::quiet_NaN())}})},
      {"setState", state({{"playing", Value(true)}, {"updatePosition", Value(1e300)}})},
      {"setState", state({{"playing", Value(true)}, {"controls", Value("all")}})},
      {"setState", state({{"playing", Value(true)}, {"controls", Value(ValueList{Value(2)})}})},
      {"setState",
       state({{"playing", Value(true)},
              {"controls", Value(ValueList{Value(ValueMap{{"action", Value("2")}})})}})},
      {"setState",
       state({{"playing", Value(true)}, {"systemActions", Value(ValueList{Value(2.0)})}})},
      {"setMediaItem", Value(ValueMap{{"mediaItem", Value(ValueList{})}})},
      {"setMediaItem", item({{"title", Value(int32_t{7})}})},
      {"setMediaItem", item({{"isLive", Value(int32_t{1})}})},
      {"setMediaItem", item({{"extras", Value("cache")}})},
      {"setMediaItem", item({{"extras", Value(ValueMap{{"artCacheFile", Value(ValueList{})}})}})},
      {"configure", Value(ValueMap{{"config", Value(int32_t{10})}})},
      {"configure", config({{"rewindInterval", Value(std::numeric_limits<double>::infinity())}})},
  };
  for (const auto& [method, arguments] : bad_calls) {
    auto reply = call(method, arguments);
    ASSERT_TRUE(reply.isError()) << method << " " << arguments.debugString();
    EXPECT_EQ(reply.error.code, "bad_arguments") << arguments.debugString();
  }
  // An action that is missing or not an integer, in either list, is named alike.
  for (const Value& controls : {Value(ValueList{Value(ValueMap{})}),
                                Value(ValueList{Value(ValueMap{{"action", Value(true)}})})}) {
    // The message is the same whether the action key is missing or of the wrong type.
    EXPECT_EQ(call("setState", state({{"controls", controls}})).error,
              (FlutterError{"bad_arguments", "\"action\" must be an integer", Value()}));
  }
  EXPECT_EQ(call("setState", state({{"systemActions", Value(ValueList{Value("2")})}})).error,
            (FlutterError{"bad_arguments", "\"action\" must be an integer", Value()}));
  // Nothing was published, nothing activated.
  EXPECT_TRUE(takeNowPlayingInfoPublications().empty());
  EXPECT_EQ(targetCount(*commands->togglePlayPauseCommand()), 0u);
}

TEST_F(NowPlayingTest, PublishesOncePerChangeAndNothingForAnIdenticalState) {
  call("setMediaItem", Value(ValueMap{{"mediaItem", Value(ValueMap{{"title", Value("Song")},
                                                                   {"album", Value("Album")},
                                                                   {"artist", Value("Artist")},
                                                                   {"duration", Value(180000)},
                                                                   {"isLive", Value(false)}})}}));
  takeNowPlayingInfoPublications();

  call("setState", playbackState(true, 5000, Value(1.5)));
  MPNowPlayingInfo playing = {
      {MPMediaItemPropertyTitle, "Song"},
      {MPMediaItemPropertyAlbumTitle, "Album"},
      {MPMediaItemPropertyArtist, "Artist"},
      {MPMediaItemPropertyPlaybackDuration, 180.0},
      {MPNowPlayingInfoPropertyMediaType, int64_t{MPNowPlayingInfoMediaTypeAudio}},
      {MPNowPlayingInfoPropertyPlaybackRate, 1.5},
      {MPNowPlayingInfoPropertyDefaultPlaybackRate, 1.5},
      {MPNowPlayingInfoPropertyElapsedPlaybackTime, 5.0},
      {MPNowPlayingInfoPropertyIsLiveStream, false}};
  EXPECT_EQ(onePublication(), playing);
  EXPECT_EQ(centre->nowPlayingInfo(), playing);
  EXPECT_EQ(centre->playbackState(), MPNowPlayingPlaybackStatePlaying);

  // Same flag, speed and position: nothing, even with other controls or the speed as an integer.
  call("setState", playbackState(true, 5000, Value(1.5), {1, 2}));
  EXPECT_TRUE(takeNowPlayingInfoPublications().empty());
  // Changes the speed and drains that publication, so the integer speed below is compared against
  // 1.0.
  call("setState", playbackState(true, 5000, Value(1.0)));
  takeNowPlayingInfoPublications();
  // An integer speed of 1 compares equal to 1.0, so nothing is published.
  call("setState", playbackState(true, 5000, Value(int32_t{1})));
  EXPECT_TRUE(takeNowPlayingInfoPublications().empty());

  call("setState", playbackState(true, 6250, Value(1.0)));
  EXPECT_EQ(onePublication().at(MPNowPlayingInfoPropertyElapsedPlaybackTime), 6.25);

  // Pausing changes the flag, so the table is published again with both rates at 0.
  call("setState", playbackState(false, 6250, Value(1.0)));
  auto paused = onePublication();
  EXPECT_EQ(paused.at(MPNowPlayingInfoPropertyPlaybackRate), 0.0);
  EXPECT_EQ(paused.at(MPNowPlayingInfoPropertyDefaultPlaybackRate), 0.0);
  EXPECT_EQ(centre->playbackState(), MPNowPlayingPlaybackStatePaused);
}

// A fast-forward of 10000 ms is offered as 10 s and a rewind of 999 ms truncates to 0 s. Rewind
// still has a target, so sending it produces one call.
TEST_F(NowPlayingTest, SkipIntervalsAreOfferedInWholeSecondsTruncated) {
  call("configure",
       Value(ValueMap{{"config", Value(ValueMap{{"fastForwardInterval", Value(10000)},
                                                {"rewindInterval", Value(999)},
                                                {"androidStopForeground", Value(true)}})}}));
  call("setState", playbackState(true, 0, Value(1.0), {3, 6}));
  EXPECT_EQ(commands->skipForwardCommand()->preferredIntervals(), std::vector<double>{10});
  EXPECT_EQ(commands->skipBackwardCommand()->preferredIntervals(), std::vector<double>{0});
  EXPECT_EQ(sendRemoteCommand(*commands->skipBackwardCommand()).size(), 1u);
  ASSERT_EQ(commandCalls().size(), 1u);
  EXPECT_EQ(commandCalls()[0].method, "rewind");

  // Without an interval of at least a millisecond the command is offered but does nothing.
  call("stopService");
  // After stopService the next activation applies every slot again, now with no rewind interval
  // and a fast-forward of 0, so both skips are enabled yet reach no handler.
  call("configure",
       Value(ValueMap{{"config", Value(ValueMap{{"fastForwardInterval", Value(0)}})}}));
  call("setState", playbackState(true, 0, Value(1.0), {3, 6}));
  for (const auto& skip : {commands->skipForwardCommand(), commands->skipBackwardCommand()}) {
    EXPECT_TRUE(skip->isEnabled());
    EXPECT_TRUE(sendRemoteCommand(*skip).empty());
  }
}

// The later engine drives the bridge through its client channel, but every command must arrive on
// the first engine's handler channel and on no other.
TEST_F(NowPlayingTest, EveryRemoteCommandReachesTheFirstEnginesHandlerChannel) {
  LaterEngine later;
  later.dart.invokeMethod(
      kClientChannelName, "configure",
      Value(ValueMap{{"config", Value(ValueMap{{"fastForwardInterval", Value(30000)},
                                               {"rewindInterval", Value(15000)}})}}));
  later.dart.invokeMethod(kClientChannelName, "setState",
                          playbackState(true, 0, Value(1.0), kEveryAction));

  auto c = commands;
  auto empty = Value(ValueMap{});
  auto one = [](const char* key, Value value) { return Value(ValueMap{{key, std::move(value)}}); };
  // A position in seconds arrives as whole microseconds, truncated: 5400.25 gives 5400250000 and
  // 0.0000019 gives 1. An unknown repeat type of 7 is sent as 2.
  const std::vector<std::tuple<std::shared_ptr<MPRemoteCommand>,
                               std::shared_ptr<MPRemoteCommandEvent>, std::string, Value>>
      cases = {
          {c->stopCommand(), nullptr, "stop", empty},
          {c->pauseCommand(), nullptr, "pause", empty},
          {c->playCommand(), nullptr, "play", empty},
          {c->skipBackwardCommand(), nullptr, "rewind", empty},
          {c->previousTrackCommand(), nullptr, "skipToPrevious", empty},
          {c->nextTrackCommand(), nullptr, "skipToNext", empty},
          {c->skipForwardCommand(), nullptr, "fastForward", empty},
          {c->changePlaybackPositionCommand(),
           std::make_shared<MPChangePlaybackPositionCommandEvent>(0.0000019), "seek",
           one("position", Value(int64_t{1}))},
          {c->changePlaybackPositionCommand(),
           std::make_shared<MPChangePlaybackPositionCommandEvent>(5400.25), "seek",
           one("position", Value(int64_t{5400250000}))},
          {c->togglePlayPauseCommand(), nullptr, "click", one("button", Value(0))},
          {c->changeRepeatModeCommand(),
           std::make_shared<MPChangeRepeatModeCommandEvent>(MPRepeatTypeOff), "setRepeatMode",
           one("repeatMode", Value(0))},
          {c->changeRepeatModeCommand(),
           std::make_shared<MPChangeRepeatModeCommandEvent>(MPRepeatTypeOne), "setRepeatMode",
           one("repeatMode", Value(1))},
          {c->changeRepeatModeCommand(),
           std::make_shared<MPChangeRepeatModeCommandEvent>(MPRepeatType{7}), "setRepeatMode",
           one("repeatMode", Value(2))},
          {c->changeShuffleModeCommand(),
           std::make_shared<MPChangeShuffleModeCommandEvent>(MPShuffleTypeItems), "setShuffleMode",
           one("shuffleMode", Value(1))},
          {c->changeShuffleModeCommand(),
           std::make_shared<MPChangeShuffleModeCommandEvent>(MPShuffleTypeCollections),
           "setShuffleMode", one("shuffleMode", Value(2))},
          {c->seekBackwardCommand(),
           std::make_shared<MPSeekCommandEvent>(MPSeekCommandEventTypeBeginSeeking), "seekBackward",
           one("begin", Value(true))},
          {c->seekForwardCommand(),
           std::make_shared<MPSeekCommandEvent>(MPSeekCommandEventTypeEndSeeking), "seekForward",
           one("begin", Value(false))},
          {c->changePlaybackRateCommand(), std::make_shared<MPChangePlaybackRateCommandEvent>(1.1f),
           "setSpeed", one("speed", Value(static_cast<double>(1.1f)))},
      };
  for (const auto& [command, event, method, arguments] : cases) {
    SCOPED_TRACE(method + " " + arguments.debugString());
    auto statuses = event ? sendRemoteCommand(*command, *event) : sendRemoteCommand(*command);
    EXPECT_EQ(statuses, std::vector{MPRemoteCommandHandlerStatusSuccess});
    auto calls = commandCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().method, method);
    EXPECT_EQ(calls.back().arguments, arguments);
  }
  // One call per case: no command sent more than one.
  EXPECT_EQ(commandCalls().size(), cases.size());
  EXPECT_TRUE(later.dart.callsFromHost(kHandlerChannelName).empty());
  EXPECT_TRUE(later.dart.callsFromHost(kClientChannelName).empty());
  EXPECT_TRUE(dart.callsFromHost(kClientChannelName).empty());

  // An event the command cannot carry fails and sends nothing.
  EXPECT_EQ(sendRemoteCommand(*c->changePlaybackPositionCommand()),
            std::vector{MPRemoteCommandHandlerStatusCommandFailed});
  EXPECT_EQ(sendRemoteCommand(
                *c->changePlaybackPositionCommand(),
                MPChangePlaybackPositionCommandEvent(std::numeric_limits<double>::infinity())),
            std::vector{MPRemoteCommandHandlerStatusCommandFailed});
  EXPECT_EQ(commandCalls().size(), cases.size());
}

// Stopping while active must disable every slot's command, remove its target and clear the info.
// Reactivating, then repeating the state, must leave exactly one target each, so that one toggle
// sends one call.
TEST_F(NowPlayingTest, StopAndReactivationLeaveExactlyOneTargetPerCommand) {
  call("configure", Value(ValueMap{{"config", Value(ValueMap{{"fastForwardInterval", Value(30000)},
                                                             {"rewindInterval", Value(15000)}})}}));
  call("setState", playbackState(true, 0, Value(1.0), kEveryAction));
  call("stopService");
  for (const auto& [action, command] : slotCommands()) {
    EXPECT_FALSE(command->isEnabled()) << action;
    EXPECT_EQ(targetCount(*command), 0u) << action;
  }
  EXPECT_EQ(centre->nowPlayingInfo(), std::nullopt);

  call("setState", playbackState(true, 0, Value(1.0), kEveryAction));
  call("setState", playbackState(true, 1000, Value(1.0), kEveryAction));
  for (const auto& [action, command] : slotCommands()) {
    EXPECT_TRUE(command->isEnabled()) << action;
    EXPECT_EQ(targetCount(*command), 1u) << action;
  }
  sendRemoteCommand(*commands->togglePlayPauseCommand());
  EXPECT_EQ(commandCalls().size(), 1u);
}

// Rewind gets a target with a 10 s interval and is then disabled after its interval is removed.
// Disabling must still drop the target, so that re-enabling it leaves only one.
TEST_F(NowPlayingTest, ASkipCommandDisabledWithoutAnIntervalLosesItsTarget) {
  auto rewind = [&](std::optional<int64_t> interval) {
    ValueMap config;
    if (interval) config.set("rewindInterval", Value(*interval));
    call("configure", Value(ValueMap{{"config", Value(std::move(config))}}));
  };
  rewind(10000);
  call("setState", playbackState(true, 0, Value(1.0), {3}));
  rewind(std::nullopt);
  call("setState", playbackState(true, 0, Value(1.0), {}));
  EXPECT_EQ(targetCount(*commands->skipBackwardCommand()), 0u);

  rewind(10000);
  call("setState", playbackState(true, 0, Value(1.0), {3}));
  EXPECT_EQ(sendRemoteCommand(*commands->skipBackwardCommand()).size(), 1u);
  EXPECT_EQ(commandCalls().size(), 1u);
}

// Commands enabled and a target added from outside the bridge must survive a stopService sent
// while the bridge is inactive.
TEST_F(NowPlayingTest, StopServiceWhileInactiveTouchesNoCommand) {
  auto rate = commands->changePlaybackRateCommand();
  auto toggle = commands->togglePlayPauseCommand();
  rate->setEnabled(true);
  toggle->setEnabled(true);
  auto someone_elses = toggle->addTargetWithHandler(
      [](const MPRemoteCommandEvent&) { return MPRemoteCommandHandlerStatusSuccess; });

  expectEmptyMapAnswer(call("stopService"));
  EXPECT_TRUE(rate->isEnabled());
  EXPECT_TRUE(toggle->isEnabled());
  EXPECT_EQ(targetCount(*toggle), 1u);
  // Removes the outside target so that the shared command centre starts the next test without it.
  toggle->removeTarget(someone_elses);
}

// Negative, extreme and slotless action numbers are accepted and ignored; of the slot actions,
// only 2 ends up enabled.
TEST_F(NowPlayingTest, ActionNumbersWithoutACommandAreIgnored) {
  expectEmptyMapAnswer(
      call("setState",
           playbackState(true, 0, Value(1.0),
                         {7, 10, 19, 25, 63, 64, 1000, -1, INT64_MAX, INT64_MIN}, {2, 99, -5})));
  for (const auto& [action, command] : slotCommands()) {
    EXPECT_EQ(command->isEnabled(), action == 2) << action;
    // Toggle play/pause keeps the target it got at activation, disabled or not.
    EXPECT_EQ(targetCount(*command), action == 2 || action == 9 ? 1u : 0u) << action;
  }
}

// stopService forgets the published fields, so even the state that played before the stop must
// publish the full table again.
TEST_F(NowPlayingTest, AfterStopServiceTheNextPlayingStatePublishesAgain) {
  call("setMediaItem", Value(ValueMap{{"mediaItem", Value(ValueMap{{"title", Value("Song")}})}}));
  call("setState", playbackState(true, 1000, Value(1.0)));
  auto shown = centre->nowPlayingInfo();
  ASSERT_TRUE(shown);
  call("stopService");
  EXPECT_EQ(centre->nowPlayingInfo(), std::nullopt);
  takeNowPlayingInfoPublications();

  // The very state that played before the stop.
  call("setState", playbackState(true, 1000, Value(1.0)));
  EXPECT_EQ(onePublication(), *shown);
  EXPECT_EQ(centre->nowPlayingInfo(), shown);
}

class NowPlayingMediaItemTest : public NowPlayingTest {
 protected:
  void SetUp() override {
    NowPlayingTest::SetUp();
    // Each test gets its own fresh directory from mkdtemp, removed in TearDown.
    std::string pattern = (fs::temp_directory_path() / "now-playing-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string image(const std::string& name, appkit::testing::SampleImageFormat format, int width,
                    int height) {
    std::string path = (directory_ / name).string();
    EXPECT_TRUE(appkit::testing::writeSampleImage(path, format, width, height));
    return path;
  }

  MPNowPlayingInfo publish(ValueMap item) {
    call("setMediaItem", Value(ValueMap{{"mediaItem", Value(std::move(item))}}));
    return onePublication();
  }

  // artUri defaults to a non-null value; a test can pass a null Value to see how a null artUri
  // changes the outcome.
  static ValueMap withArt(std::string artCacheFile, Value artUri = Value("https://a/b.png")) {
    return ValueMap{{"title", Value("Song")},
                    {"artUri", std::move(artUri)},
                    {"extras", Value(ValueMap{{"artCacheFile", Value(std::move(artCacheFile))}})}};
  }

  // Checks that the artwork returns an image of its own bounds when asked for 64 by 64, then
  // reports those bounds; gives nullopt when the table has no artwork entry.
  static std::optional<CGSize> artworkSize(const MPNowPlayingInfo& info) {
    auto found = info.find(MPMediaItemPropertyArtwork);
    if (found == info.end()) return std::nullopt;
    auto artwork = *found->second.getIf<std::shared_ptr<MPMediaItemArtwork>>();
    auto image = artwork->imageWithSize(CGSizeMake(64, 64));
    EXPECT_EQ(image->size(), artwork->bounds().size);
    return artwork->bounds().size;
  }

  fs::path directory_;
};

// PNG and JPEG files give their pixel sizes. A null artUri, no art file, a missing file or a text
// file all give no artwork.
TEST_F(NowPlayingMediaItemTest, ArtworkComesFromTheCachedArtFile) {
  auto png = image("art.png", appkit::testing::SampleImageFormat::png, 3, 2);
  auto jpeg = image("art.jpg", appkit::testing::SampleImageFormat::jpeg, 40, 30);
  std::ofstream(directory_ / "notes.txt") << "not an image";

  EXPECT_EQ(artworkSize(publish(withArt(png))), CGSizeMake(3, 2));
  EXPECT_EQ(artworkSize(publish(withArt(jpeg))), CGSizeMake(40, 30));
  // The art file counts even without an "artUri" entry.
  auto no_uri = withArt(png);
  no_uri.erase(Value("artUri"));
  EXPECT_EQ(artworkSize(publish(no_uri)), CGSizeMake(3, 2));

  EXPECT_EQ(artworkSize(publish(withArt(png, Value()))), std::nullopt);
  EXPECT_EQ(artworkSize(publish({{"title", Value("Song")}, {"artUri", Value("https://a")}})),
            std::nullopt);
  EXPECT_EQ(artworkSize(publish(withArt((directory_ / "missing.png").string()))), std::nullopt);
  EXPECT_EQ(artworkSize(publish(withArt((directory_ / "notes.txt").string()))), std::nullopt);
}

// A FIFO with no writer, /dev/zero, a directory and a file one byte over NSImage::kMaxFileBytes
// must all show no artwork; the FIFO case must also finish with nobody writing.
TEST_F(NowPlayingMediaItemTest, ArtFilesThatAreNotRegularFilesShowNoArtworkAndNeverBlock) {
  auto pipe = (directory_ / "art.pipe").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_TRUE(appkit::testing::finishesWithoutAWriter(
      pipe, [&] { EXPECT_EQ(artworkSize(publish(withArt(pipe))), std::nullopt); }));
  EXPECT_EQ(artworkSize(publish(withArt("/dev/zero"))), std::nullopt);
  EXPECT_EQ(artworkSize(publish(withArt(directory_.string()))), std::nullopt);
  auto big = image("big.png", appkit::testing::SampleImageFormat::png, 4, 4);
  fs::resize_file(big, NSImage::kMaxFileBytes + 1);
  EXPECT_EQ(artworkSize(publish(withArt(big))), std::nullopt);
}

TEST_F(NowPlayingMediaItemTest, ArtIsReadOffTheMainThreadAndItsTextIsNeverInflated) {
  // 2,200 compressed text chunks of 7 KB before the pixels: 15 MB to inflate, were it inflated.
  auto path = (directory_ / "texts.png").string();
  ASSERT_TRUE(appkit::testing::writeTextLadenPng(path, 64, 64, 2200, 7000));
  // CPU time is measured for this thread and for the whole process, so that reading the art
  // elsewhere cannot hide its cost.
  double mainBefore = libsystem::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  double allBefore = libsystem::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  EXPECT_EQ(artworkSize(publish(withArt(path))), CGSizeMake(64, 64));
  EXPECT_LT(libsystem::cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainBefore, 0.1);
  EXPECT_LT(libsystem::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - allBefore, 1.0);
}

// 64 items with the slow file are sent, then one with a 5 by 3 image, all before any answer is
// awaited. Reads measured by the process's byte count must stay under 8 full reads of the slow
// file, and the centre must end with the last item's title and art.
TEST_F(NowPlayingMediaItemTest, ABurstOfItemsReadsTheLatestArtOnOneThreadAndShowsIt) {
  // Slow to read: 15 MB of text chunks walked before the header's end.
  auto slow = (directory_ / "slow.png").string();
  ASSERT_TRUE(appkit::testing::writeTextLadenPng(slow, 64, 64, 2200, 7000));
  auto latest = image("latest.png", appkit::testing::SampleImageFormat::png, 5, 3);
  const uint64_t readBefore = libsystem::bytesReadByProcess();
  // A zero count means the process's read counter is unavailable, so the read check below would
  // prove nothing.
  ASSERT_NE(readBefore, 0u) << "no read count in /proc/self/io";
  const int threadsBefore = dispatch::testing::threadCount();
  constexpr int kSuperseded = 64;
  std::vector<TestDartSide::PendingCall> calls;
  for (int i = 0; i < kSuperseded; ++i) {
    calls.push_back(dart.invokeMethodAsync(kHandlerChannelName, "setMediaItem",
                                           Value(ValueMap{{"mediaItem", Value(withArt(slow))}})));
  }
  auto last = withArt(latest);
  last.set(Value("title"), Value("Latest"));
  calls.push_back(dart.invokeMethodAsync(kHandlerChannelName, "setMediaItem",
                                         Value(ValueMap{{"mediaItem", Value(last)}})));
  for (const auto& pending : calls) expectEmptyMapAnswer(pending.wait());
  // The reads ran one after another: at most one worker more than before (and the hop back).
  EXPECT_LE(dispatch::testing::threadCount() - threadsBefore, 2);
  // A superseded item's art is read only when its read had started before it was superseded:
  // a few reads while the burst arrives (more when the machine is busy), never one per item.
  const double readsOfTheSlowFile =
      static_cast<double>(libsystem::bytesReadByProcess() - readBefore) / fs::file_size(slow);
  EXPECT_LT(readsOfTheSlowFile, kSuperseded / 8);
  auto shown = centre->nowPlayingInfo();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->at(MPMediaItemPropertyTitle), "Latest");
  EXPECT_EQ(artworkSize(*shown), CGSizeMake(5, 3));
}

// A null duration is published as 0.0, and isLive true is published. A duration of 90500 ms
// becomes 90.5 s, and entries not given are left out of the table.
TEST_F(NowPlayingMediaItemTest, DurationLiveFlagAndAbsentEntries) {
  auto live = publish({{"title", Value("Radio")}, {"duration", Value()}, {"isLive", Value(true)}});
  EXPECT_EQ(live.at(MPMediaItemPropertyTitle), "Radio");
  EXPECT_EQ(live.at(MPMediaItemPropertyPlaybackDuration), 0.0);
  EXPECT_EQ(live.at(MPNowPlayingInfoPropertyIsLiveStream), true);
  EXPECT_FALSE(live.contains(MPMediaItemPropertyArtist));

  auto timed = publish({{"duration", Value(90500)}});
  EXPECT_EQ(timed.at(MPMediaItemPropertyPlaybackDuration), 90.5);
  EXPECT_FALSE(timed.contains(MPMediaItemPropertyTitle));
  EXPECT_FALSE(timed.contains(MPNowPlayingInfoPropertyIsLiveStream));
}

TEST_F(NowPlayingMediaItemTest, AStateChangeThatChangesNoFieldPublishesNothing) {
  // Every entry given: an absent one would count as a change at each refresh.
  auto item = withArt(image("art.png", appkit::testing::SampleImageFormat::png, 8, 8));
  item.set(Value("album"), Value("Album"));
  item.set(Value("artist"), Value("Artist"));
  item.set(Value("isLive"), Value(false));
  publish(item);
  // Paused, the rate shows 0 whatever the speed: the refresh finds every field as it was.
  call("setState", playbackState(false, 0, Value(2.0)));
  EXPECT_TRUE(takeNowPlayingInfoPublications().empty());
  EXPECT_EQ(centre->playbackState(), MPNowPlayingPlaybackStatePaused);
}

}  // namespace
}  // namespace now_playing::testing
