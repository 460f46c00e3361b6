// What shows or saves video: texture renderers turning every rotation upright, platform views
// turning their layer and flushing their renderer, frame captures encoding each rotation.
#include <filesystem>
#include <fstream>
#include <numbers>

#include "platform/avfoundation/testing/av_capture_display_controls.h"
#include "plugins/webrtc_host/host_rtc_video_platform_view.h"
#include "plugins/webrtc_host/i420_pixel_buffer_writer.h"
#include "plugins/webrtc_host/tests/local_media_test.h"

namespace webrtc_host::testing {
namespace {

// Both levels lie far to either side of the 128 threshold that brightAt tests, so each half stays
// on its own side after conversion to BGRA.
constexpr uint8_t kBright = 235;
constexpr uint8_t kDark = 16;

// An I420 frame whose left half is bright and right half dark.
std::shared_ptr<RTCVideoFrame> halves(int width, int height, RTCVideoRotation rotation) {
  // Y bytes are written row by row through strideY, so any padding past the width is left alone.
  // For width 8, columns 0–3 get kBright and 4–7 get kDark; a 0×0 size runs no loop at all.
  auto buffer = std::make_shared<RTCI420Buffer>(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      buffer->mutableDataY()[y * buffer->strideY() + x] = x < width / 2 ? kBright : kDark;
    }
  }
  // Fills 2 × chromaWidth × chromaHeight bytes from the start of U, the size of both chroma planes
  // together, with the neutral value 128, so colour cannot move the brightness that brightAt
  // reads.
  std::fill_n(buffer->mutableDataU(), 2 * buffer->chromaWidth() * buffer->chromaHeight(), 128);
  return std::make_shared<RTCVideoFrame>(buffer, rotation, 0);
}

bool brightAt(const CVPixelBuffer& buffer, size_t x, size_t y) {
  // Reads the first byte of the 4-byte pixel at (x, y), stepping rows by bytesPerRow so that
  // padded rows are handled. With neutral chroma, the grey halves put that byte above or below
  // 128.
  return buffer.baseAddress()[y * buffer.bytesPerRow() + x * 4] > 128;
}

// Adds texture-renderer helpers to the local-media fixture; each test builds its own plug-in and
// engine.
class VideoOutputTest : public LocalMediaTest {
 protected:
  // The cast is unchecked, so the id must name a video track held in local media.
  std::shared_ptr<RTCVideoTrack> cameraTrack(const std::string& id) {
    return std::static_pointer_cast<RTCVideoTrack>(plugin->localMedia().track(id)->track());
  }
  int64_t renderer(const std::string& stream, const std::string& track) {
    // The reply must carry an integer textureId, because the result of find is dereferenced
    // without a check.
    const int64_t id = *ok("createVideoRenderer").find("textureId")->asInteger();
    ok("videoRendererSetSrcObject",
       {{"textureId", id}, {"streamId", stream}, {"ownerTag", "local"}, {"trackId", track}});
    return id;
  }
};

TEST_F(VideoOutputTest, EveryRotationIsWrittenUprightIntoTheTexture) {
  auto [stream, track_id] = camera();
  const int64_t id = renderer(stream, track_id);
  // width and height are the texture size expected after the turn: 90 and 270 swap the 8×4 source
  // to 4×8.
  struct Case {
    RTCVideoRotation rotation;
    size_t width, height;
    // Where the bright left half of the source ends up.
    bool top_left, bottom_left, top_right;
  };
  // Traced: at 90 the bright left half ends on the top rows of the 4×8 image, so both top corners
  // are bright and bottom-left is dark. At 270 it ends on the bottom rows, and at 180 on the right
  // columns of the 8×4 image.
  for (const Case& c : {Case{RTCVideoRotation_0, 8, 4, true, true, false},
                        Case{RTCVideoRotation_90, 4, 8, true, false, true},
                        Case{RTCVideoRotation_180, 8, 4, false, false, true},
                        Case{RTCVideoRotation_270, 4, 8, false, true, false}}) {
    // The source is 8×4 in every case, so any change of size in the texture comes from the
    // rotation alone.
    captureFrame(halves(8, 4, c.rotation));
    auto image = dart.engine().textures().copyPixelBuffer(id);
    // Streaming the rotation names the failing case, and ASSERT stops before a null image is
    // dereferenced.
    ASSERT_NE(image, nullptr) << c.rotation;
    ASSERT_EQ(image->width(), c.width) << c.rotation;
    ASSERT_EQ(image->height(), c.height) << c.rotation;
    // Three corners are enough to tell the four turns apart, since each turn puts the bright half
    // on a different side.
    EXPECT_EQ(brightAt(*image, 0, 0), c.top_left) << c.rotation;
    EXPECT_EQ(brightAt(*image, 0, c.height - 1), c.bottom_left) << c.rotation;
    EXPECT_EQ(brightAt(*image, c.width - 1, 0), c.top_right) << c.rotation;
  }
  // An empty frame leaves no buffer: nothing is shown until frames have a size again.
  captureFrame(halves(0, 0, RTCVideoRotation_0));
  EXPECT_EQ(dart.engine().textures().copyPixelBuffer(id), nullptr);
  // A 64×32 frame tagged 90 must come out 32 wide, which shows that output resumes with a new size
  // after the empty frame.
  captureFrame(halves(64, 32, RTCVideoRotation_90));
  auto image = dart.engine().textures().copyPixelBuffer(id);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 32u);
}

