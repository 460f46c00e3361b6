// The framework model on its own: SDP text, H.264 profile-level ids, negotiation rules and the
// in-memory network between two peer connections.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/dispatch/dispatch.h"
#include "platform/webrtc/rtc_default_video_decoder_factory.h"
#include "platform/webrtc/rtc_default_video_encoder_factory.h"
#include "platform/webrtc/rtc_h264_profile_level_id.h"
#include "platform/webrtc/rtc_peer_connection.h"
#include "platform/webrtc/rtc_peer_connection_factory.h"
#include "platform/webrtc/sdp_text.h"
#include "platform/webrtc/testing/bounded_wait.h"
#include "platform/webrtc/testing/peer_connection_controls.h"
#include "platform/webrtc/tests/webrtc_test_support.h"

namespace {

using webrtc_model::parseSdp;
using webrtc_model::writeSdp;

// Writes a session with one video section and one data section, then parses the text back, so each
// field checked below shows that the writer and the reader agree. The loop further down gives the
// parser texts it must refuse.
TEST(SdpTextTest, WritesWhatItReadsAndRefusesMalformedText) {
  webrtc_model::SdpSession session;
  session.session_id = 42;
  session.version = 3;
  session.ice_ufrag = "ufrg";
  session.ice_pwd = "password";
  webrtc_model::SdpMediaSection video;
  video.kind = "video";
  video.mid = "0";
  video.direction = RTCRtpTransceiverDirectionSendOnly;
  video.stream_ids = {"s1"};
  video.track_id = "t1";
  // The codec order is kept through the round trip: the check on codecs[1] finds the format
  // parameter only on the H264 entry, which is the second of the two.
  video.codecs = {{96, "VP8", 90000, std::nullopt, {}},
                  {97, "H264", 90000, std::nullopt, {{"profile-level-id", "42e01f"}}}};
  // The second section has the "application" kind, and the dataSection() check at the end expects
  // to find it.
  session.media = {video,
                   {"application", "1", RTCRtpTransceiverDirectionSendRecv, {}, "", {}, false}};
  std::string error;
  // error is filled only when parsing fails, so it is streamed into the assertion message to show
  // why.
  auto parsed = parseSdp(writeSdp(session), &error);
  ASSERT_TRUE(parsed.has_value()) << error;
  EXPECT_EQ(parsed->ice_ufrag, "ufrg");
  ASSERT_EQ(parsed->media.size(), 2u);
  EXPECT_EQ(parsed->media[0].direction, RTCRtpTransceiverDirectionSendOnly);
  EXPECT_EQ(parsed->media[0].stream_ids, std::vector<std::string>{"s1"});
  EXPECT_EQ(parsed->media[0].codecs[1].parameters.at("profile-level-id"), "42e01f");
  // dataSection() hands back a pointer into the parsed media, and a non-null result shows the
  // application section survived as a data section.
  EXPECT_NE(parsed->dataSection(), nullptr);

  // Each text here must be refused. The loop streams the text into the failure message, so a
  // failing case names itself.
  for (const char* bad : {"", "v=1\r\n", "v=0\r\nm=audio x UDP 0\r\n",
                          "v=0\r\na=ice-ufrag:u\r\nm=audio 9 UDP 96\r\na=mid:0\r\n",
                          "v=0\r\nm=audio 9 UDP 0\r\n", "v=0\r\nm=text 9 UDP 0\r\n"}) {
    EXPECT_FALSE(parseSdp(bad, &error)) << bad;
  }
  // This line is refused, while the line below, with an a= prefix and a numeric priority, parses
  // along with its trailing generation and ufrag fields.
  EXPECT_FALSE(webrtc_model::parseCandidate("candidate:1 1 udp x 127.0.0.1 1 typ host"));
  auto candidate = webrtc_model::parseCandidate(
      "a=candidate:1 1 udp 7 127.0.0.1 5000 typ host generation 0 ufrag abc");
  ASSERT_TRUE(candidate.has_value());
  EXPECT_EQ(candidate->port, 5000u);
  EXPECT_EQ(candidate->ufrag, "abc");
}

TEST(H264ProfileLevelIdTest, ParsesAndSpellsProfilesAndLevels) {
  auto baseline = RTCH264ProfileLevelId::initWithHexString("42e01f");
  ASSERT_TRUE(baseline.has_value());
  EXPECT_EQ(baseline->profile(), RTCH264ProfileConstrainedBaseline);
  EXPECT_EQ(baseline->level(), RTCH264Level3_1);
  EXPECT_EQ(RTCH264ProfileLevelId::initWithHexString("640C34")->profile(),
            RTCH264ProfileConstrainedHigh);
  EXPECT_EQ(RTCH264ProfileLevelId::initWithHexString("4d0015")->level(), RTCH264Level2_1);
  EXPECT_EQ(RTCH264ProfileLevelId::initWithHexString("42f00b")->level(), RTCH264Level1_b);
  // These must be refused: empty, too short, a non-hex digit, and two six-digit strings whose
  // profile or level bytes the parser does not accept.
  for (const char* bad : {"", "42e0", "42e01g", "00001f", "42e0ff"}) {
    EXPECT_FALSE(RTCH264ProfileLevelId::initWithHexString(bad)) << bad;
  }
  EXPECT_EQ(RTCH264ProfileLevelId(RTCH264ProfileHigh, RTCH264Level5_1).hexString(), "640033");
  EXPECT_EQ(RTCH264ProfileLevelId(RTCH264ProfileBaseline, RTCH264Level1_b).hexString(), "42100b");
  // High profile has no spelling for level 1b, so hexString() gives an empty string rather than an
  // id.
  EXPECT_EQ(RTCH264ProfileLevelId(RTCH264ProfileHigh, RTCH264Level1_b).hexString(), "");
}

class PeerConnectionModelTest : public ::testing::Test {
 protected:
  // Default configuration and constraints and no delegate, so these connections report to no one.
  std::shared_ptr<RTCPeerConnection> make() {
    return factory->peerConnectionWithConfiguration(RTCConfiguration(), RTCMediaConstraints(), {});
  }
  // Runs an operation and waits for its completion's error.
  std::optional<NSError> wait(const std::function<void(RTCPeerConnection::ErrorHandler)>& run) {
    return webrtc::testing::completionError(run);
  }
  // Blocks until the offer completion runs. The handler may capture by reference because
  // waitOrAbort returns only after it has signalled. The caller expects success: the result is
  // dereferenced without a check.
  RTCSessionDescription offer(RTCPeerConnection& connection) {
    auto done = dispatch_semaphore_create(0);
    std::optional<RTCSessionDescription> result;
    connection.offerForConstraints(
        RTCMediaConstraints(),
        [&](std::optional<RTCSessionDescription> sdp, std::optional<NSError>) {
          result = sdp;
          dispatch_semaphore_signal(done);
        });
    webrtc::testing::waitOrAbort(done, "a framework completion");
    return *result;
  }

