// The plug-in's lookups of connections, streams and tracks by id.
#include "platform/webrtc/testing/peer_connection_controls.h"
#include "plugins/webrtc_host/tests/webrtc_host_test.h"

namespace webrtc_host::testing {
namespace {

// Checks how the plug-in resolves connection, sender, transceiver, stream and track ids, and what
// each method answers when a lookup fails. LookupsTest starts an initialized plug-in and exposes
// its factory for building remote streams. kConnectionMethods lists the methods whose first step
// is finding the connection, so one loop can check that they all fail alike. The last test sets up
// local and remote streams and tracks that share ids, to pin down which one each lookup prefers.
class LookupsTest : public WebRTCHostTest {
 protected:
  LookupsTest() { initialize(); }
  std::shared_ptr<RTCPeerConnectionFactory> factory() { return plugin->peerConnectionFactory(); }
};

// Every method whose first step is finding the connection "peerConnectionId" names.
constexpr const char* kConnectionMethods[] = {"setConfiguration",
                                              "getSignalingState",
                                              "getIceGatheringState",
                                              "getIceConnectionState",
                                              "getConnectionState",
                                              "addTrack",
                                              "removeTrack",
                                              "addTransceiver",
                                              "rtpTransceiverSetDirection",
                                              "rtpTransceiverGetDirection",
                                              "rtpTransceiverGetCurrentDirection",
                                              "rtpTransceiverStop",
                                              "rtpSenderSetParameters",
                                              "rtpSenderReplaceTrack",
                                              "rtpSenderSetTrack",
                                              "rtpSenderSetStreams",
                                              "getSenders",
                                              "getReceivers",
                                              "getTransceivers",
                                              "createOffer",
                                              "createAnswer",
                                              "setLocalDescription",
                                              "setRemoteDescription",
                                              "addCandidate",
                                              "getLocalDescription",
                                              "getRemoteDescription",
                                              "getStats",
                                              "sendDtmf",
                                              "createDataChannel",
                                              "frameCryptorFactoryCreateFrameCryptor",
                                              "setCodecPreferences"};

// One real connection exists, so the lookups search a non-empty table. Each method is called with
// an unknown string, an integer and a null id. Every reply must be the connection-not-found error
// under code <method>Failed, except setCodecPreferences, whose code starts with transceiver.
TEST_F(LookupsTest, EveryConnectionMethodAnswersAnUnknownConnectionAlike) {
  createPeerConnection();
  for (const char* method : kConnectionMethods) {
    const std::string code = std::string(method) == "setCodecPreferences"
                                 ? "transceiverSetCodecPreferencesFailed"
                                 : std::string(method) + "Failed";
    for (const Value& id : {Value("missing"), Value(int32_t{7}), Value()}) {
      // A well-formed offer description goes to every method, so those that read it still reach
      // the connection lookup.
      auto reply = call(method, {{"peerConnectionId", id},
                                 {"description", ValueMap{{"type", "offer"}, {"sdp", ""}}}});
      EXPECT_EQ(reply.error, failed(code, "Error: peerConnection not found!"))
          << method << " " << id.debugString();
    }
  }
}

TEST_F(LookupsTest, SenderTransceiverAndDescriptionMethodsAnswerWhatTheyCannotFind) {
  const std::string id = createPeerConnection();
  // Both rtpSenderId and senderId name missing, covering whichever argument each sender method
  // reads.
  for (const char* method : {"rtpSenderSetParameters", "rtpSenderReplaceTrack", "rtpSenderSetTrack",
                             "rtpSenderSetStreams", "removeTrack"}) {
    auto reply = call(
        method, {{"peerConnectionId", id}, {"rtpSenderId", "missing"}, {"senderId", "missing"}});
    EXPECT_EQ(reply.error, failed(std::string(method) + "Failed", "Error: sender not found!"));
  }
  for (const char* method :
       {"rtpTransceiverSetDirection", "rtpTransceiverGetDirection",
        "rtpTransceiverGetCurrentDirection", "rtpTransceiverStop", "setCodecPreferences"}) {
    const std::string code = std::string(method) == "setCodecPreferences"
                                 ? "transceiverSetCodecPreferencesFailed"
                                 : std::string(method) + "Failed";
    auto reply = call(method, {{"peerConnectionId", id}, {"transceiverId", "missing"}});
    EXPECT_EQ(reply.error, failed(code, "Error: transcevier not found!")) << method;
  }
  // An unknown description type fails with its own message, under codes that start with a capital
  // letter for these two methods. Afterwards the connection must have neither description set.
  for (const auto& [method, code] :
       {std::pair{"setLocalDescription", "SetLocalDescriptionFailed"},
        std::pair{"setRemoteDescription", "SetRemoteDescriptionFailed"}}) {
    auto reply = call(method, {{"peerConnectionId", id},
                               {"description", ValueMap{{"type", "bogus"}, {"sdp", ""}}}});
    EXPECT_EQ(reply.error, failed(code, "Error Invalid session description type"));
  }
  EXPECT_FALSE(framework(id)->localDescription() || framework(id)->remoteDescription());
}

TEST_F(LookupsTest, RemoteStreamsComeBeforeLocalOnesAndLocalTracksBeforeRemoteOnes) {
  const std::string first = createPeerConnection();
  const std::string second = createPeerConnection();
  const std::string shared = *ok("createLocalMediaStream").find("streamId")->asString();
  // With only the local stream present, a lookup that names no connection returns it.
  auto local_stream = plugin->localMedia().stream(shared);
  ASSERT_NE(local_stream, nullptr);
  EXPECT_EQ(plugin->streamForId(shared, ""), local_stream);

  auto remote_stream = factory()->mediaStreamWithStreamId(shared);
  webrtc::testing::addRemoteStream(*framework(second), remote_stream);
  webrtc::testing::waitForSignalingThread(*framework(second));
  // A remote stream with the same id on the second connection then wins, whether no connection is
  // named or second is named. Naming first, which lacks it, falls back to the local stream.
  EXPECT_EQ(plugin->streamForId(shared, ""), remote_stream);
  EXPECT_EQ(plugin->streamForId(shared, second), remote_stream);
  // A named connection without that stream falls back to the local one.
  EXPECT_EQ(plugin->streamForId(shared, first), local_stream);

  auto receiver = webrtc::testing::addRemoteReceiver(*framework(first), "audio", "R", {});
  webrtc::testing::waitForSignalingThread(*framework(first));
  // A remote track is found when no connection is named, but naming second, which does not have
  // it, gives null.
  EXPECT_EQ(plugin->trackForId("R", std::nullopt), receiver->track());
  EXPECT_EQ(plugin->trackForId("R", second), nullptr);
  EXPECT_FALSE(plugin->localMedia().hasAudioTrack());
  auto media = ok("getUserMedia", {{"constraints", ValueMap{{"audio", true}}}});
  const std::string local_id = *media.find("audioTracks")->asList()->at(0).find("id")->asString();
  // A remote receiver reuses the local audio track's id. The unscoped track lookup prefers the
  // local track, while remoteTrack still returns the remote one.
  auto same_id = webrtc::testing::addRemoteReceiver(*framework(first), "audio", local_id, {});
  webrtc::testing::waitForSignalingThread(*framework(first));
  EXPECT_EQ(plugin->trackForId(local_id, std::nullopt),
            plugin->localMedia().track(local_id)->track());
  EXPECT_EQ(plugin->peerConnections().remoteTrack(local_id), same_id->track());
  EXPECT_TRUE(plugin->localMedia().hasAudioTrack());
  EXPECT_EQ(plugin->peerConnections().audioTrackIdForVideoTrackId(local_id), std::nullopt);
}

}  // namespace
}  // namespace webrtc_host::testing