// A 2×2 BGRA target receives a 32×64 image; the write still reports success and keeps the image's
// top-left.
TEST(PixelBufferWriterTest, AnImageLargerThanTheBufferIsCutToIt) {
  CVPixelBufferRef buffer;
  ASSERT_EQ(CVPixelBufferCreate(2, 2, kCVPixelFormatType_32BGRA, &buffer), kCVReturnSuccess);
  // Turning the 64×32 halves frame by 90 gives 32 wide by 64 tall with the bright half on top, so
  // the buffer's top-left pixel must be bright.
  auto turned = rotatedI420(*halves(64, 32, RTCVideoRotation_90)->buffer(), 90);
  ASSERT_EQ(turned->width(), 32);
  EXPECT_TRUE(writeI420ToPixelBuffer(*turned, *buffer));
  EXPECT_TRUE(brightAt(*buffer, 0, 0));
}

TEST_F(VideoOutputTest, EventsRestartWithEachTrackAndNotForTheSameOne) {
  auto [stream, first] = camera();
  // A second camera in its own stream, used later to switch the renderer to another track.
  auto [other_stream, second] = camera({{"facingMode", "environment"}});
  const int64_t id = renderer(stream, first);
  // For texture id 1 this is "WebRTCHost/Texture1"; listening before any frame means no event is
  // held back for a listener.
  const std::string channel = "WebRTCHost/Texture" + std::to_string(id);
  dart.listen(channel);
  // Frames go straight into the track, past any capturer.
  cameraTrack(first)->deliverFrame(frame(8, 4, RTCVideoRotation_270));
  ASSERT_TRUE(waitForEvent(channel, "didFirstFrameRendered"));
  // The newest rotation event carries the texture id and the frame's 270.
  EXPECT_EQ(eventsNamed(channel, "didTextureChangeRotation").back(),
            Value(ValueMap{{"event", "didTextureChangeRotation"}, {"id", id}, {"rotation", 270}}));

  // Attaching the same track again changes nothing.
  ok("videoRendererSetSrcObject",
     {{"textureId", id}, {"streamId", stream}, {"ownerTag", "local"}, {"trackId", first}});
  cameraTrack(first)->deliverFrame(frame(8, 4, RTCVideoRotation_270));
  dart.drain();
  // Still one first-frame event and one size event: attaching the track already shown does not
  // reset what was announced.
  EXPECT_EQ(eventsNamed(channel, "didFirstFrameRendered").size(), 1u);
  EXPECT_EQ(eventsNamed(channel, "didTextureChangeVideoSize").size(), 1u);

  // A new track announces everything again, even the same size and rotation.
  ok("videoRendererSetSrcObject",
     {{"textureId", id}, {"streamId", other_stream}, {"ownerTag", "local"}});
  // With no trackId the renderer takes the stream's video track, here the second camera.
  EXPECT_EQ(plugin->videoRenderers().renderers().find(id)->videoTrack(), cameraTrack(second));
  cameraTrack(first)->deliverFrame(frame(8, 4, RTCVideoRotation_270));
  // Both tracks send the same 8×4 frame at 270, so any new events can only come from the reset
  // that the switch causes.
  cameraTrack(second)->deliverFrame(frame(8, 4, RTCVideoRotation_270));
  // Waits for the second first-frame event in total, the one after the switch.
  ASSERT_TRUE(waitForEvent(channel, "didFirstFrameRendered", 2));
  EXPECT_EQ(eventsNamed(channel, "didTextureChangeVideoSize").size(), 2u);
  EXPECT_EQ(eventsNamed(channel, "didTextureChangeRotation").size(), 2u);

  // Disposing the track detaches the renderer; a stream only a peer connection could know
  // ("local" falls back to the peer-connection lookup) detaches it too.
  ok("trackDispose", {{"trackId", second}});
  // Disposal leaves the renderer with no track, though the renderer itself stays registered under
  // its id.
  EXPECT_EQ(plugin->videoRenderers().renderers().find(id)->videoTrack(), nullptr);
  ok("videoRendererSetSrcObject", {{"textureId", id}, {"streamId", stream}, {"ownerTag", "local"}});
  // An unknown stream id under "local" leaves the renderer detached, whatever the call before it
  // attached.
  ok("videoRendererSetSrcObject",
     {{"textureId", id}, {"streamId", "remote-only"}, {"ownerTag", "local"}});
  EXPECT_EQ(plugin->videoRenderers().renderers().find(id)->videoTrack(), nullptr);
  // A string, a double equal to the id, or a boolean does not find the renderer; only an integer
  // textureId does.
  for (const Value& other : {Value("1"), Value(static_cast<double>(id)), Value(true)}) {
    EXPECT_EQ(call("videoRendererSetSrcObject", {{"textureId", other}}).error.code,
              "videoRendererSetSrcObject: render is nil");
  }
  // An int64 id with no ownerTag is accepted.
  ok("videoRendererSetSrcObject", {{"textureId", Value(int64_t{id})}, {"streamId", stream}});
}

