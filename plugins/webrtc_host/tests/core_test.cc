// The dispatcher, "initialize" and its options, logging, capture permission and DTMF.
#include "platform/webrtc/rtc_field_trials.h"
#include "platform/webrtc/testing/peer_connection_controls.h"
#include "plugins/webrtc_host/tests/webrtc_host_test.h"

namespace webrtc_host::testing {
namespace {

// The fixture supplies call, ok, initialize, the fake Dart side and the event helpers used below.
class CoreTest : public WebRTCHostTest {};

TEST_F(CoreTest, UnknownNamesAreNotImplemented) {
  EXPECT_TRUE(call("noSuchMethod").isNotImplemented());
}

// Two method names share each branch, yet each reply's code is built from the name that was
// called.
TEST_F(CoreTest, SharedBranchesAnswerWithTheirOwnCodes) {
  initialize();
  const std::string id = createPeerConnection();
  for (const char* method : {"rtpTransceiverGetDirection", "rtpTransceiverGetCurrentDirection"}) {
    auto reply = call(method, {{"peerConnectionId", id}, {"transceiverId", "missing"}});
    EXPECT_EQ(reply.error, failed(std::string(method) + "Failed", "Error: transcevier not found!"));
  }
  for (const char* method : {"rtpSenderReplaceTrack", "rtpSenderSetTrack"}) {
    auto reply = call(method, {{"peerConnectionId", id}, {"rtpSenderId", "missing"}});
    EXPECT_EQ(reply.error, failed(std::string(method) + "Failed", "Error: sender not found!"));
  }
  // restartIce puts its whole text into the error code and leaves the message empty.
  auto restart = call("restartIce", {{"peerConnectionId", "missing"}});
  ASSERT_TRUE(restart.isError());
  EXPECT_EQ(restart.error.code, "restartIce: peerConnection is nil");
  EXPECT_FALSE(restart.error.message.has_value());
}

// Non-map arguments and a numeric connection id are answered as errors, both before and after
// "initialize".
TEST_F(CoreTest, BadArgumentsAreAnsweredNotCrashedOn) {
  EXPECT_TRUE(dart.invokeMethod(kMethodChannel, "getSignalingState", Value(int32_t{3})).isError());
  EXPECT_TRUE(dart.invokeMethod(kMethodChannel, "createOffer", Value(ValueList{})).isError());
  initialize();
  EXPECT_EQ(call("getSignalingState", {{"peerConnectionId", int32_t{5}}}).error,
            failed("getSignalingStateFailed", "Error: peerConnection not found!"));
}

// "adapterTypeWifi" and "adapterTypeVpn" set their flags, while the number 3 and "bogus" are
// ignored. The reply is an empty string.
TEST_F(CoreTest, InitializeMakesTheFactoryOnceWithItsOptions) {
  EXPECT_EQ(
      ok("initialize",
         {{"options", ValueMap{{"bypassVoiceProcessing", true},
                               {"networkIgnoreMask", ValueList{"adapterTypeWifi", int32_t{3},
                                                               "adapterTypeVpn", "bogus"}}}}}),
      Value(""));
  auto factory = plugin->peerConnectionFactory();
  ASSERT_NE(factory, nullptr);
  auto options = webrtc::testing::factoryOptions(*factory);
  EXPECT_TRUE(options.ignoreWiFiNetworkAdapter);
  EXPECT_TRUE(options.ignoreVPNNetworkAdapter);
  EXPECT_FALSE(options.ignoreEthernetNetworkAdapter);
  EXPECT_TRUE(factory->audioDeviceModule()->isVoiceProcessingBypassed());
  EXPECT_EQ(webrtc::testing::audioDeviceModuleType(*factory), 1);
  EXPECT_EQ(webrtc::testing::audioProcessingModule(*factory),
            AudioManager::sharedInstance()->audioProcessingModule());
  EXPECT_EQ(webrtc::testing::fieldTrials().at(kRTCFieldTrialUseNWPathMonitor), "Enabled");
  EXPECT_EQ(factory->audioDeviceModule()->inputDevice()->name, "Built-in Microphone");

  // A second "initialize" keeps the first factory, and its new mask does not reach it: Ethernet
  // stays unignored even though "adapterTypeAny" was given.
  initialize({{"networkIgnoreMask", ValueList{"adapterTypeAny"}}});
  EXPECT_EQ(plugin->peerConnectionFactory(), factory);
  EXPECT_FALSE(webrtc::testing::factoryOptions(*factory).ignoreEthernetNetworkAdapter);
}

// Without options, the factory options equal a default-constructed set and voice processing is not
// bypassed.
TEST_F(CoreTest, InitializeWithoutOptionsAndWithAnyAdapter) {
  EXPECT_EQ(ok("initialize"), Value(""));
  auto factory = plugin->peerConnectionFactory();
  EXPECT_FALSE(factory->audioDeviceModule()->isVoiceProcessingBypassed());
  EXPECT_EQ(webrtc::testing::factoryOptions(*factory), RTCPeerConnectionFactoryOptions());
}

// "adapterTypeAny" sets all five ignore flags regardless of what else is listed.
TEST_F(CoreTest, AnyAdapterIgnoresAllFive) {
  initialize({{"networkIgnoreMask", ValueList{"adapterTypeAny", "adapterTypeWifi"}}});
  auto options = webrtc::testing::factoryOptions(*plugin->peerConnectionFactory());
  EXPECT_TRUE(options.ignoreEthernetNetworkAdapter && options.ignoreWiFiNetworkAdapter &&
              options.ignoreCellularNetworkAdapter && options.ignoreVPNNetworkAdapter &&
              options.ignoreLoopbackNetworkAdapter);
}

// Before anyone listens, a line is logged as skipped instead of being sent. After listening, an
// info line falls below the "warning" severity and is filtered out.
TEST_F(CoreTest, LogLinesBecomeEventsAtTheChosenSeverity) {
  foundation::testing::setLogCapture(true);
  initialize({{"logSeverity", "warning"}});
  webrtc::testing::emitLogLine(RTCLoggingSeverityError, "before anybody listens");
  dart.drain();
  auto lines = foundation::testing::takeLogLines();
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "postEvent: sink is nil, skipping event dispatch"),
      lines.end());

