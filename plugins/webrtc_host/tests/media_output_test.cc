// Texture renderers, platform views, frame capture, audio processing and device lists.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/system/unique_fd.h"
#include "platform/webrtc/testing/audio_device_controls.h"
#include "platform/webrtc/testing/audio_processing_controls.h"
#include "plugins/webrtc_host/host_rtc_frame_capturer.h"
#include "plugins/webrtc_host/host_rtc_video_platform_view.h"
#include "plugins/webrtc_host/tests/local_media_test.h"

namespace webrtc_host::testing {
namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, which is
// why callers check the size before indexing.
std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Creates two renderers to show that each gets its own texture id, then binds one to the camera
// track. The id also names the renderer's event channel.
TEST_F(LocalMediaTest, TextureRendererKeepsOnePendingFrameAndReportsSizeRotationFirstFrame) {
  auto [stream, track_id] = camera();
  const int64_t id = *ok("createVideoRenderer").find("textureId")->asInteger();
  const int64_t other = *ok("createVideoRenderer").find("textureId")->asInteger();
  EXPECT_NE(id, other);
  const std::string channel = "WebRTCHost/Texture" + std::to_string(id);
  // Texture id 99 was never created, so binding to it is refused before any stream or track is
  // looked up.
  EXPECT_EQ(call("videoRendererSetSrcObject", {{"textureId", 99}}).error.code,
            "videoRendererSetSrcObject: render is nil");
  ok("videoRendererSetSrcObject",
     {{"textureId", id}, {"streamId", stream}, {"ownerTag", "local"}, {"trackId", track_id}});
  auto renderer = plugin->videoRenderers().renderers().find(id);
  auto track = renderer->videoTrack();
  ASSERT_NE(track, nullptr);

  // Nobody listens yet: the events wait for the listener. The track sizes the texture upright.
  captureFrame(frame(640, 480, RTCVideoRotation_90));
  // Lets the first frame's events settle while no listener exists, so they can only be held back
  // and not delivered.
  dart.drain();
  dart.listen(channel);
  captureFrame(frame(640, 480, RTCVideoRotation_90));
  // The second frame is captured after the listen, so the first-frame event can come from either
  // frame.
  ASSERT_TRUE(waitForEvent(channel, "didFirstFrameRendered"));
  // Only the first frame was converted; the engine takes it once.
  EXPECT_EQ(dart.engine().textures().frameAvailableCount(id), 1);
  // A 640 x 480 frame rotated by 90 degrees yields a 480 x 640 image: the pixel buffer is stored
  // upright. A second copy right after returns nothing because the pending frame is handed out
  // only once.
  auto image = dart.engine().textures().copyPixelBuffer(id);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 480u);
  EXPECT_EQ(image->height(), 640u);
  EXPECT_EQ(dart.engine().textures().copyPixelBuffer(id), nullptr);
  // An unrotated 320 x 240 frame changes both size and rotation again, so a second rotation event
  // and a second size event follow.
  captureFrame(frame(320, 240));
  // The 90-degree size and rotation, announced while nobody listened, came at the listen.
  ASSERT_TRUE(waitForEvent(channel, "didTextureChangeRotation", 2));
  dart.drain();
  EXPECT_EQ(eventsNamed(channel, "didTextureChangeVideoSize").size(), 2u);
  // The first rotation event carries the 90 degrees that were reported before anyone listened.
  EXPECT_EQ(*eventsNamed(channel, "didTextureChangeRotation").front().find("rotation"), Value(90));
  EXPECT_EQ(
      eventsNamed(channel, "didTextureChangeVideoSize").back(),
      Value(ValueMap{
          {"event", "didTextureChangeVideoSize"}, {"id", id}, {"width", 320}, {"height", 240}}));

  // Disposing the same texture twice is answered with success both times. A frame delivered
  // afterwards must not bring the texture back into the registry.
  ok("videoRendererDispose", {{"textureId", id}});
  ok("videoRendererDispose", {{"textureId", id}});
  captureFrame(frame(320, 240));
  EXPECT_FALSE(dart.engine().textures().isRegistered(id));
}