TEST_F(VideoOutputTest, PlatformViewsTurnForEveryRotationAndFlushBeforeShowing) {
  // The factory answers a generic view; the cast checks that it is the host's own view type.
  auto view = std::dynamic_pointer_cast<HostRTCVideoPlatformView>(
      plugin->videoRenderers().platformViewFactory()->createWithViewIdentifier(3, Value()));
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->isOpaque());
  EXPECT_EQ(view->videoLayer()->videoGravity(), AVLayerVideoGravityResizeAspectFill);
  view->setFrame(CGRect{CGPointZero, CGSize{320, 240}});
  EXPECT_EQ(view->videoLayer()->frame().size.width, 320);

  // 90 gives a quarter turn about the z axis and 270 the opposite quarter turn; an angle outside
  // those handled leaves the identity.
  EXPECT_EQ(HostRTCVideoPlatformView::fromFrameRotation(90),
            CATransform3DMakeRotation(std::numbers::pi / 2, 0, 0, 1));
  EXPECT_EQ(HostRTCVideoPlatformView::fromFrameRotation(270),
            CATransform3DMakeRotation(-std::numbers::pi / 2, 0, 0, 1));
  EXPECT_EQ(HostRTCVideoPlatformView::fromFrameRotation(45), CATransform3DIdentity);

  auto [stream, track_id] = camera();
  ok("videoPlatformViewRendererSetSrcObject",
     {{"viewId", 3}, {"streamId", stream}, {"ownerTag", "local"}});
  auto track = cameraTrack(track_id);
  // Taken once, so the same renderer object is checked across all later frames and flushes.
  const auto& renderer = view->videoLayer()->sampleBufferRenderer();
  // Each rotation differs from the one before it, so the wait cannot pass on a transform left over
  // from the previous frame.
  for (auto rotation : {RTCVideoRotation_90, RTCVideoRotation_270, RTCVideoRotation_180}) {
    track->deliverFrame(frame(8, 4, rotation));
    ASSERT_TRUE(dart.runUntil([&] {
      return view->videoLayer()->transform() == HostRTCVideoPlatformView::fromFrameRotation(rotation);
    })) << rotation;
  }

  // macOS 14: the renderer is flushed, with its image removed, before the next sample.
  avfoundation::testing::interruptDecoding(*view->videoLayer());
  track->deliverFrame(frame(8, 4, RTCVideoRotation_180));
  // Four samples: the three from the rotation loop plus this one.
  ASSERT_TRUE(dart.runUntil([&] { return renderer->enqueuedCount() == 4; }));
  EXPECT_EQ(renderer->flushCount(), 1u);
  // Older systems go through the layer, which flushes the same way.
  foundation::testing::setEmulatedOperatingSystemVersion({12, 0, 0});
  avfoundation::testing::interruptDecoding(*view->videoLayer());
  track->deliverFrame(frame(8, 4, RTCVideoRotation_180));
  ASSERT_TRUE(dart.runUntil([&] { return renderer->enqueuedCount() == 5; }));
  EXPECT_EQ(renderer->flushCount(), 2u);

  // Each sample shows at once, with no timing.
  auto shown = renderer->displayedSampleBuffer();
  ASSERT_NE(shown, nullptr);
  // The sample is marked for immediate display and has no presentation time, so it shows on
  // arrival; its image is BGRA.
  EXPECT_TRUE(shown->sampleAttachments().at(kCMSampleAttachmentKey_DisplayImmediately));
  EXPECT_TRUE(CMTIME_IS_INVALID(shown->timing().presentationTimeStamp));
  EXPECT_EQ(shown->imageBuffer()->pixelFormatType(), kCVPixelFormatType_32BGRA);

  // The id made again, its view disposed by the engine: the old view shows the track no more.
  ASSERT_NE(plugin->videoRenderers().platformViewFactory()->createWithViewIdentifier(3, Value()),
            nullptr);
  // Once the same view id has been created again, a frame no longer reaches the first view's
  // renderer, which stays at five.
  track->deliverFrame(frame(8, 4, RTCVideoRotation_180));
  dart.drain();
  EXPECT_EQ(renderer->enqueuedCount(), 5u);

  // A view the engine disposes of, at the Dart side's call or as that side leaves, stops: its
  // controller lets go of the track, draws no frame still on its way, and leaves the factory.
  auto engineView = [&](int32_t id) {
    // Creates the view through the engine's platform-views channel, as the Dart side would, then
    // attaches the camera stream and answers the view's controller.
    EXPECT_TRUE(
        dart.invokeMethod("flutter/platform_views", "create",
                          Value(ValueMap{{"id", id}, {"viewType", kRTCVideoPlatformViewType}}))
            .isSuccess());
    ok("videoPlatformViewRendererSetSrcObject",
       {{"viewId", id}, {"streamId", stream}, {"ownerTag", "local"}});
    return plugin->videoRenderers().platformViewFactory()->controllerForViewId(id);
  };
  // View 5 is disposed by an explicit call, view 6 only by the end of the Dart side's session.
  auto disposed = engineView(5);
  auto left = engineView(6);
  ASSERT_TRUE(disposed && left);
  ASSERT_TRUE(
      dart.invokeMethod("flutter/platform_views", "dispose", Value(int32_t{5})).isSuccess());
  engine->endDartSideSession();
  for (const auto& controller : {disposed, left}) {
    EXPECT_EQ(controller->videoTrack(), nullptr);
    // A frame handed straight to a disposed controller must not be drawn either.
    controller->renderFrame(frame(8, 4));
  }
  track->deliverFrame(frame(8, 4));
  dart.drain();
  for (const auto& controller : {disposed, left}) {
    // Neither the direct frame nor the track's frame reached either layer's renderer.
    EXPECT_EQ(controller->view()->videoLayer()->sampleBufferRenderer()->enqueuedCount(), 0u);
  }
  for (int32_t id : {5, 6}) {
    // Both ids have left the factory, so attaching to them fails with the missing-renderer error.
    EXPECT_EQ(plugin->videoRenderers().platformViewFactory()->controllerForViewId(id), nullptr);
    EXPECT_EQ(call("videoPlatformViewRendererSetSrcObject", {{"viewId", id}}).error.code,
              "videoRendererSetSrcObject: render is nil");
  }
}