  ASSERT_TRUE(dart.listen(kEventChannel).isSuccess());
  webrtc::testing::emitLogLine(RTCLoggingSeverityInfo, "too quiet");
  webrtc::testing::emitLogLine(RTCLoggingSeverityWarning, "loud enough");
  ASSERT_TRUE(waitForEvent(kEventChannel, "onLogData"));
  EXPECT_EQ(eventsNamed(kEventChannel, "onLogData"),
            (std::vector<Value>{ValueMap{{"event", "onLogData"}, {"data", "loud enough"}}}));

  // The branch answers, and an absent severity means none.
  auto reply = call("setLogSeverity", {{"severity", "verbose"}});
  EXPECT_TRUE(reply.isSuccess());
  EXPECT_TRUE(reply.value.isNull());
  webrtc::testing::emitLogLine(RTCLoggingSeverityVerbose, "chatty");
  ASSERT_TRUE(waitForEvent(kEventChannel, "onLogData", 2));
  ok("setLogSeverity");
  webrtc::testing::emitLogLine(RTCLoggingSeverityError, "silenced");
  dart.drain();
  EXPECT_EQ(eventsNamed(kEventChannel, "onLogData").size(), 2u);
  foundation::testing::setLogCapture(false);
}

TEST_F(CoreTest, EachSeverityNameLetsThroughItsLevelAndLouder) {
  initialize();
  ASSERT_TRUE(dart.listen(kEventChannel).isSuccess());
  auto lines = [&] {
    std::vector<std::string> data;
    for (const auto& event : eventsNamed(kEventChannel, "onLogData")) {
      data.push_back(*event.find("data")->asString());
    }
    return data;
  };
  // Each name lets through its own level and louder ones; the letters give the expected order.
  // "Error", "none", null and a number let nothing through.
  const std::pair<Value, std::string> cases[] = {{Value("verbose"), "VIWE"},
                                                 {Value("info"), "IWE"},
                                                 {Value("warning"), "WE"},
                                                 {Value("error"), "E"},
                                                 {Value("Error"), ""},
                                                 {Value("none"), ""},
                                                 {Value(), ""},
                                                 {Value(int32_t{3}), ""}};
  // seen indexes into the growing list of all received lines, and rounds counts the "end" markers
  // expected so far.
  size_t seen = 0;
  std::ptrdiff_t rounds = 0;
  for (const auto& [name, expected] : cases) {
    ok("setLogSeverity", {{"severity", name}});
    for (const auto& [severity, letter] :
         {std::pair{RTCLoggingSeverityVerbose, "V"}, std::pair{RTCLoggingSeverityInfo, "I"},
          std::pair{RTCLoggingSeverityWarning, "W"}, std::pair{RTCLoggingSeverityError, "E"}}) {
      webrtc::testing::emitLogLine(severity, letter);
    }
    // A line that always passes marks the end of the round: what came before it is all there is.
    ok("setLogSeverity", {{"severity", "error"}});
    webrtc::testing::emitLogLine(RTCLoggingSeverityError, "end");
    ++rounds;
    ASSERT_TRUE(dart.runUntil([&] {
      const auto received = lines();
      return std::count(received.begin(), received.end(), "end") == rounds;
    }));
    const auto received = lines();
    std::string passed;
    // Stopping before the last entry leaves out this round's "end" marker, so passed holds only
    // the round's own letters.
    for (size_t i = seen; i + 1 < received.size(); ++i) passed += received[i];
    EXPECT_EQ(passed, expected) << name.debugString();
    seen = received.size();
  }
}