TEST_F(LocalMediaTest, PlatformViewTurnsItsLayerAndShowsFrames) {
  // View 7 has not been created yet, so binding a stream to it is refused.
  EXPECT_EQ(call("videoPlatformViewRendererSetSrcObject", {{"viewId", 7}}).error.code,
            "videoRendererSetSrcObject: render is nil");
  auto view = std::dynamic_pointer_cast<HostRTCVideoPlatformView>(
      plugin->videoRenderers().platformViewFactory()->createWithViewIdentifier(7, Value()));
  ASSERT_NE(view, nullptr);
  auto [stream, track_id] = camera();
  ok("videoPlatformViewRendererSetSrcObject",
     {{"viewId", 7}, {"streamId", stream}, {"ownerTag", "local"}});
  dart.listen("WebRTCHost/PlatformViewId7");
  auto track = plugin->videoRenderers().platformViewFactory()->controllerForViewId(7)->videoTrack();
  // Three frames are delivered (0 x 0, 64 x 32 at 180 degrees, then 64 x 32 upright), but only two
  // are enqueued, so the empty frame is dropped. Only the 180-degree frame produces a rotation
  // event.
  track->deliverFrame(frame(0, 0));
  track->deliverFrame(frame(64, 32, RTCVideoRotation_180));
  ASSERT_TRUE(
      dart.runUntil([&] { return view->videoLayer()->transform() != CATransform3DIdentity; }));
  EXPECT_EQ(view->videoLayer()->transform(), HostRTCVideoPlatformView::fromFrameRotation(180));
  ASSERT_TRUE(waitForEvent("WebRTCHost/PlatformViewId7", "didFirstFrameRendered"));
  EXPECT_EQ(eventsNamed("WebRTCHost/PlatformViewId7", "didPlatformViewChangeRotation").size(), 1u);
  track->deliverFrame(frame(64, 32));
  // An upright frame brings the layer back to the identity transform.
  ASSERT_TRUE(
      dart.runUntil([&] { return view->videoLayer()->transform() == CATransform3DIdentity; }));
  EXPECT_EQ(view->videoLayer()->sampleBufferRenderer()->enqueuedCount(), 2u);
  // As with textures, a second dispose of the same view is still answered with success.
  ok("videoPlatformViewRendererDispose", {{"viewId", 7}});
  ok("videoPlatformViewRendererDispose", {{"viewId", 7}});
}

TEST_F(LocalMediaTest, CaptureFrameWritesUprightJpegOrPngIntoNewFolders) {
  auto [stream, track_id] = camera();
  // The folder name includes the track id, so runs with different tracks do not share files. The
  // "new" subfolder does not exist and must be created by the capture.
  const auto folder = std::filesystem::temp_directory_path() / ("capture-" + track_id);
  const auto jpg = folder / "new" / "a.jpg";
  // The extension is upper-case, and the checks below expect PNG bytes for it, so only a
  // lower-case ".jpg" selects JPEG.
  const auto png = folder / "b.JPG";
  // Both captures are pending before any frame exists, and a single frame must answer both.
  auto first = dart.invokeMethodAsync(kMethodChannel, "captureFrame",
                                      ValueMap{{"trackId", track_id}, {"path", jpg.string()}});
  auto second = dart.invokeMethodAsync(kMethodChannel, "captureFrame",
                                       ValueMap{{"trackId", track_id}, {"path", png.string()}});
  dart.drain();
  plugin->localMedia().track(track_id)->track();
  std::static_pointer_cast<RTCVideoTrack>(plugin->localMedia().track(track_id)->track())
      ->deliverFrame(frame(64, 48, RTCVideoRotation_90));
  EXPECT_TRUE(first.wait().isSuccess());
  EXPECT_TRUE(second.wait().isSuccess());
  // A JPEG begins with the bytes FF D8.
  const auto jpeg_bytes = fileBytes(jpg);
  ASSERT_GE(jpeg_bytes.size(), 3u);
  EXPECT_EQ(jpeg_bytes[0], 0xFF);
  EXPECT_EQ(jpeg_bytes[1], 0xD8);
  const auto png_bytes = fileBytes(png);
  ASSERT_GE(png_bytes.size(), 24u);
  // A PNG begins with 0x89 followed by "PNG", so byte 1 is 'P'.
  EXPECT_EQ(png_bytes[1], 'P');
  // Width and height of the PNG header: 48 x 64, turned upright.
  EXPECT_EQ(png_bytes[19], 48);
  EXPECT_EQ(png_bytes[23], 64);

  EXPECT_EQ(call("captureFrame", {{"trackId", "x"}, {"path", "/tmp/x.png"}}).error.code,
            "Track is nil");
  auto audio = ok("getUserMedia", {{"constraints", ValueMap{{"audio", true}}}});
  // An audio track is refused by naming its class instead of being treated as having no frame.
  EXPECT_EQ(call("captureFrame",
                 {{"trackId", *audio.find("audioTracks")->asList()->at(0).find("id")->asString()},
                  {"path", "/tmp/x.png"}})
                .error.code,
            "Track is class of RTCAudioTrack");
  // The write fails only once a frame arrives, so the error is checked after delivering one.
  auto failing =
      dart.invokeMethodAsync(kMethodChannel, "captureFrame",
                             ValueMap{{"trackId", track_id}, {"path", "/proc/no/such/place.png"}});
  dart.drain();
  std::static_pointer_cast<RTCVideoTrack>(plugin->localMedia().track(track_id)->track())
      ->deliverFrame(frame(8, 8));
  EXPECT_EQ(failing.wait().error,
            (FlutterError{"CaptureFrameFailed", "Failed to write image data to file", nullptr}));
  std::filesystem::remove_all(folder);
}

