// "getUserMedia" edge cases: the constraints as the Dart side may send them (well or badly
// formed), cameras discovered by OS version, frame-rate configuration refused, and camera
// controls with their exact refusals.
#include "plugins/webrtc_host/tests/local_media_test.h"

namespace webrtc_host::testing {
namespace {

// Builds the error shape that track lookups answer with: the given text as the code, with no
// message and no details, so it compares equal to the plugin's reply.
FlutterError code(const std::string& text) { return FlutterError{text, std::nullopt, nullptr}; }

// Fixture that adds one helper to LocalMediaTest for reading back the settings a getUserMedia
// reply reports for its first track.
class UserMediaConstraintsTest : public LocalMediaTest {
 protected:
  // Calls getUserMedia with the given constraints and returns the "settings" of the first entry in
  // the list named by kind ("audioTracks" or "videoTracks"). A missing, non-list or empty list
  // records a test failure and returns an empty Value, so at(0) is never reached on an empty list.
  Value settingsOf(const std::string& kind, ValueMap constraints) {
    auto reply = ok("getUserMedia", {{"constraints", std::move(constraints)}});
    const Value* tracks = reply.find(kind);
    if (tracks == nullptr || tracks->asList() == nullptr || tracks->asList()->empty()) {
      ADD_FAILURE() << "no " << kind;
      return Value();
    }
    // Every track in a reply is expected to carry "settings", so find is dereferenced without a
    // check.
    return *tracks->asList()->at(0).find("settings");
  }
};

// An explicit "deviceId" is echoed in the settings exactly as given, even when "optional" also
// names a source, and the call still succeeds although no microphone with that id is set up.
TEST_F(UserMediaConstraintsTest, MicrophoneIdsAreRecordedNotChosen) {
  EXPECT_EQ(*settingsOf("audioTracks", {{"audio", ValueMap{{"deviceId", "mic-1"},
                                                            {"optional", ValueList{ValueMap{
                                                                             {"sourceId", "x"}}}}}}})
                 .find("deviceId"),
            Value("mic-1"));
  // Without "deviceId", the last "sourceId" of "optional" wins; entries of other types are skipped.
  EXPECT_EQ(*settingsOf("audioTracks",
                        {{"audio", ValueMap{{"optional", ValueList{ValueMap{{"sourceId", "a"}},
                                                                   Value(3),
                                                                   ValueMap{{"sourceId", 9}},
                                                                   ValueMap{{"sourceId", "b"}}}}}}})
                 .find("deviceId"),
            Value("b"));
  // A number "audio" with a true value, a non-list "optional", a non-string id.
  EXPECT_EQ(*settingsOf("audioTracks", {{"audio", 1}}).find("deviceId"), Value(""));
  // A string "optional" is not a list and a number "deviceId" is not a string, so neither yields
  // an id. The setting is then the empty string, as with "audio": 1.
  EXPECT_EQ(*settingsOf("audioTracks", {{"audio", ValueMap{{"optional", "x"}, {"deviceId", 5}}}})
                 .find("deviceId"),
            Value(""));
}

// Malformed kinds are either treated as not asked, giving empty lists and no permission request,
// or they fall back to defaults; none of them is answered with an error.
TEST_F(UserMediaConstraintsTest, BadlyFormedConstraintsAskForNothingOrFallBack) {
  // Not a map at all, or kinds of the wrong type: an empty stream, no permission asked.
  for (Value constraints : {Value(), Value("audio"), Value(ValueList{true}),
                            Value(ValueMap{{"video", "true"}, {"audio", ValueList{}}})}) {
    // call is used rather than ok so that success is asserted here, with the offending constraints
    // printed on failure.
    auto reply = call("getUserMedia", {{"constraints", constraints}});
    ASSERT_TRUE(reply.isSuccess()) << constraints.debugString();
    EXPECT_EQ(*reply.value.find("videoTracks"), Value(ValueList{}));
    EXPECT_EQ(*reply.value.find("audioTracks"), Value(ValueList{}));
  }
  // None of the four inputs led to an access request: permission is only asked once some kind is
  // actually wanted.
  EXPECT_TRUE(avfoundation::testing::accessRequests().empty());

  // A non-string facing mode chooses nothing: the default camera. An unknown string asks for the
  // unspecified position, which is the default camera too.
  auto numeric_facing = settingsOf("videoTracks", {{"video", ValueMap{{"facingMode", 1}}}});
  // "F" is the fixture's default camera, so a numeric facingMode changes nothing.
  EXPECT_EQ(*numeric_facing.find("deviceId"), Value("F"));
  // Making the back camera the default shows that the unknown facing mode resolves through the
  // default device and not through any position match.
  avfoundation::testing::setDefaultCaptureDevice(AVMediaTypeVideo, back);
  auto odd_facing = settingsOf("videoTracks", {{"video", ValueMap{{"facingMode", "sideways"}}}});
  EXPECT_EQ(*odd_facing.find("deviceId"), Value("B"));

  // Mandatory zeros and junk leave the targets; a non-map "mandatory" is ignored.
  auto sized = settingsOf("videoTracks",
                          {{"video", ValueMap{{"deviceId", "F"},
                                              {"width", "1280"},
                                              {"height", ValueMap{{"ideal", "720"}}},
                                              {"frameRate", 25.9},
                                              {"mandatory", ValueMap{{"minWidth", "0"},
                                                                     {"minHeight", "junk"},
                                                                     {"minFrameRate", 0}}}}}});
  // "1280" parses to 1280, {"ideal": "720"} to 720, and 25.9 truncates to 25 rather than rounding.
  // The mandatory "0" and "junk" both read as 0, and a zero minimum leaves the top-level targets
  // in place.
  EXPECT_EQ(*sized.find("width"), Value(1280));
  EXPECT_EQ(*sized.find("height"), Value(720));
  EXPECT_EQ(*sized.find("frameRate"), Value(25));
  // A string "mandatory" is skipped as a whole, so the top-level width of 640 stands.
  auto ignored = settingsOf("videoTracks", {{"video", ValueMap{{"deviceId", "F"},
                                                              {"width", 640},
                                                              {"mandatory", "minWidth"}}}});
  EXPECT_EQ(*ignored.find("width"), Value(640));
}

TEST_F(UserMediaConstraintsTest, ExtremeTargetsAreOverconstrainedAndRatesNeverNegative) {
  // A running capture that a refused request must leave alone.
  auto [stream, track] = camera({{"deviceId", "F"}, {"width", 640}, {"height", 480}});
  auto running = plugin->localMediaMethods().videoCapturer();
  // OverconstrainedError carries no message, unlike the DOMException refusals, which name the
  // exception as their message.
  const FlutterError overconstrained{"Error OverconstrainedError", std::nullopt, nullptr};
  // The extremes are INT32_MAX as a number, INT32_MIN as both a string and a number, and INT32_MAX
  // as a string "ideal". Each is applied to both width and height on both cameras, and every one
  // of them must be refused.
  for (const Value& extreme : {Value(2147483647), Value("-2147483648"), Value(INT32_MIN),
                               Value(ValueMap{{"ideal", "2147483647"}})}) {
    for (const char* device : {"F", "B"}) {
      EXPECT_EQ(getUserMedia({{"video", ValueMap{{"deviceId", device},
                                                 {"width", extreme},
                                                 {"height", extreme}}}})
                    .error,
                overconstrained)
          << extreme.debugString();
    }
  }
  // The same capturer object is still present and still running, and only the one earlier track
  // exists. So a refusal creates no track and stops no capture.
  EXPECT_EQ(plugin->localMediaMethods().videoCapturer(), running);
  EXPECT_TRUE(webrtc::testing::cameraCaptureState(*running).running);
  EXPECT_EQ(plugin->localMedia().tracks().size(), 1u);

  // Negative rates, given directly or through "mandatory", capture at no negative rate.
  for (ValueMap video : {ValueMap{{"deviceId", "B"}, {"frameRate", -30}},
                         ValueMap{{"deviceId", "B"}, {"frameRate", "-2147483648"}},
                         ValueMap{{"deviceId", "B"}, {"mandatory", ValueMap{{"minFrameRate", -5}}}}}) {
    auto settings = settingsOf("videoTracks", {{"video", video}});
    // The settings report 0. Both the capturer's fps and the back camera's configured minimum
    // frame duration are also read back, to confirm that no negative value reached the device.
    EXPECT_EQ(*settings.find("frameRate"), Value(0));
    EXPECT_GE(webrtc::testing::cameraCaptureState(*plugin->localMediaMethods().videoCapturer()).fps,
              0);
    EXPECT_GE(back->activeVideoMinFrameDuration().timescale, 0);
  }
}

TEST_F(UserMediaConstraintsTest, TargetsPast32BitsSaturateRatherThanWrap) {
  // Each would wrap to a width of 640 through its low 32 bits; saturated, it asks for the widest.
  const int64_t wrapping = (int64_t{1} << 32) + 640;
  for (ValueMap video :
       {ValueMap{{"deviceId", "F"}, {"width", wrapping}, {"height", 480}},
        ValueMap{{"deviceId", "F"}, {"width", std::to_string(wrapping)}, {"height", 480}},
        ValueMap{{"deviceId", "F"}, {"width", ValueMap{{"ideal", std::to_string(wrapping)}}}},
        ValueMap{{"deviceId", "F"}, {"mandatory", ValueMap{{"minWidth", wrapping}}}}}) {
    // All four spellings report 1280: a number, a string, a string "ideal" and a mandatory
    // minWidth.
    EXPECT_EQ(*settingsOf("videoTracks", {{"video", video}}).find("width"), Value(1280))
        << Value(video).debugString();
  }
}

TEST_F(UserMediaConstraintsTest, CamerasBeyondBuiltInOnesNeedMacOS14) {
  // Adds an external camera with no position and a single 320 x 240 format at 30 fps.
  avfoundation::testing::connectCaptureDevice(AVCaptureDevice::Description{
      "USB", "USB Camera", AVMediaTypeVideo, AVCaptureDeviceTypeExternal,
      AVCaptureDevicePositionUnspecified, {AVCaptureDeviceFormat({320, 240}, 0, {{1, 30}})}, {}});
  // Collects the deviceIds of the "videoinput" sources from getSources, in reply order.
  const auto cameraIds = [&] {
    std::vector<std::string> ids;
    const Value reply = ok("getSources");
    for (const auto& source : *reply.find("sources")->asList()) {
      if (*source.find("kind") == Value("videoinput")) ids.push_back(*source.find("deviceId")->asString());
    }
    return ids;
  };
  // Under the fixture's default OS version, the external camera is listed after the built-in front
  // and back cameras.
  EXPECT_EQ(cameraIds(), (std::vector<std::string>{"F", "B", "USB"}));
  // With the emulated version set to 13.6, the external camera drops out of the source list.
  foundation::testing::setEmulatedOperatingSystemVersion({13, 6, 0});
  EXPECT_EQ(cameraIds(), (std::vector<std::string>{"F", "B"}));
  // An external camera cannot be asked for by id there: the default camera is used.
  EXPECT_EQ(*settingsOf("videoTracks", {{"video", ValueMap{{"deviceId", "USB"}}}}).find("deviceId"),
            Value("F"));
  // From 14.0 onward, the same id selects the external camera itself.
  foundation::testing::setEmulatedOperatingSystemVersion({14, 0, 0});
  EXPECT_EQ(*settingsOf("videoTracks", {{"video", ValueMap{{"deviceId", "USB"}}}}).find("deviceId"),
            Value("USB"));
}

TEST_F(UserMediaConstraintsTest, RefusedConfigurationStillCapturesAndTheRateIsSet) {
  // Asking for 24 fps sets both the minimum and the maximum frame duration to 1/24, which pins the
  // rate.
  auto [stream, track] = camera({{"deviceId", "B"}, {"frameRate", 24}});
  EXPECT_EQ(back->activeVideoMinFrameDuration(), CMTimeMake(1, 24));
  EXPECT_EQ(back->activeVideoMaxFrameDuration(), CMTimeMake(1, 24));

  // Even with frame durations refused, a 15 fps request still leaves the capture running.
  avfoundation::testing::refuseFrameDurations(*back, true);
  camera({{"deviceId", "B"}, {"frameRate", 15}});
  EXPECT_TRUE(
      webrtc::testing::cameraCaptureState(*plugin->localMediaMethods().videoCapturer()).running);
  // A refused configuration lock skips device configuration entirely, yet the capture still runs.
  avfoundation::testing::refuseConfigurationLock(*back, NSError{"AV", 1, "in use"});
  camera({{"deviceId", "B"}});
  EXPECT_TRUE(
      webrtc::testing::cameraCaptureState(*plugin->localMediaMethods().videoCapturer()).running);

  // A start that fails is only logged: the reply has a track already.
  webrtc::testing::failNextCameraStart(NSError{"Camera", 3, "busy"});
  // A failed camera start only gets logged, so getUserMedia still succeeds with one video track.
  auto failed_start = getUserMedia({{"video", true}});
  ASSERT_TRUE(failed_start.isSuccess());
  EXPECT_EQ(failed_start.value.find("videoTracks")->asList()->size(), 1u);
  // Each new camera track stops the previous capture; the earlier tracks stay registered.
  EXPECT_EQ(plugin->localMedia().captureCount(), 4u);
  // The first track is still registered even though later tracks stopped its capture.
  EXPECT_TRUE(plugin->localMedia().tracks().contains(track));
}

TEST_F(UserMediaConstraintsTest, RefusingTheMicrophoneNeverAsksForTheCamera) {
  avfoundation::testing::setCaptureAccess(AVMediaTypeAudio,
                                          avfoundation::testing::CaptureAccess::refused);
  // The audio refusal ends the call before video is considered. The access log shows only the
  // audio request, and no camera capturer is alive.
  EXPECT_EQ(getUserMedia({{"audio", true}, {"video", true}}).error,
            (FlutterError{"Error DOMException", "NotAllowedError", nullptr}));
  EXPECT_EQ(avfoundation::testing::accessRequests(), std::vector<AVMediaType>{AVMediaTypeAudio});
  EXPECT_TRUE(webrtc::testing::liveCameraCapturers().empty());
}

TEST_F(UserMediaConstraintsTest, EveryRefusedCameraControlAnswersItsOwnCode) {
  auto [stream, track] = camera();
  // Each control method is paired with the argument name it expects.
  const std::vector<std::pair<std::string, std::string>> refused{
      {"mediaStreamTrackSetFocusMode", "focusMode"},
      {"mediaStreamTrackSetFocusPoint", "focusPoint"},
      {"mediaStreamTrackSetExposureMode", "exposureMode"},
      {"mediaStreamTrackSetExposurePoint", "exposurePoint"}};
  for (const auto& [method, argument] : refused) {
    // With its argument present on a valid camera track, each method answers "<method>Failed" with
    // "Not supported on macOS".
    EXPECT_EQ(call(method, {{"trackId", track}, {argument, ValueMap{{"x", 0.5}}}}).error,
              (FlutterError{method + "Failed", "Not supported on macOS", nullptr}));
    // On the same valid track but with the argument missing, the method instead answers the code
    // "Track is class of LocalVideoTrack".
    EXPECT_EQ(call(method, {{"trackId", track}}).error, code("Track is class of LocalVideoTrack"));
    // An unknown numeric trackId answers "Track is nil" even when the argument is given.
    EXPECT_EQ(call(method, {{"trackId", 17}, {argument, 1}}).error, code("Track is nil"));
  }
  // Zoom gives the unsupported refusal without any zoom argument.
  EXPECT_EQ(call("mediaStreamTrackSetZoom", {{"trackId", track}}).error,
            (FlutterError{"mediaStreamTrackSetZoomFailed", "Not supported on macOS", nullptr}));
  for (const char* method : {"mediaStreamTrackHasTorch", "mediaStreamTrackSetTorch",
                             "mediaStreamTrackSwitchCamera", "mediaStreamTrackSetZoom"}) {
    // With no trackId at all, each of these four methods answers "Track is nil".
    EXPECT_EQ(call(method, {}).error, code("Track is nil")) << method;
  }

  // A camera track listed again after its stream (and so its capture) is gone: no torch, and
  // nothing to switch.
  const std::string holder = *ok("createLocalMediaStream").find("streamId")->asString();
  ok("mediaStreamAddTrack", {{"streamId", holder}, {"trackId", track}});
  ok("streamDispose", {{"streamId", stream}});
  // Disposing the original stream releases the capturer, so the methods below see a track with no
  // capture device.
  EXPECT_EQ(plugin->localMediaMethods().videoCapturer(), nullptr);
  // Listing the holder stream still succeeds while its track has no capture.
  ok("mediaStreamGetTracks", {{"streamId", holder}});
  const std::string& kept = track;
  // HasTorch answers false rather than an error, while SetTorch fails with "device is nil".
  EXPECT_EQ(ok("mediaStreamTrackHasTorch", {{"trackId", kept}}), Value(false));
  EXPECT_EQ(call("mediaStreamTrackSetTorch", {{"trackId", kept}, {"torch", true}}).error,
            (FlutterError{"mediaStreamTrackSetTorchFailed", "device is nil", nullptr}));
  // Only the code of the switch failure is compared here.
  EXPECT_EQ(call("mediaStreamTrackSwitchCamera", {{"trackId", kept}}).error.code,
            "Error while switching camera");
}

TEST_F(UserMediaConstraintsTest, ASingleCameraOfNoPositionStillFlipsTheSwitch) {
  // Leaves a single camera, "U", with no position and one 640 x 480 format.
  avfoundation::testing::resetCaptureDevices();
  auto only = avfoundation::testing::connectCaptureDevice(avfoundation::testing::cameraDescription(
      "U", AVCaptureDevicePositionUnspecified, {{640, 480}}));
  auto [stream, track] = camera({{"width", 640}, {"height", 480}, {"frameRate", 20}});
  // Even with only one camera, the answer alternates: true, then false.
  EXPECT_EQ(ok("mediaStreamTrackSwitchCamera", {{"trackId", track}}), Value(true));
  EXPECT_EQ(ok("mediaStreamTrackSwitchCamera", {{"trackId", track}}), Value(false));
  // After two switches, capture is back on the same device at the requested 20 fps.
  auto state = webrtc::testing::cameraCaptureState(*plugin->localMediaMethods().videoCapturer());
  EXPECT_EQ(state.device, only);
  EXPECT_EQ(state.fps, 20);
  // The failed restart keeps the flip.
  webrtc::testing::failNextCameraStart(NSError{"Camera", 3, "busy"});
  // This switch fails because the restart fails. The flag was false after the second switch, the
  // failed call still flips it to true, and the next switch therefore answers false.
  EXPECT_EQ(call("mediaStreamTrackSwitchCamera", {{"trackId", track}}).error.message,
            std::optional<std::string>("Error while switching camera"));
  EXPECT_EQ(ok("mediaStreamTrackSwitchCamera", {{"trackId", track}}), Value(false));
}

}  // namespace
}  // namespace webrtc_host::testing