// Frames shown before anyone listens: the listener hears the newest size and rotation and the
// first frame, once each.
TEST_F(VideoOutputTest, WhatIsShownBeforeTheListenWaitsForIt) {
  auto [stream, track_id] = camera();
  const int64_t id = renderer(stream, track_id);
  // Platform view 5 gets the same stream as the texture, so both kinds of output are checked the
  // same way.
  plugin->videoRenderers().platformViewFactory()->createWithViewIdentifier(5, Value());
  ok("videoPlatformViewRendererSetSrcObject",
     {{"viewId", 5}, {"streamId", stream}, {"ownerTag", "local"}});
  cameraTrack(track_id)->deliverFrame(frame(8, 4, RTCVideoRotation_90));
  // The second frame changes both size (16×8) and rotation (180) before anyone listens.
  cameraTrack(track_id)->deliverFrame(frame(16, 8, RTCVideoRotation_180));
  dart.drain();
  for (const auto& [channel, prefix] :
       {std::pair{"WebRTCHost/Texture" + std::to_string(id), std::string("didTexture")},
        std::pair{std::string("WebRTCHost/PlatformViewId5"), std::string("didPlatformView")}}) {
    SCOPED_TRACE(channel);
    ASSERT_TRUE(dart.listen(channel).isSuccess());
    ASSERT_TRUE(waitForEvent(channel, "didFirstFrameRendered"));
    std::vector<std::string> names;
    for (const auto& event : dart.events(channel)) {
      names.push_back(*event.value().find("event")->asString());
    }
    // Exactly one event of each kind arrives, in this order: size, rotation, then first frame.
    EXPECT_EQ(names, (std::vector<std::string>{prefix + "ChangeVideoSize", prefix + "ChangeRotation",
                                               "didFirstFrameRendered"}));
    // The held size and rotation are the newest ones, 16 and 180, not the 8 and 90 of the first
    // frame.
    EXPECT_EQ(*eventsNamed(channel, prefix + "ChangeVideoSize")[0].find("width"), Value(16));
    EXPECT_EQ(*eventsNamed(channel, prefix + "ChangeRotation")[0].find("rotation"), Value(180));
  }
}

