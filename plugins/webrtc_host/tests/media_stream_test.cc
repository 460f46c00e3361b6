// Streams and tracks, camera stops and camera control.
#include "plugins/webrtc_host/local_audio_track.h"
#include "plugins/webrtc_host/local_video_track.h"
#include "plugins/webrtc_host/tests/local_media_test.h"

namespace webrtc_host::testing {
namespace {

// Builds the expected error for replies that carry only a code, with no message and no details.
FlutterError code(const std::string& text) { return FlutterError{text, std::nullopt, nullptr}; }

TEST_F(LocalMediaTest, StreamAndTrackOperations) {
  const std::string stream = *ok("createLocalMediaStream").find("streamId")->asString();
  auto media = ok("getUserMedia", {{"constraints", ValueMap{{"audio", true}}}});
  const std::string audio_id =
      *media.find("audioTracks")->asList()->at(0).find("id")->asString();

  EXPECT_EQ(call("mediaStreamAddTrack", {{"streamId", "x"}, {"trackId", audio_id}}).error,
            code("mediaStreamAddTrack: Stream is nil"));
  // A non-string track id finds no track and is reported as nil.
  EXPECT_EQ(call("mediaStreamAddTrack", {{"streamId", stream}, {"trackId", 3}}).error,
            code("mediaStreamAddTrack: Track is nil"));
  ok("mediaStreamAddTrack", {{"streamId", stream}, {"trackId", audio_id}});
  auto tracks = ok("mediaStreamGetTracks", {{"streamId", stream}});
  // A local track reports its id as its label, with remote set to false.
  EXPECT_EQ(*tracks.find("audioTracks"), Value(ValueList{ValueMap{{"id", audio_id},
                                                                  {"label", audio_id},
                                                                  {"kind", "audio"},
                                                                  {"enabled", true},
                                                                  {"readyState", "live"},
                                                                  {"remote", false}}}));
  // An unknown stream is answered with success and an empty value, not with an error.
  EXPECT_EQ(ok("mediaStreamGetTracks", {{"streamId", "none"}}), Value());

  // Mute and enable: a missing Boolean reads as false.
  auto track = plugin->localMedia().track(audio_id)->track();
  ok("setMicrophoneMute", {{"trackId", audio_id}, {"mute", true}});
  EXPECT_FALSE(track->isEnabled());
  // Without "mute" the flag reads as false, so the track is enabled again. The same default
  // disables it below when "enabled" is left out.
  ok("setMicrophoneMute", {{"trackId", audio_id}});
  EXPECT_TRUE(track->isEnabled());
  ok("mediaStreamTrackSetEnable", {{"trackId", audio_id}});
  EXPECT_FALSE(track->isEnabled());
  ok("setVolume", {{"trackId", audio_id}, {"volume", 4.5}});
  EXPECT_EQ(std::static_pointer_cast<RTCAudioTrack>(track)->source()->volume(), 4.5);
  // Muting an unknown track is still answered with success.
  ok("setMicrophoneMute", {{"trackId", "nobody"}, {"mute", true}});

  EXPECT_EQ(call("mediaStreamRemoveTrack", {{"streamId", stream}, {"trackId", "x"}}).error,
            code("mediaStreamRemoveTrack: Track is nil"));
  ok("mediaStreamRemoveTrack", {{"streamId", stream}, {"trackId", audio_id}});
  EXPECT_EQ(*ok("mediaStreamGetTracks", {{"streamId", stream}}).find("audioTracks"),
            Value(ValueList{}));
  ok("trackDispose", {{"trackId", audio_id}});
  EXPECT_FALSE(plugin->localMedia().tracks().contains(audio_id));
  ok("streamDispose", {{"streamId", stream}});
  EXPECT_FALSE(plugin->localMedia().streams().contains(stream));
  // Disposing a stream that is already gone is still answered with success.
  ok("streamDispose", {{"streamId", stream}});
}

TEST_F(LocalMediaTest, StreamDisposeAnswersAfterTheLastCameraHasStopped) {
  auto [stream, first] = camera();
  const std::string second_stream = *ok("createLocalMediaStream").find("streamId")->asString();
  // The second camera's track is added to the first stream, so disposing that stream must stop the
  // newer capturer.
  auto [other_stream, second] = camera({{"facingMode", "environment"}});
  ok("mediaStreamAddTrack", {{"streamId", stream}, {"trackId", second}});
  auto newest = plugin->localMediaMethods().videoCapturer();

  // Holds camera stops back so that the test can see the dispose wait for them. It releases them
  // only once at least one is held.
  webrtc::testing::holdCameraStops(true);
  auto pending = dart.invokeMethodAsync(kMethodChannel, "streamDispose",
                                        ValueMap{{"streamId", stream}});
  ASSERT_TRUE(dart.runUntil([] { return webrtc::testing::releaseHeldCameraStops() > 0; }));
  // The first camera's capturer was released when it was replaced: only one stop is held.
  ASSERT_TRUE(pending.wait().isSuccess());
  // The stopped capturer was the current one: it is forgotten.
  EXPECT_EQ(plugin->localMediaMethods().videoCapturer(), nullptr);
  // The test reads the capturer's state through the handle taken before the dispose, because the
  // plug-in has already forgotten it.
  EXPECT_FALSE(webrtc::testing::cameraCaptureState(*newest).running);
  EXPECT_FALSE(plugin->localMedia().tracks().contains(first));
}

TEST_F(LocalMediaTest, AStopOfAnOlderCameraLeavesTheNewerCapturer) {
  auto [stream, first] = camera();
  auto older = plugin->localMediaMethods().videoCapturer();
  // Holds the older camera's stop so that a newer camera can start while that stop is still in
  // flight.
  webrtc::testing::holdCameraStops(true);
  auto pending = dart.invokeMethodAsync(kMethodChannel, "streamDispose",
                                        ValueMap{{"streamId", stream}});
  ASSERT_TRUE(dart.runUntil([&] {
    return webrtc::testing::cameraCaptureState(*older).running == false;
  }));
  camera();
  auto newer = plugin->localMediaMethods().videoCapturer();
  // Exactly one held stop is released, and it belongs to the older capturer. Its completion must
  // leave the newer capturer as the current one.
  EXPECT_EQ(webrtc::testing::releaseHeldCameraStops(), 1u);
  ASSERT_TRUE(pending.wait().isSuccess());
  EXPECT_EQ(plugin->localMediaMethods().videoCapturer(), newer);
}

TEST_F(LocalMediaTest, TrackDisposeStopsTheCameraEvenOutsideAnyStream) {
  auto [stream, track] = camera();
  // The track is taken out of its stream first, so the stop comes from the track dispose alone.
  ok("mediaStreamRemoveTrack", {{"streamId", stream}, {"trackId", track}});
  auto capturer = plugin->localMediaMethods().videoCapturer();
  ok("trackDispose", {{"trackId", track}});
  EXPECT_FALSE(webrtc::testing::cameraCaptureState(*capturer).running);
  // Once the stop has reported back, the plug-in still names the capturer.
  dart.drain();
  EXPECT_EQ(plugin->localMediaMethods().videoCapturer(), capturer);
  EXPECT_FALSE(plugin->localMedia().isCapturing(track));
}

TEST_F(LocalMediaTest, CameraControlsAndTheirRefusals) {
  auto media = ok("getUserMedia", {{"constraints", ValueMap{{"audio", true}}}});
  const std::string audio = *media.find("audioTracks")->asList()->at(0).find("id")->asString();
  // Camera controls look up the track first: an unknown id is nil, and an audio track is refused
  // by its class name.
  EXPECT_EQ(call("mediaStreamTrackHasTorch", {{"trackId", "x"}}).error, code("Track is nil"));
  EXPECT_EQ(call("mediaStreamTrackSetZoom", {{"trackId", audio}, {"zoomLevel", 2.0}}).error,
            code("Track is class of LocalAudioTrack"));
  // Switching with no camera running is still answered.
  auto [stream, video] = camera();
  ok("trackDispose", {{"trackId", video}});
  auto [stream2, track] = camera();

  EXPECT_EQ(ok("mediaStreamTrackHasTorch", {{"trackId", track}}), Value(false));
  // The test cameras have no torch, so setting one fails with this code and message.
  EXPECT_EQ(call("mediaStreamTrackSetTorch", {{"trackId", track}, {"torch", true}}).error,
            (FlutterError{"mediaStreamTrackSetTorchFailed", "device does not support torch",
                          nullptr}));
  EXPECT_EQ(call("mediaStreamTrackSetZoom", {{"trackId", track}, {"zoomLevel", 2.0}}).error,
            (FlutterError{"mediaStreamTrackSetZoomFailed", "Not supported on macOS", nullptr}));
  // Focus mode is refused for this video track class outright, by naming the class.
  EXPECT_EQ(call("mediaStreamTrackSetFocusMode", {{"trackId", track}}).error,
            code("Track is class of LocalVideoTrack"));
  EXPECT_EQ(call("mediaStreamTrackSetExposurePoint", {{"trackId", track}, {"exposurePoint", 1}})
                .error.code,
            "mediaStreamTrackSetExposurePointFailed");

  // Two switches flip between the cameras with the remembered targets.
  EXPECT_EQ(ok("mediaStreamTrackSwitchCamera", {{"trackId", track}}), Value(true));
  EXPECT_EQ(
      webrtc::testing::cameraCaptureState(*plugin->localMediaMethods().videoCapturer()).device,
      front);
  EXPECT_EQ(ok("mediaStreamTrackSwitchCamera", {{"trackId", track}}), Value(false));
  auto state = webrtc::testing::cameraCaptureState(*plugin->localMediaMethods().videoCapturer());
  EXPECT_EQ(state.device, back);
  EXPECT_EQ(state.fps, 0);
  // The next camera start fails, so the third switch is answered with this error code.
  webrtc::testing::failNextCameraStart(NSError{"Camera", 3, "busy"});
  EXPECT_EQ(call("mediaStreamTrackSwitchCamera", {{"trackId", track}}).error.code,
            "Error while switching camera");
}

TEST_F(LocalMediaTest, TorchSwitchesWhenTheCameraHasOne) {
  // A back camera that offers one 640 x 480 format at 30 fps and both torch modes. It is connected
  // below and selected by its id "T".
  auto torch = AVCaptureDevice::Description{"T", "Torch", AVMediaTypeVideo,
                                            AVCaptureDeviceTypeBuiltInWideAngleCamera,
                                            AVCaptureDevicePositionBack,
                                            {AVCaptureDeviceFormat({640, 480}, 0, {{1, 30}})},
                                            {AVCaptureTorchModeOff, AVCaptureTorchModeOn}};
  auto device = avfoundation::testing::connectCaptureDevice(torch);
  auto [stream, track] = camera({{"deviceId", "T"}});
  webrtc::testing::cameraCaptureState(*plugin->localMediaMethods().videoCapturer());
  EXPECT_EQ(ok("mediaStreamTrackHasTorch", {{"trackId", track}}), Value(true));
  ok("mediaStreamTrackSetTorch", {{"trackId", track}, {"torch", true}});
  EXPECT_EQ(device->torchMode(), AVCaptureTorchModeOn);
  // While the configuration lock is refused, the torch cannot change. The error message is taken
  // from the refusal's own message.
  avfoundation::testing::refuseConfigurationLock(*device, NSError{"AV", 1, "in use"});
  EXPECT_EQ(call("mediaStreamTrackSetTorch", {{"trackId", track}, {"torch", false}}).error,
            (FlutterError{"mediaStreamTrackSetTorchFailed", "in use", nullptr}));
}

}  // namespace
}  // namespace webrtc_host::testing