TEST_F(LocalMediaTest, CaptureFrameWritesOnlyRegularFilesAtAbsolutePaths) {
  auto [stream, track_id] = camera();
  auto video =
      std::static_pointer_cast<RTCVideoTrack>(plugin->localMedia().track(track_id)->track());
  // Starts a capture, drains so the request is registered before the frame, delivers one 8 x 8
  // frame, then returns the error (if any).
  const auto capture = [&](const std::string& path) {
    auto pending = dart.invokeMethodAsync(kMethodChannel, "captureFrame",
                                          ValueMap{{"trackId", track_id}, {"path", path}});
    dart.drain();
    video->deliverFrame(frame(8, 8));
    return pending.wait().error;
  };
  const auto refused = [](const char* message) {
    return FlutterError{"CaptureFrameFailed", message, nullptr};
  };

  // A relative path would land in the host's working directory.
  const std::string relative = "capture-" + track_id + ".png";
  const auto relative_error = capture(relative);
  // The file is removed before the expectation so that a failed check does not leave a stray file
  // in the working directory.
  const bool written = std::filesystem::exists(relative);
  std::filesystem::remove(relative);
  EXPECT_FALSE(written);
  EXPECT_EQ(relative_error, refused("The path must be absolute"));

  const auto folder = std::filesystem::temp_directory_path() / ("capture-" + track_id);
  std::filesystem::create_directories(folder);
  const auto shortened = folder / "a.png";
  // The embedded NUL would cut the path down to "a.png" at any C call, so the test also checks
  // that this shortened file was not created.
  EXPECT_EQ(capture(shortened.string() + std::string(1, '\0') + ".jpg"),
            refused("The path must not hold a NUL character"));
  EXPECT_FALSE(std::filesystem::exists(shortened));

  // Only a regular file is written: not a device, a directory or a FIFO, read or not.
  const auto not_regular = refused("The path does not name a regular file");
  // ASSERT stops the test here, because the remaining cases build on this refusal.
  ASSERT_EQ(capture("/dev/null"), not_regular);
  EXPECT_EQ(capture(folder.string()), not_regular);
  const auto fifo = folder / "fifo.png";
  // A FIFO is first checked with a non-blocking reader holding it open, then again after the
  // reader is closed. Both times it is refused as not a regular file.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  libsystem::UniqueFd reader(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  EXPECT_EQ(capture(fifo.string()), not_regular);
  reader.reset();
  EXPECT_EQ(capture(fifo.string()), not_regular);
  std::filesystem::remove_all(folder);
}

