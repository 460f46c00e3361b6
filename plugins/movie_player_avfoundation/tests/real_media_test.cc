// Players over the media library, as in the running host: a real file initializes with its real
// duration and size, shows its frames and completes; what cannot be played sends the error event;
// every call is answered.
#include "platform/avfoundation/internal/stream_decoder.h"
#include "platform/avfoundation/testing/media_backing_controls.h"
#include "platform/avfoundation/testing/media_stream_controls.h"
#include "platform/dispatch/testing/main_queue_pump.h"
#include "platform/avfoundation/tests/media_recipes.h"
#include "plugins/movie_player_avfoundation/tests/video_player_fixture.h"

namespace movie_player_avfoundation::testing {
namespace {

class RealMediaTest : public VideoPlayerTest {
 protected:
  void SetUp() override {
    VideoPlayerTest::SetUp();
    av::useMediaLibrary();
  }
  void TearDown() override {
    av::releaseStreamsOfType(AVMediaTypeAudio);
    av::releaseStreamsOfType(AVMediaTypeVideo);
    av::useMediaModel();
    VideoPlayerTest::TearDown();
  }
  // The first event of the player's channel with that name (or an error event), waiting for it.
  std::optional<flutter::testing::ReceivedEvent> awaitEvent(int64_t playerId,
                                                            const std::string& name) {
    std::optional<flutter::testing::ReceivedEvent> found;
    dart.runUntil(
        [&] {
          for (const auto& event : dart.events(events(playerId))) {
            const Value* event_name = event.isValue() ? event.value().find("event") : nullptr;
            if ((name.empty() && event.isError()) ||
                (event_name && event_name->asString() && *event_name->asString() == name)) {
              found = event;
              return true;
            }
          }
          return false;
        },
        std::chrono::seconds(30));
    return found;
  }
  static int64_t integer(const flutter::testing::ReceivedEvent& event, const char* key) {
    const Value* value = event.value().find(key);
    return value && value->asInteger() ? *value->asInteger() : -1;
  }
};

TEST_F(RealMediaTest, ATexturePlayerOnARealFileShowsItsFramesAndCompletes) {
  auto ids = createTexturePlayer(std::string("file://") + MEDIA_FIXTURE);
  ASSERT_TRUE(dart.listen(events(ids.playerId)).isSuccess());
  auto initialized = awaitEvent(ids.playerId, "initialized");
  ASSERT_TRUE(initialized.has_value());
  EXPECT_EQ(integer(*initialized, "duration"), 1000);
  EXPECT_EQ(initialized->value().find("width")->doubleValue(), 160.0);
  EXPECT_EQ(initialized->value().find("height")->doubleValue(), 120.0);

  call(ids.playerId, "play");
  CVPixelBufferRef frame;
  ASSERT_TRUE(dart.runUntil([&] {
    frame = engine->textures().copyPixelBuffer(ids.textureId);
    return frame != nullptr;
  }));
  EXPECT_EQ(frame->width(), 160u);
  EXPECT_EQ(frame->pixelFormatType(), kCVPixelFormatType_32BGRA);
  ASSERT_TRUE(awaitEvent(ids.playerId, "completed").has_value());
  int64_t position = *call(ids.playerId, "getPosition")[0].asInteger();
  EXPECT_EQ(position, 1000);

  // A file has no variants: the list is empty, and it is answered.
  auto tracks = call(ids.playerId, "getVideoTracks");
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_TRUE(tracks[0].asCustom<HVPNativeVideoTrackData>()->mediaSelectionTracks->empty());
  call(ids.playerId, "dispose");
}

TEST_F(RealMediaTest, AFileWhosePictureStandsStillPlaysToTheEndOfItsSound) {
  const auto still = av::soundWithStillPicture("player_still", 4);
  for (const auto& path : {still.mp3, still.m4a, still.mp4}) {
    SCOPED_TRACE(path);
    // The picture's stream ends before the sound has joined the item's clock.
    av::holdStreamsOfType(AVMediaTypeAudio);
    int64_t id = createPlatformPlayer("file://" + path);
    ASSERT_TRUE(dart.listen(events(id)).isSuccess());
    ASSERT_TRUE(awaitEvent(id, "initialized").has_value());
    auto played = item();
    call(id, "play");
    ASSERT_TRUE(dart.runUntil([&] { return av::endedStreams(*played) > 0; }));
    dispatch::testing::drainUntilIdle();
    EXPECT_NE(lastEventName(id), "completed");
    av::releaseStreamsOfType(AVMediaTypeAudio);
    call(id, "setPlaybackSpeed", {8.0});
    ASSERT_TRUE(awaitEvent(id, "completed").has_value());
    EXPECT_NEAR(*call(id, "getPosition")[0].asInteger(), 4000, 60);
    call(id, "dispose");
  }
}

// A position never lies past the duration, also for a seek asked for before the file has been
// opened (its duration is not known yet then): it lands once it is.
TEST_F(RealMediaTest, ASeekBeforeTheFileIsOpenLandsWithinItsDuration) {
  for (int64_t target : {int64_t{2500}, int64_t{1} << 62}) {
    SCOPED_TRACE(target);
    auto ids = createTexturePlayer(std::string("file://") + MEDIA_FIXTURE);
    call(ids.playerId, "seekTo", {target});
    EXPECT_EQ(*call(ids.playerId, "getPosition")[0].asInteger(), 1000);
    ASSERT_TRUE(dart.listen(events(ids.playerId)).isSuccess());
    auto initialized = awaitEvent(ids.playerId, "initialized");
    ASSERT_TRUE(initialized.has_value());
    EXPECT_EQ(*call(ids.playerId, "getPosition")[0].asInteger(), 1000);
    call(ids.playerId, "dispose");
  }
}

// A file whose pictures end before the length its header declares (26 frames at 24 a second:
// 1083.3 ms, declared as 1084): its end moves back to where they ended, and one play to the end
// completes once, whatever speed it is then asked to play on at.
TEST_F(RealMediaTest, AFileThatEndsBeforeItsDeclaredLengthCompletesOnce) {
  auto early = av::madeMedia("ends_early.mp4",
                             {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=24:duration=1.05",
                              "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  // The pictures' stream learns its end only once the end has been reached at the declared one.
  av::holdStreamsOfType(AVMediaTypeVideo);
  auto ids = createTexturePlayer("file://" + early);
  ASSERT_TRUE(dart.listen(events(ids.playerId)).isSuccess());
  auto initialized = awaitEvent(ids.playerId, "initialized");
  ASSERT_TRUE(initialized.has_value());
  const int64_t duration = integer(*initialized, "duration");
  EXPECT_EQ(duration, 1084);
  auto played = item();
  call(ids.playerId, "seekTo", {duration});
  call(ids.playerId, "play");
  ASSERT_TRUE(awaitEvent(ids.playerId, "completed").has_value());
  av::releaseStreamsOfType(AVMediaTypeVideo);
  ASSERT_TRUE(dart.runUntil([&] { return av::endedStreams(*played) > 0; }));
  dispatch::testing::drainUntilIdle();
  call(ids.playerId, "setPlaybackSpeed", {2.0});
  dispatch::testing::drainUntilIdle();
  int completions = 0;
  for (const auto& event : dart.events(events(ids.playerId))) {
    if (event.isValue() && *event.value().find("event") == Value("completed")) ++completions;
  }
  EXPECT_EQ(completions, 1);
  const int64_t position = *call(ids.playerId, "getPosition")[0].asInteger();
  EXPECT_TRUE(position >= 1083 && position <= duration) << position;
  call(ids.playerId, "dispose");
}

TEST_F(RealMediaTest, AnAnamorphicPictureIsReportedAtTheSizeItIsShown) {
  // 720 x 576 stored, each sample 64:45 wide: shown 1024 x 576, whether the stream (H.264) or
  // only the container (raw pictures in Matroska) says so. Samples declared more than 16 times
  // wider than high are no picture anyone made: taken as square.
  struct Encoding {
    std::string name;
    std::vector<std::string> arguments;
    double width;
  };
  for (const auto& encoding :
       {Encoding{"anamorphic.mp4",
                 {"-vf", "setsar=64/45", "-c:v", "libx264", "-pix_fmt", "yuv420p"},
                 1024},
        Encoding{"anamorphic.mkv", {"-aspect", "16:9", "-c:v", "rawvideo", "-pix_fmt", "yuv420p"},
                 1024},
        Encoding{"overwide.mkv", {"-aspect", "80", "-c:v", "rawvideo", "-pix_fmt", "yuv420p"},
                 720}}) {
    std::vector<std::string> arguments = {"-f", "lavfi", "-i",
                                          "testsrc=size=720x576:rate=25:duration=0.2"};
    arguments.insert(arguments.end(), encoding.arguments.begin(), encoding.arguments.end());
    int64_t id = createPlatformPlayer("file://" + av::madeMedia(encoding.name, arguments));
    ASSERT_TRUE(dart.listen(events(id)).isSuccess());
    auto initialized = awaitEvent(id, "initialized");
    ASSERT_TRUE(initialized.has_value()) << encoding.name;
    EXPECT_EQ(initialized->value().find("width")->doubleValue(), encoding.width) << encoding.name;
    EXPECT_EQ(initialized->value().find("height")->doubleValue(), 576.0) << encoding.name;
    call(id, "dispose");
  }
}

TEST_F(RealMediaTest, ARotatedPictureIsShownUprightAtTheSizeItIsShown) {
  // Stored 160 x 120, with a display matrix that turns it as a phone's camera does; FFmpeg's own
  // decode turns it the same way (the ffmpeg tool rotates what it decodes by default).
  auto stored = av::madeMedia("upright.mp4", {"-f", "lavfi", "-i",
                                              "testsrc=size=160x120:rate=25:duration=0.2",
                                              "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  for (int degrees : {90, 180, 270}) {
    SCOPED_TRACE(degrees);
    const std::string name = "turned_" + std::to_string(degrees);
    auto turned = av::madeMedia(name + ".mp4", {"-i", stored, "-c", "copy", "-metadata:s:v:0",
                                                "rotate=" + std::to_string(degrees)});
    auto reference = av::fileBytes(av::madeMedia(
        name + ".bgra", {"-i", turned, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra"}));
    const size_t width = degrees == 180 ? 160 : 120;
    const size_t height = degrees == 180 ? 120 : 160;
    ASSERT_EQ(reference.size(), width * height * 4);

    auto ids = createTexturePlayer("file://" + turned);
    ASSERT_TRUE(dart.listen(events(ids.playerId)).isSuccess());
    auto initialized = awaitEvent(ids.playerId, "initialized");
    ASSERT_TRUE(initialized.has_value());
    EXPECT_EQ(initialized->value().find("width")->doubleValue(), static_cast<double>(width));
    EXPECT_EQ(initialized->value().find("height")->doubleValue(), static_cast<double>(height));
    // Paused, the texture shows the first picture, upright.
    CVPixelBufferRef frame;
    ASSERT_TRUE(dart.runUntil([&] {
      frame = engine->textures().copyPixelBuffer(ids.textureId);
      return frame != nullptr && frame->width() == width;
    })) << (frame ? frame->width() : 0) << " x " << (frame ? frame->height() : 0);
    ASSERT_EQ(frame->height(), height);
    // The same picture, rounding aside.
    int64_t total = 0;
    for (size_t y = 0; y < height; ++y) {
      for (size_t x = 0; x < width * 4; ++x) {
        total += std::abs(int{frame->baseAddress()[y * frame->bytesPerRow() + x]} -
                          int{reference[(y * width * 4) + x]});
      }
    }
    EXPECT_LE(static_cast<double>(total) / static_cast<double>(reference.size()), 0.5);
    call(ids.playerId, "dispose");
  }
}

TEST_F(RealMediaTest, ADisposedPlayerDecodesNoMoreThanTheFrameInDecoding) {
  using avfoundation::internal::StreamDecoder;
  auto movie = av::madeMedia("dispose_720p.mp4",
                             {"-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=20",
                              "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  auto ids = createTexturePlayer("file://" + movie);
  ASSERT_TRUE(dart.listen(events(ids.playerId)).isSuccess());
  ASSERT_TRUE(awaitEvent(ids.playerId, "initialized").has_value());
  call(ids.playerId, "play");
  ASSERT_TRUE(dart.runUntil([&] { return engine->textures().copyPixelBuffer(ids.textureId) != nullptr; }));
  // Something still holds the item (a load or a seek in flight would), and its time moves.
  auto held = item();
  ASSERT_NE(held, nullptr);
  call(ids.playerId, "dispose");
  uint64_t atDisposal = StreamDecoder::framesMadeInProcess();
  held->seekToTime(CMTimeMake(10, 1), kCMTimeZero, kCMTimeZero, nullptr);
  // Time enough for a running decoder to make a dozen frames; the count is what is checked.
  dart.runUntil([] { return false; }, std::chrono::milliseconds(700));
  EXPECT_LE(StreamDecoder::framesMadeInProcess() - atDisposal, 1u);
}

TEST_F(RealMediaTest, WhatCannotBePlayedSendsTheErrorEventAndCallsAreStillAnswered) {
  struct Case {
    std::string uri;
    std::string message;
  };
  for (const Case& each :
       {Case{"file:///nonexistent/clip.mp4",
             "Failed to load video: The requested URL was not found on this server."},
        Case{"file:///dev/zero", "Failed to load video: Cannot Open"},
        Case{"https://example.com/clip.mp4",
             "Failed to load video: The Internet connection appears to be offline."}}) {
    int64_t id = createPlatformPlayer(each.uri);
    ASSERT_TRUE(dart.listen(events(id)).isSuccess());
    auto failure = awaitEvent(id, "");
    ASSERT_TRUE(failure.has_value()) << each.uri;
    EXPECT_EQ(failure->error().code, "VideoError");
    ASSERT_TRUE(failure->error().message.has_value());
    EXPECT_EQ(failure->error().message->rfind(each.message, 0), 0u)
        << each.uri << ": " << *failure->error().message;
    auto tracks = call(id, "getVideoTracks");
    ASSERT_EQ(tracks.size(), 1u) << each.uri;
    call(id, "dispose");
  }
}

}  // namespace
}  // namespace movie_player_avfoundation::testing