TEST_F(VideoOutputTest, PlatformViewsShowPixelBuffersWithoutCopyingUnlessCropped) {
  auto view = std::dynamic_pointer_cast<HostRTCVideoPlatformView>(
      plugin->videoRenderers().platformViewFactory()->createWithViewIdentifier(4, Value()));
  auto [stream, track_id] = camera();
  ok("videoPlatformViewRendererSetSrcObject",
     {{"viewId", 4}, {"streamId", stream}, {"ownerTag", "local"}});
  const std::string channel = "WebRTCHost/PlatformViewId4";
  dart.listen(channel);
  auto track = cameraTrack(track_id);
  const auto& renderer = view->videoLayer()->sampleBufferRenderer();

  CVPixelBufferRef pixels;
  // A full-range bi-planar buffer shown as it is: the displayed sample must carry this very
  // buffer.
  ASSERT_EQ(CVPixelBufferCreate(8, 8, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, &pixels),
            kCVReturnSuccess);
  track->deliverFrame(std::make_shared<RTCVideoFrame>(std::make_shared<RTCCVPixelBuffer>(pixels),
                                                      RTCVideoRotation_0, 0));
  ASSERT_TRUE(dart.runUntil([&] { return renderer->enqueuedCount() == 1; }));
  EXPECT_EQ(renderer->displayedSampleBuffer()->imageBuffer(), pixels);

  // A cropped frame is scaled into a pooled buffer of the frame's size and format.
  track->deliverFrame(std::make_shared<RTCVideoFrame>(
      std::make_shared<RTCCVPixelBuffer>(pixels, 4, 4, 4, 4, 2, 2), RTCVideoRotation_0, 0));
  ASSERT_TRUE(dart.runUntil([&] { return renderer->enqueuedCount() == 2; }));
  auto cropped = renderer->displayedSampleBuffer()->imageBuffer();
  // A different buffer, 4 wide, in the source's pixel format.
  EXPECT_NE(cropped, pixels);
  EXPECT_EQ(cropped->width(), 4u);
  EXPECT_EQ(cropped->pixelFormatType(), kCVPixelFormatType_420YpCbCr8BiPlanarFullRange);

  // Zero-sized frames are neither announced nor shown.
  track->deliverFrame(frame(0, 0));
  dart.drain();
  EXPECT_EQ(renderer->enqueuedCount(), 2u);
  // Two size events so far: 8×8 for the first frame and 4 wide for the cropped one.
  EXPECT_EQ(eventsNamed(channel, "didPlatformViewChangeVideoSize").size(), 2u);
  EXPECT_EQ(eventsNamed(channel, "didFirstFrameRendered").size(), 1u);

  // Re-attaching announces the first frame, size and rotation again.
  ok("videoPlatformViewRendererSetSrcObject",
     {{"viewId", 4}, {"streamId", "none"}, {"ownerTag", "local"}});
  ok("videoPlatformViewRendererSetSrcObject",
     {{"viewId", 4}, {"streamId", stream}, {"ownerTag", "local"}});
  // The 4×4 frame repeats the last width shown, yet a size event follows, because re-attaching
  // cleared what was announced.
  track->deliverFrame(frame(4, 4));
  ASSERT_TRUE(waitForEvent(channel, "didFirstFrameRendered", 2));
  EXPECT_EQ(eventsNamed(channel, "didPlatformViewChangeVideoSize").size(), 3u);
  // Rotation events: one after the first attach and one after re-attaching, since the cropped
  // frame kept rotation 0 and sent none.
  EXPECT_EQ(eventsNamed(channel, "didPlatformViewChangeRotation").size(), 2u);
}