TEST_F(LocalMediaTest, CaptureOfADisposedTrackAnswersAndLetsGoOfIt) {
  // Every way of disposing the track must answer a waiting capture with this same error.
  const FlutterError disposed{"CaptureFrameFailed", "The track was disposed before a frame arrived",
                              nullptr};
  const auto path = (std::filesystem::temp_directory_path() / "never-written.png").string();
  const auto capture = [&](const std::string& track, ValueMap extra = {}) {
    extra.set("trackId", track);
    extra.set("path", path);
    auto pending = dart.invokeMethodAsync(kMethodChannel, "captureFrame", std::move(extra));
    dart.drain();
    // Each capture must still be waiting after the drain, because no frame has been delivered.
    EXPECT_FALSE(pending.ready());
    return pending;
  };
  // Keeps only a weak reference, so it can later show that nothing in the plug-in still holds the
  // track.
  const auto watched = [&](const std::string& track) {
    return std::weak_ptr<RTCMediaStreamTrack>(plugin->localMedia().track(track)->track());
  };

  // Disposed on its own, with its stream, or with the connection that received it.
  auto [stream, track] = camera();
  auto by_track = capture(track);
  auto track_object = watched(track);
  ok("trackDispose", {{"trackId", track}});
  EXPECT_EQ(by_track.wait().error, disposed);

  auto [other_stream, other_track] = camera();
  auto by_stream = capture(other_track);
  ok("streamDispose", {{"streamId", other_stream}});
  EXPECT_EQ(by_stream.wait().error, disposed);

  const std::string peer = createPeerConnection();
  auto transceiver = ok("addTransceiver", {{"peerConnectionId", peer}, {"mediaType", "video"}});
  const Value* received = transceiver.find("receiver")->find("track")->find("id");
  ASSERT_NE(received, nullptr);
  // The received track belongs to the connection, so its id is passed along with this call.
  auto by_connection = capture(*received->asString(), {{"peerConnectionId", peer}});
  ok("peerConnectionDispose", {{"peerConnectionId", peer}});
  EXPECT_EQ(by_connection.wait().error, disposed);

  // Once all three captures are answered, no pending capture is left in the registry.
  EXPECT_TRUE(plugin->videoRenderers().frameCaptures().empty());
  // Disposing the first stream drops the last owner. If a capture still kept the track, the weak
  // reference would not expire.
  ok("streamDispose", {{"streamId", stream}});
  dart.drain();
  EXPECT_TRUE(track_object.expired());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LocalMediaTest, ACaptureThatGetsNoFrameInTimeAnswersAndLetsGoOfItsTrack) {
  auto [stream, track_id] = camera();
  auto video =
      std::static_pointer_cast<RTCVideoTrack>(plugin->localMedia().track(track_id)->track());
  std::optional<FlutterMethodResponse> answer;
  bool finished = false;
  // Builds the capturer directly with a 50 ms limit. The first callback stores the answer; the
  // second marks that the capturer has finished.
  auto capturer = HostRTCFrameCapturer::initWithTrack(
      video, (std::filesystem::temp_directory_path() / "no-frame.png").string(),
      FlutterResult([&](FlutterMethodResponse response) { answer = std::move(response); }),
      [&](HostRTCFrameCapturer&) { finished = true; },
      dispatch_queue_create("capture", DISPATCH_QUEUE_SERIAL), std::chrono::milliseconds(50));
  ASSERT_TRUE(dart.runUntil([&] { return finished; }));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(std::get<FlutterError>(*answer),
            (FlutterError{"CaptureFrameFailed", "No frame arrived in time", nullptr}));
  // A frame after the answer writes nothing and answers nothing again.
  video->deliverFrame(frame(8, 8));
  dart.drain();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / "no-frame.png"));
  ok("streamDispose", {{"streamId", stream}});
}

// A processing delegate that records the sample rate it is initialized with and doubles every
// sample of every channel in place.
struct Doubler : RTCAudioCustomProcessingDelegate {
  void audioProcessingInitializeWithSampleRate(size_t rate, size_t) override { sample_rate = rate; }
  void audioProcessingProcess(RTCAudioBuffer& buffer) override {
    for (size_t c = 0; c < buffer.channels(); ++c) {
      for (size_t i = 0; i < buffer.frames(); ++i) buffer.rawBufferForChannel(c)[i] *= 2;
    }
  }
  void audioProcessingRelease() override {}
  size_t sample_rate = 0;
};

