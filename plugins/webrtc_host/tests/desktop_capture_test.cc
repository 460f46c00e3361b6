// Desktop sources, thumbnails, their events, and display media.
#include "plugins/webrtc_host/desktop_thumbnail.h"
#include "plugins/webrtc_host/tests/webrtc_host_test.h"

namespace webrtc_host::testing {
namespace {

using webrtc::testing::DesktopSourceSpec;

class DesktopCaptureTest : public WebRTCHostTest {
 protected:
  // Returns ids in the order the reply lists them, so the tests can check ordering.
  std::vector<std::string> sourceIds(const Value& reply) {
    std::vector<std::string> ids;
    for (const auto& source : *reply.find("sources")->asList()) {
      ids.push_back(*source.find("id")->asString());
    }
    return ids;
  }
};

TEST_F(DesktopCaptureTest, WindowsAlwaysComeBeforeScreens) {
  // Both orders of the types list give the same result: the two windows, then the screen.
  for (const auto& types : {ValueList{"window", "screen"}, ValueList{"screen", "window"}}) {
    auto reply = ok("getDesktopSources", {{"types", types}});
    EXPECT_EQ(sourceIds(reply), (std::vector<std::string>{"101", "102", "1"}));
  }
  auto screens = ok("getDesktopSources", {{"types", ValueList{"screen"}}});
  // A listed screen reports a 0 by 0 thumbnail size.
  EXPECT_EQ(
      screens.find("sources")->asList()->at(0),
      Value(ValueMap{{"id", "1"},
                     {"name", "Screen 1"},
                     {"thumbnailSize", ValueMap{{"width", int32_t{0}}, {"height", int32_t{0}}}},
                     {"type", "screen"}}));
}

TEST_F(DesktopCaptureTest, TypesAreChecked) {
  // A missing, empty or unknown types list fails with code "ERROR"; a non-string entry counts as
  // an invalid type.
  EXPECT_EQ(call("getDesktopSources").error, failed("ERROR", "types is required"));
  EXPECT_EQ(call("getDesktopSources", {{"types", ValueList{}}}).error,
            failed("ERROR", "At least one type is required"));
  EXPECT_EQ(call("getDesktopSources", {{"types", ValueList{"screen", "tab"}}}).error,
            failed("ERROR", "Invalid type"));
  EXPECT_EQ(call("updateDesktopSources", {{"types", ValueList{int32_t{1}}}}).error,
            failed("ERROR", "Invalid type"));
  // With valid types, updateDesktopSources answers a map with result true.
  EXPECT_EQ(ok("updateDesktopSources", {{"types", ValueList{"window"}}}),
            Value(ValueMap{{"result", true}}));
}

TEST_F(DesktopCaptureTest, ThumbnailsOfTheLastList) {
  // w1 has a 640 by 360 image and w2 has none.
  webrtc::testing::setDesktopSources({{RTCDesktopSourceTypeWindow, "w1", "Shown",
                                       webrtc::testing::solidImage(640, 360, 255, 0, 0)},
                                      {RTCDesktopSourceTypeWindow, "w2", "Hidden", nullptr}});
  ok("getDesktopSources", {{"types", ValueList{"window"}}});
  // An unknown id is answered with an error map, not a failed call.
  EXPECT_EQ(ok("getDesktopSourceThumbnail", {{"sourceId", "nowhere"}}),
            Value(ValueMap{{"error", "No source found"}}));
  auto bytes = ok("getDesktopSourceThumbnail", {{"sourceId", "w1"}});
  const auto* tiff = bytes.getIf<std::vector<uint8_t>>();
  ASSERT_NE(tiff, nullptr);
  // The result must be larger than 320 × 180 × 4 = 230,400 bytes, the size of the raw RGBA pixels
  // of a 320 by 180 thumbnail.
  ASSERT_GT(tiff->size(), 320u * 180u * 4u);
  // "II", 42, 0 is the little-endian TIFF signature.
  EXPECT_EQ(std::vector<uint8_t>(tiff->begin(), tiff->begin() + 4),
            (std::vector<uint8_t>{'I', 'I', 42, 0}));
  // A known source without an image gets a different error message from an unknown one.
  EXPECT_EQ(ok("getDesktopSourceThumbnail", {{"sourceId", "w2"}}),
            Value(ValueMap{{"error", "No thumbnail found"}}));
}

TEST_F(DesktopCaptureTest, ListChangesBecomeEvents) {
  ok("getDesktopSources", {{"types", ValueList{"window", "screen"}}});
  ASSERT_TRUE(dart.listen(kEventChannel).isSuccess());
  webrtc::testing::addDesktopSource({RTCDesktopSourceTypeWindow, "103", "New", nullptr});
  webrtc::testing::removeDesktopSource("102");
  webrtc::testing::renameDesktopSource("101", "Renamed");
  webrtc::testing::changeDesktopImage("1", webrtc::testing::solidImage(100, 100, 1, 2, 3));
  webrtc::testing::changeDesktopImage("101", nullptr);
  // The changes reach the listener once the media lists are refreshed. The wait covers both
  // thumbnail changes, for screen 1 and window 101.
  webrtc::testing::refreshDesktopMediaLists();
  ASSERT_TRUE(waitForEvent(kEventChannel, "desktopSourceThumbnailChanged", 2));

  auto added = eventsNamed(kEventChannel, "desktopSourceAdded").at(0);
  EXPECT_EQ(*added.find("id"), Value("103"));
  EXPECT_EQ(*added.find("type"), Value("window"));
  // A new source without an image carries empty thumbnail bytes.
  EXPECT_EQ(*added.find("thumbnail"), Value(std::vector<uint8_t>{}));
  EXPECT_EQ(eventsNamed(kEventChannel, "desktopSourceRemoved").at(0),
            Value(ValueMap{{"event", "desktopSourceRemoved"}, {"id", "102"}}));
  EXPECT_EQ(*eventsNamed(kEventChannel, "desktopSourceNameChanged").at(0).find("name"),
            Value("Renamed"));
  for (const auto& changed : eventsNamed(kEventChannel, "desktopSourceThumbnailChanged")) {
    const auto& bytes = changed.find("thumbnail")->get<std::vector<uint8_t>>();
    // A source that shows nothing sends empty bytes rather than failing.
    EXPECT_EQ(bytes.empty(), *changed.find("id") == Value("101"));
  }
}

TEST_F(DesktopCaptureTest, ThumbnailsCoverTheTargetAndCutEvenly) {
  // The draw rect scales the source to cover 320 by 180 and centres it. For 1920×1080 the scale is
  // max(320/1920, 180/1080) = 1/6, giving 320 × 180 at the origin. For 1000×1000 a scale of 0.32
  // gives 320 × 320 at (180 − 320) / 2 = −70. For 100×400 a scale of 3.2 gives 320 × 1280 at (180
  // − 1280) / 2 = −550.
  EXPECT_EQ(thumbnailDrawRect({1920, 1080}, kThumbnailSize), CGRectMake(0, 0, 320, 180));
  EXPECT_EQ(thumbnailDrawRect({1000, 1000}, kThumbnailSize), CGRectMake(0, -70, 320, 320));
  EXPECT_EQ(thumbnailDrawRect({100, 400}, kThumbnailSize), CGRectMake(0, -550, 320, 1280));
  EXPECT_EQ(thumbnailDrawRect({320, 180}, kThumbnailSize), CGRectMake(0, 0, 320, 180));

  // Top half red, bottom half blue: the cut keeps both halves, evenly.
  auto image = std::make_shared<NSImage>(NSSize{1000, 1000});
  for (size_t row = 0; row < 1000; ++row) {
    for (size_t column = 0; column < 1000; ++column) {
      // Four bytes per pixel. Byte 0 is set in the top 500 rows and byte 2 in the bottom ones,
      // with full alpha everywhere.
      uint8_t* pixel = image->bitmapData() + row * image->bytesPerRow() + column * 4;
      pixel[0] = row < 500 ? 255 : 0;
      pixel[2] = row < 500 ? 0 : 255;
      pixel[3] = 255;
    }
  }
  // The 1000-square image is drawn 320 × 320 and shifted by 70, so its midline lands at 160 − 70 =
  // 90 of the 180 rows. Rows 88 and 91 sit on either side of that line.
  auto resized = resizeImage(*image, kThumbnailSize);
  ASSERT_EQ(resized->pixelsWide(), 320u);
  ASSERT_EQ(resized->pixelsHigh(), 180u);
  auto pixel = [&](size_t row) { return resized->bitmapData() + row * resized->bytesPerRow(); };
  // Bilinear scaling may round the edge of a channel by a step or two.
  EXPECT_NEAR(pixel(0)[0], 255, 3);
  EXPECT_NEAR(pixel(179)[2], 255, 3);
  EXPECT_NEAR(pixel(88)[0], 255, 3);
  EXPECT_NEAR(pixel(91)[2], 255, 3);
}

TEST_F(DesktopCaptureTest, DisplayMediaNeedsTheFactoryAndAKnownSource) {
  // Before initialize there is no factory, so the call fails outright.
  EXPECT_EQ(call("getDisplayMedia", {{"constraints", ValueMap{{"video", true}}}}).error.code,
            "getDisplayMediaFailed");
  initialize();
  // After initialize, an unknown source is answered with an error map, and with video false no id
  // is given at all.
  EXPECT_EQ(ok("getDisplayMedia",
               {{"constraints",
                 ValueMap{{"video", ValueMap{{"deviceId", ValueMap{{"exact", "999"}}}}}}}}),
            Value(ValueMap{{"error", "No source found for id: 999"}}));
  EXPECT_EQ(ok("getDisplayMedia", {{"constraints", ValueMap{{"video", false}}}}),
            Value(ValueMap{{"error", "No source found for id: (null)"}}));
}

TEST_F(DesktopCaptureTest, ScreensUseScreenCaptureKitOnRecentSystems) {
  initialize();
  // A plain video request picks screen 1, and no audio tracks are made.
  auto reply = ok("getDisplayMedia", {{"constraints", ValueMap{{"video", true}}}});
  EXPECT_EQ(reply.find("audioTracks")->asList()->size(), 0u);
  const auto& track = reply.find("videoTracks")->asList()->at(0);
  EXPECT_EQ(*track.find("kind"), Value("video"));
  EXPECT_EQ(*track.find("remote"), Value(true));
  const std::string track_id = *track.find("id")->asString();
  ASSERT_TRUE(
      dart.runUntil([] { return screencapturekit::testing::runningStreams().size() == 1; }));
  auto stream = screencapturekit::testing::runningStreams()[0];
  // A minimum frame interval of 1/30 s means 30 frames per second.
  EXPECT_EQ(stream->configuration().minimumFrameInterval, CMTimeMake(1, 30));
  EXPECT_EQ(stream->filter().display().displayID, 1u);
  EXPECT_TRUE(webrtc::testing::runningDesktopCapturers().empty());

  // The track's stop handler stops the capture.
  bool stopped = false;
  // The stop handler takes a completion. This one hops to the main queue, so the flag is seen only
  // after the run loop turns.
  plugin->localMedia().stopHandler(track_id)(
      [&stopped] { dispatch_async(dispatch_get_main_queue(), [&stopped] { stopped = true; }); });
  ASSERT_TRUE(dart.runUntil([&] { return stopped; }));
  EXPECT_TRUE(screencapturekit::testing::runningStreams().empty());
}

TEST_F(DesktopCaptureTest, OlderSystemsAndWindowsUseTheDesktopCapturer) {
  initialize();
  // The emulated version is set before the call. The whole-screen capturer has no source and takes
  // its rate from mandatory frameRate.
  foundation::testing::setEmulatedOperatingSystemVersion({12, 6, 0});
  ok("getDisplayMedia",
     {{"constraints", ValueMap{{"video", ValueMap{{"mandatory", ValueMap{{"frameRate", 15}}}}}}}});
  auto capturers = webrtc::testing::runningDesktopCapturers();
  ASSERT_EQ(capturers.size(), 1u);
  EXPECT_EQ(capturers[0]->source(), nullptr);
  EXPECT_EQ(capturers[0]->fps(), 15);

  foundation::testing::setEmulatedOperatingSystemVersion({15, 0, 0});
  // Even on a newer system a window goes to the desktop capturer, at 30 frames per second when no
  // rate is asked for.
  ok("getDesktopSources", {{"types", ValueList{"window"}}});
  auto reply = ok(
      "getDisplayMedia",
      {{"constraints", ValueMap{{"video", ValueMap{{"deviceId", ValueMap{{"exact", "102"}}}}}}}});
  capturers = webrtc::testing::runningDesktopCapturers();
  ASSERT_EQ(capturers.size(), 2u);
  EXPECT_EQ(capturers[1]->source()->sourceId(), "102");
  EXPECT_EQ(capturers[1]->fps(), 30);
  const std::string track_id = *reply.find("videoTracks")->asList()->at(0).find("id")->asString();
  // With a null completion, the capturer has stopped by the time the handler returns.
  plugin->localMedia().stopHandler(track_id)(nullptr);
  EXPECT_FALSE(capturers[1]->isRunning());
}

TEST_F(DesktopCaptureTest, DisplayMediaShowsTheScreenWithoutAnyoneDrivingIt) {
  // Frames are let through rather than held, so they flow without the test pushing them.
  webrtc::testing::holdDesktopFrames(false);
  screencapturekit::testing::holdScreenFrames(false);
  initialize();
  // Binds a new renderer to the track and polls until the texture registry yields a pixel buffer.
  // It then disposes the renderer and answers that buffer.
  const auto firstTextureFrame = [&](const std::string& stream, const std::string& track) {
    const int64_t id = *ok("createVideoRenderer").find("textureId")->asInteger();
    ok("videoRendererSetSrcObject",
       {{"textureId", id}, {"streamId", stream}, {"ownerTag", "local"}, {"trackId", track}});
    CVPixelBufferRef image;
    EXPECT_TRUE(dart.runUntil([&] {
      image = dart.engine().textures().copyPixelBuffer(id);
      return image != nullptr;
    }));
    ok("videoRendererDispose", {{"textureId", id}});
    return image;
  };
  const auto trackOf = [](const Value& reply) {
    return *reply.find("videoTracks")->asList()->at(0).find("id")->asString();
  };

  // ScreenCaptureKit on recent systems, the desktop capturer on older ones and for windows.
  auto [stream, track] = displayMedia();
  auto image = firstTextureFrame(stream, track);
  ASSERT_NE(image, nullptr);
  // The screen arrives at 1920 by 1080 through one screen frame timer, which goes away once the
  // track is disposed.
  EXPECT_EQ(image->width(), 1920u);
  EXPECT_EQ(image->height(), 1080u);
  EXPECT_EQ(screencapturekit::testing::screenFrameTimerCount(), 1u);
  ok("trackDispose", {{"trackId", track}});
  ASSERT_TRUE(
      dart.runUntil([] { return screencapturekit::testing::screenFrameTimerCount() == 0; }));

  ok("getDesktopSources", {{"types", ValueList{"window"}}});
  auto window = ok(
      "getDisplayMedia",
      {{"constraints", ValueMap{{"video", ValueMap{{"deviceId", ValueMap{{"exact", "101"}}}}}}}});
  image = firstTextureFrame(*window.find("streamId")->asString(), trackOf(window));
  ASSERT_NE(image, nullptr);
  // Window 101 renders 320 pixels wide.
  EXPECT_EQ(image->width(), 320u);
  foundation::testing::setEmulatedOperatingSystemVersion({12, 6, 0});
  auto screen = ok("getDisplayMedia", {{"constraints", ValueMap{{"video", true}}}});
  image = firstTextureFrame(*screen.find("streamId")->asString(), trackOf(screen));
  ASSERT_NE(image, nullptr);
  // On the emulated older system the screen goes through the desktop capturer and renders 384
  // wide. The window and the screen each hold one desktop frame timer.
  EXPECT_EQ(image->width(), 384u);
  EXPECT_EQ(webrtc::testing::desktopFrameTimerCount(), 2u);
  ok("streamDispose", {{"streamId", *window.find("streamId")->asString()}});
  ok("streamDispose", {{"streamId", *screen.find("streamId")->asString()}});
  // Disposing both streams removes both timers.
  EXPECT_EQ(webrtc::testing::desktopFrameTimerCount(), 0u);
}

}  // namespace
}  // namespace webrtc_host::testing