// The first two calls ask and get the set answers. The third already has access and does not ask,
// so the request count is 2.
TEST_F(CoreTest, CapturePermissionAsksOnlyWithoutAccess) {
  coregraphics::testing::setScreenCaptureRequestAnswer(false);
  EXPECT_EQ(ok("requestCapturePermission"), Value(false));
  coregraphics::testing::setScreenCaptureRequestAnswer(true);
  EXPECT_EQ(ok("requestCapturePermission"), Value(true));
  EXPECT_EQ(ok("requestCapturePermission"), Value(true));
  EXPECT_EQ(coregraphics::testing::screenCaptureRequestCount(), 2);
}

TEST_F(CoreTest, SendDtmfPlaysOnTheLastAudioSenderAndReportsRefusals) {
  initialize();
  const std::string id = createPeerConnection();
  // An unknown connection fails. A connection with no audio sender still answers success, even
  // though nothing plays.
  EXPECT_EQ(call("sendDtmf", {{"peerConnectionId", "missing"}}).error,
            failed("sendDtmfFailed", "Error: peerConnection not found!"));
  // No audio sender: nothing plays, the answer is the same.
  EXPECT_EQ(ok("sendDtmf", {{"peerConnectionId", id}, {"tone", "1"}}),
            Value(ValueMap{{"result", "success"}}));

  auto connection = framework(id);
  auto factory = plugin->peerConnectionFactory();
  // With two audio senders, only the last one receives the tones, and the given duration reaches
  // it.
  auto first = connection->addTrack(factory->audioTrackWithSource(nullptr, "a1"), {});
  auto last = connection->addTrack(factory->audioTrackWithSource(nullptr, "a2"), {});
  EXPECT_EQ(ok("sendDtmf", {{"peerConnectionId", id},
                            {"tone", "12#"},
                            {"duration", int32_t{100}},
                            {"gap", int32_t{70}}}),
            Value(ValueMap{{"result", "success"}}));
  dart.drain();
  EXPECT_TRUE(webrtc::testing::insertedDtmfTones(*first->dtmfSender()).empty());
  EXPECT_EQ(webrtc::testing::insertedDtmfTones(*last->dtmfSender()),
            std::vector<std::string>{"12#"});
  EXPECT_DOUBLE_EQ(last->dtmfSender()->duration(), 100);

  // Tones or times the sender refuses are answered as a failure, and nothing plays.
  const FlutterError refused = failed("sendDtmfFailed", "Error: the tones could not be sent");
  // An invalid tone character and a too-short duration are each refused with the same failure.
  EXPECT_EQ(call("sendDtmf", {{"peerConnectionId", id}, {"tone", "1x"}, {"duration", 100},
                              {"gap", 70}})
                .error,
            refused);
  EXPECT_EQ(call("sendDtmf", {{"peerConnectionId", id}, {"tone", "1"}, {"duration", 10},
                              {"gap", 70}})
                .error,
            refused);
  // Times past 32 bits are as far out of range as they read, never their low bits.
  for (int64_t past : {(int64_t{1} << 32) + 100, -(int64_t{1} << 32) + 100}) {
    EXPECT_EQ(call("sendDtmf", {{"peerConnectionId", id}, {"tone", "1"}, {"duration", past},
                                {"gap", 70}})
                  .error,
              refused)
        << past;
  }
  EXPECT_EQ(call("sendDtmf", {{"peerConnectionId", id}, {"tone", "1"}, {"duration", 100},
                              {"gap", -(int64_t{1} << 32) + 50}})
                .error,
            refused);
  // None of the refused calls inserted tones, so only the first "12#" remains.
  EXPECT_EQ(webrtc::testing::insertedDtmfTones(*last->dtmfSender()),
            std::vector<std::string>{"12#"});
}

}  // namespace
}  // namespace webrtc_host::testing