// Keeps every PCM buffer handed to it, so the test can count and inspect what the manager fans
// out.
struct Collector : AudioRenderer {
  void renderPCMBuffer(const std::shared_ptr<webrtc::AVAudioPCMBuffer>& buffer) override {
    buffers.push_back(buffer);
  }
  std::vector<std::shared_ptr<webrtc::AVAudioPCMBuffer>> buffers;
};

TEST_F(LocalMediaTest, AudioProcessingFansOutAndConvertsToSaturatedPcm) {
  auto manager = AudioManager::sharedInstance();
  auto doubler = std::make_shared<Doubler>();
  auto collector = std::make_shared<Collector>();
  manager->capturePostProcessingAdapter()->addProcessing(doubler);
  manager->addLocalAudioRenderer(collector);
  const auto stage = webrtc::testing::AudioProcessingStage::capturePost;
  webrtc::testing::initializeAudioProcessing(*manager->audioProcessingModule(), stage, 48000, 2);
  EXPECT_EQ(doubler->sample_rate, 48000u);

  // Worked values after doubling and converting to int16: 617.45 becomes 1234.9 and truncates to
  // 1234; -0.35 becomes -0.7 and truncates to 0; 20000 becomes 40000 and saturates at 32767; NaN
  // becomes 0.
  RTCAudioBuffer buffer(2, 480);
  buffer.rawBufferForChannel(0)[0] = 617.45f;
  buffer.rawBufferForChannel(0)[1] = -0.35f;
  buffer.rawBufferForChannel(1)[0] = 20000.0f;
  buffer.rawBufferForChannel(1)[1] = std::nanf("");
  webrtc::testing::processAudio(*manager->audioProcessingModule(), stage, buffer);
  ASSERT_EQ(collector->buffers.size(), 1u);
  const auto& pcm = *collector->buffers[0];
  EXPECT_EQ(pcm.format().sampleRate, 48000.0);
  EXPECT_EQ(pcm.format().channelCount, 2u);
  EXPECT_EQ(pcm.frameLength(), 480u);
  EXPECT_EQ(pcm.int16ChannelData(0)[0], 1234);
  EXPECT_EQ(pcm.int16ChannelData(0)[1], 0);
  EXPECT_EQ(pcm.int16ChannelData(1)[0], 32767);
  EXPECT_EQ(pcm.int16ChannelData(1)[1], 0);

  manager->capturePostProcessingAdapter()->removeProcessing(doubler);
  manager->removeLocalAudioRenderer(collector);
  // After removing both the delegate and the renderer, processing the same buffer again must add
  // nothing, so the count stays at one.
  webrtc::testing::processAudio(*manager->audioProcessingModule(), stage, buffer);
  EXPECT_EQ(collector->buffers.size(), 1u);
}

TEST_F(LocalMediaTest, SourcesListCamerasThenTheModulesDevicesAndSelectByModuleId) {
  auto module = plugin->peerConnectionFactory()->audioDeviceModule();
  // One microphone and one speaker in the module, plus the two test cameras listed first, make
  // four sources. The microphone is therefore at index 2.
  webrtc::testing::setAudioDevices(*module, {{"mic", "Mic"}}, {{"spk", "Speaker"}});
  auto sources = *ok("getSources").find("sources")->asList();
  ASSERT_EQ(sources.size(), 4u);
  EXPECT_EQ(
      sources[0],
      Value(ValueMap{
          {"facing", "front"}, {"deviceId", "F"}, {"label", "Camera F"}, {"kind", "videoinput"}}));
  EXPECT_EQ(sources[2],
            Value(ValueMap{{"deviceId", "mic"}, {"label", "Mic"}, {"kind", "audioinput"}}));
  ok("selectAudioInput", {{"deviceId", "mic"}});
  EXPECT_EQ(module->inputDevice()->deviceId, "mic");
  // Device ids are looked up separately for input and output, so an input id is not found as an
  // output.
  EXPECT_EQ(call("selectAudioOutput", {{"deviceId", "mic"}}).error,
            (FlutterError{"selectAudioOutputFailed", "Error: deviceId not found!", nullptr}));
  // A non-string device id is refused with this failure code.
  EXPECT_EQ(call("selectAudioInput", {{"deviceId", 3}}).error.code, "selectAudioInputFailed");
}

}  // namespace
}  // namespace webrtc_host::testing