  // gtest builds a new fixture for each test, so each test gets its own factory and shares no
  // connections with the others.
  std::shared_ptr<RTCPeerConnectionFactory> factory =
      RTCPeerConnectionFactory::initWithAudioDeviceModuleType(
          1, false, std::make_shared<RTCDefaultVideoEncoderFactory>(),
          std::make_shared<RTCDefaultVideoDecoderFactory>(), nullptr);
};

TEST_F(PeerConnectionModelTest, SignalingRulesAndRollback) {
  auto connection = make();
  connection->addTransceiverOfType(RTCRtpMediaTypeVideo);
  auto description = offer(*connection);
  // This reuses the offer's own text, so the answer is refused only for its type: an answer cannot
  // be applied while the connection is still stable.
  auto answer_now = RTCSessionDescription(RTCSdpTypeAnswer, description.sdp());
  EXPECT_EQ(wait([&](auto done) {
              connection->setRemoteDescription(answer_now, done);
            })->localizedDescription,
            "Called in wrong state: stable");
  // Applying the offer locally gives the transceiver mid "0". The rollback below takes that mid
  // back and clears the local description, leaving the connection stable.
  EXPECT_FALSE(wait([&](auto done) { connection->setLocalDescription(description, done); }));
  EXPECT_EQ(connection->transceivers()[0]->mid(), "0");
  EXPECT_FALSE(wait([&](auto done) {
    connection->setLocalDescription(RTCSessionDescription(RTCSdpTypeRollback, ""), done);
  }));
  EXPECT_EQ(connection->signalingState(), RTCSignalingStateStable);
  EXPECT_EQ(connection->transceivers()[0]->mid(), "");
  EXPECT_FALSE(connection->localDescription().has_value());
  // Once closed, setting a description fails with its own message, and addTransceiverOfType
  // returns null instead of a transceiver.
  connection->close();
  EXPECT_EQ(wait([&](auto done) {
              connection->setLocalDescription(description, done);
            })->localizedDescription,
            "The peer connection is closed");
  EXPECT_EQ(connection->addTransceiverOfType(RTCRtpMediaTypeAudio), nullptr);
}

// Both ends declare the same channel id with isNegotiated set, so the two channels pair by id 5
// and open when the connection does, with no announcement from either side.
TEST_F(PeerConnectionModelTest, NegotiatedChannelsPairByIdAndCarryMessages) {
  auto left = make();
  auto right = make();
  RTCDataChannelConfiguration negotiated;
  negotiated.isNegotiated = true;
  negotiated.channelId = 5;
  auto left_channel = left->dataChannelForLabel("pair", negotiated);
  auto right_channel = right->dataChannelForLabel("pair", negotiated);
  ASSERT_TRUE(webrtc::testing::connectPeerConnections(left, right));
  // Queued work runs on the signaling thread. Draining it before reading readyState makes the
  // state read here reflect the connection that was just made.
  webrtc::testing::waitForSignalingThread(*left);
  EXPECT_EQ(left_channel->readyState(), RTCDataChannelStateOpen);
  EXPECT_EQ(right_channel->readyState(), RTCDataChannelStateOpen);

  // The delegate adds up received payload sizes. The counter is atomic because the callback writes
  // it and the test thread reads it after the wait.
  struct Receiver : RTCDataChannelDelegate {
    void dataChannelDidChangeState(RTCDataChannel&) override {}
    void dataChannelDidReceiveMessageWithBuffer(RTCDataChannel&,
                                                const RTCDataBuffer& buffer) override {
      bytes += buffer.data().size();
    }
    void dataChannelDidChangeBufferedAmount(RTCDataChannel&, uint64_t) override {}
    std::atomic<size_t> bytes{0};
  };
  auto receiver = std::make_shared<Receiver>();
  right_channel->setDelegate(receiver);
  // Three bytes go out flagged as binary, and the receiver should count exactly 3 once the right
  // side's queue is drained.
  EXPECT_TRUE(left_channel->sendData(RTCDataBuffer({1, 2, 3}, true)));
  webrtc::testing::waitForSignalingThread(*right);
  EXPECT_EQ(receiver->bytes, 3u);
  // Closing one end closes its peer after the signaling queue drains. Sending on the closed
  // channel then returns false.
  left_channel->close();
  webrtc::testing::waitForSignalingThread(*right);
  EXPECT_EQ(right_channel->readyState(), RTCDataChannelStateClosed);
  EXPECT_FALSE(left_channel->sendData(RTCDataBuffer({1}, true)));
}

// Only the left side is limited to relay candidates. Offer and answer still complete on both
// sides, but the connection never reaches Connected, and the left side's gathering still ends as
// Complete.
TEST_F(PeerConnectionModelTest, RelayOnlyConnectionsNeverConnect) {
  RTCConfiguration relay;
  relay.iceTransportPolicy = RTCIceTransportPolicyRelay;
  auto left = factory->peerConnectionWithConfiguration(relay, RTCMediaConstraints(), {});
  auto right = make();
  left->addTransceiverOfType(RTCRtpMediaTypeAudio);
  // The whole exchange completes; only the connection never comes.
  EXPECT_FALSE(webrtc::testing::connectPeerConnections(left, right));
  for (const auto& side : {left, right}) {
    EXPECT_EQ(side->signalingState(), RTCSignalingStateStable);
    EXPECT_TRUE(side->localDescription() && side->remoteDescription());
    EXPECT_NE(side->connectionState(), RTCPeerConnectionStateConnected);
  }
  EXPECT_EQ(left->iceGatheringState(), RTCIceGatheringStateComplete);
}

// Two reads of the parameters before any set share one transaction id. Reading them, for example
// for statistics, does not spoil a change a caller is preparing.
TEST(RtpSenderModelTest, ReadingParametersKeepsTheCallersTransaction) {
  RTCRtpEncodingParameters encoding;
  encoding.rid = "a";
  auto held = std::make_shared<RTCRtpSender>("s", "video", nullptr, std::vector<std::string>{},
                                             std::vector<RTCRtpEncodingParameters>{encoding},
                                             "cname");
  RTCRtpSender& sender = *held;
  auto mine = sender.parameters();
  // Someone else reads (statistics, another caller) before the change is set.
  auto theirs = sender.parameters();
  EXPECT_EQ(mine.transactionId, theirs.transactionId);
  mine.encodings[0].scaleResolutionDownBy = 2.0;
  // The successful set spends the transaction: the second read's copy is refused, and the next
  // read carries a new transaction id.
  EXPECT_TRUE(sender.setParameters(mine));
  // The transaction is spent: a second set from the same read is stale.
  EXPECT_FALSE(sender.setParameters(theirs));
  EXPECT_EQ(sender.parameters().encodings[0].scaleResolutionDownBy, 2.0);
  EXPECT_NE(sender.parameters().transactionId, mine.transactionId);
}

}  // namespace