// What readImage found: whether the file starts like a JPEG and, for a PNG, its width and height.
struct Image {
  bool jpeg = false;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Reads the whole file. A PNG's width and height are the big-endian 32-bit words at bytes 16–19
// and 20–23 of its header chunk. A JPEG is known only by its first two bytes, 0xFF 0xD8. Anything
// else, a missing file included, answers the zeroed Image.
Image readImage(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  Image image;
  if (bytes.size() >= 24 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') {
    image.width = uint32_t(bytes[16]) << 24 | bytes[17] << 16 | bytes[18] << 8 | bytes[19];
    image.height = uint32_t(bytes[20]) << 24 | bytes[21] << 16 | bytes[22] << 8 | bytes[23];
  } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    image.jpeg = true;
  }
  return image;
}

TEST_F(VideoOutputTest, CapturedFramesAreEncodedByExactExtensionAndTurnedUpright) {
  auto [stream, track_id] = camera();
  auto track = cameraTrack(track_id);
  const auto folder = std::filesystem::temp_directory_path() / ("frames-" + track_id);
  const auto capture = [&](const std::filesystem::path& path, RTCVideoRotation rotation) {
    // The request is sent and drained first, so the plug-in is waiting when the 64×48 frame
    // arrives; the reply is awaited afterwards.
    auto pending = dart.invokeMethodAsync(
        kMethodChannel, "captureFrame",
        ValueMap{{"trackId", track_id}, {"path", path.string()}, {"peerConnectionId", "local"}});
    dart.drain();
    track->deliverFrame(frame(64, 48, rotation));
    return pending.wait();
  };
  struct Case {
    const char* name;
    RTCVideoRotation rotation;
    bool jpeg;
    uint32_t width;
  };
  // Only the exact lowercase ".jpg" gives a JPEG; ".jpeg", ".JPG" and no extension give a PNG.
  // Width 64 means upright 64×48 (0 and 180), and 48 means turned to 48×64 (90 and 270). A JPEG's
  // width is not parsed, so it reads 0.
  for (const Case& c : {Case{"a/b/c/zero.png", RTCVideoRotation_0, false, 64},
                        Case{"half.jpeg", RTCVideoRotation_180, false, 64},
                        Case{"left.JPG", RTCVideoRotation_270, false, 48},
                        Case{"right.jpg", RTCVideoRotation_90, true, 0},
                        Case{"plain", RTCVideoRotation_90, false, 48}}) {
    ASSERT_TRUE(capture(folder / c.name, c.rotation).isSuccess()) << c.name;
    const Image image = readImage(folder / c.name);
    EXPECT_EQ(image.jpeg, c.jpeg) << c.name;
    EXPECT_EQ(image.width, c.width) << c.name;
  }
  // A path that names a folder cannot be written.
  EXPECT_EQ(capture(folder, RTCVideoRotation_0).error,
            (FlutterError{"CaptureFrameFailed", "The path does not name a regular file", nullptr}));
  // Without a path the call fails with the same code.
  EXPECT_EQ(call("captureFrame", {{"trackId", track_id}}).error.code, "CaptureFrameFailed");
  // A numeric trackId finds no track.
  EXPECT_EQ(call("captureFrame", {{"trackId", 5}, {"path", "x.png"}}).error.code, "Track is nil");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace webrtc_host::testing
