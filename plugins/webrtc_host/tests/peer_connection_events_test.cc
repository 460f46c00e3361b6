// Peer-connection notifications: the events on each connection's channel and the remote streams,
// tracks and data channels they record.
#include "platform/webrtc/testing/peer_connection_controls.h"
#include "plugins/webrtc_host/tests/webrtc_host_test.h"

namespace webrtc_host::testing {
namespace {

// A fixture that starts the plug-in and creates one peer connection. It keeps that connection's
// id, the underlying connection used to drive notifications, and the factory used to build remote
// streams and tracks.
class PeerConnectionEventsTest : public WebRTCHostTest {
 protected:
  PeerConnectionEventsTest() {
    initialize();
    id = createPeerConnection();
    connection = framework(id);
    factory = plugin->peerConnectionFactory();
  }

  void listen() { ASSERT_TRUE(dart.listen(events(id)).isSuccess()); }
  // Waits for the named event on the connection's channel and returns the latest one. If none
  // arrived, it returns an empty value, and the failure message names the event.
  Value last(const std::string& name) {
    EXPECT_TRUE(waitForEvent(events(id), name)) << name;
    auto found = eventsNamed(events(id), name);
    return found.empty() ? Value() : found.back();
  }
  // Builds a stream "S1" with audio track "A1" and video track "V1", both without a source, to
  // stand in for what a remote peer sends.
  std::shared_ptr<RTCMediaStream> remoteStream() {
    auto stream = factory->mediaStreamWithStreamId("S1");
    stream->addAudioTrack(factory->audioTrackWithSource(nullptr, "A1"));
    stream->addVideoTrack(factory->videoTrackWithSource(nullptr, "V1"));
    return stream;
  }
  // Probes whether the plug-in knows a track id by trying to add it to the connection. Only a
  // known track succeeds.
  bool trackKnown(const std::string& trackId) {
    return call("addTrack", {{"peerConnectionId", id}, {"trackId", trackId}}).isSuccess();
  }

  std::string id;
  std::shared_ptr<RTCPeerConnection> connection;
  std::shared_ptr<RTCPeerConnectionFactory> factory;
};

TEST_F(PeerConnectionEventsTest, StateChangesAndCandidates) {
  listen();
  webrtc::testing::changeSignalingState(*connection, RTCSignalingStateHaveLocalOffer);
  // The expectations below pin how raw values are reported: ICE connection state 7 reads as
  // "count", and connection state 9 gives a null state.
  webrtc::testing::changeIceConnectionState(*connection, 7);
  webrtc::testing::changeIceGatheringState(*connection, RTCIceGatheringStateGathering);
  webrtc::testing::changeConnectionState(*connection, 9);
  webrtc::testing::generateIceCandidate(*connection, RTCIceCandidate("candidate:x", 2, "1"));
  webrtc::testing::requestNegotiation(*connection);
  EXPECT_EQ(last("signalingState"),
            Value(ValueMap{{"event", "signalingState"}, {"state", "have-local-offer"}}));
  EXPECT_EQ(*last("iceConnectionState").find("state"), Value("count"));
  EXPECT_EQ(*last("iceGatheringState").find("state"), Value("gathering"));
  EXPECT_TRUE(last("peerConnectionState").find("state")->isNull());
  // The m-line index is sent as a 32-bit integer, and the comparison below checks that type as
  // well.
  EXPECT_EQ(last("onCandidate"),
            Value(ValueMap{{"event", "onCandidate"},
                           {"candidate", ValueMap{{"candidate", "candidate:x"},
                                                  {"sdpMLineIndex", int32_t{2}},
                                                  {"sdpMid", "1"}}}}));
  EXPECT_EQ(last("onRenegotiationNeeded"), Value(ValueMap{{"event", "onRenegotiationNeeded"}}));
  webrtc::testing::changeSelectedCandidatePair(*connection, RTCIceCandidate("l", 0, "0"),
                                               RTCIceCandidate("r", 0, "0"), 25, "better");
  auto pair = last("onSelectedCandidatePairChanged");
  EXPECT_EQ(*pair.find("reason"), Value("better"));
  EXPECT_EQ(*pair.find("lastDataReceivedMs"), Value(int32_t{25}));
  EXPECT_EQ(*pair.find("remote")->find("candidate"), Value("r"));
}

TEST_F(PeerConnectionEventsTest, RemoteStreamsAreRecordedWithOrWithoutListener) {
  auto stream = remoteStream();
  webrtc::testing::addRemoteStream(*connection, stream);
  // Waits for the signaling thread so that the notification has been handled before the plug-in's
  // records are checked.
  webrtc::testing::waitForSignalingThread(*connection);
  EXPECT_TRUE(trackKnown("V1"));
  // An empty owner tag still finds the remote stream.
  EXPECT_EQ(plugin->streamForId("S1", ""), stream);

  listen();
  // The same stream is added again now that someone listens, so that the event itself can be
  // checked.
  webrtc::testing::addRemoteStream(*connection, stream);
  auto added = last("onAddStream");
  const Value expected_audio =
      ValueMap{{"id", "A1"},      {"kind", "audio"}, {"label", "A1"},
               {"enabled", true}, {"remote", true},  {"readyState", "live"}};
  EXPECT_EQ(*added.find("audioTracks"), Value(ValueList{expected_audio}));
  EXPECT_EQ(added.find("videoTracks")->asList()->size(), 1u);

  webrtc::testing::removeRemoteStream(*connection, stream);
  EXPECT_EQ(last("onRemoveStream"),
            Value(ValueMap{{"event", "onRemoveStream"}, {"streamId", "S1"}}));
  // The tracks go, the stream stays findable until the connection closes.
  EXPECT_EQ(plugin->streamForId("S1", id), stream);
  EXPECT_EQ(plugin->trackForId("A1", std::nullopt), nullptr);
  ok("peerConnectionClose", {{"peerConnectionId", id}});
  // Closing the connection removes the stream it had kept.
  EXPECT_EQ(plugin->streamForId("S1", ""), nullptr);
}

TEST_F(PeerConnectionEventsTest, TracksOfRemoteStreams) {
  listen();
  auto stream = factory->mediaStreamWithStreamId("S2");
  auto track = factory->audioTrackWithSource(nullptr, "A2");
  // Adding a track to a remote stream both reports the track and records its stream.
  webrtc::testing::addTrackToRemoteStream(*connection, stream, track);
  auto added = last("onAddTrack");
  EXPECT_EQ(*added.find("trackId"), Value("A2"));
  EXPECT_EQ(*added.find("track")->find("label"), Value("A2"));
  EXPECT_EQ(plugin->streamForId("S2", ""), stream);
  webrtc::testing::removeTrackFromRemoteStream(*connection, stream, track);
  EXPECT_EQ(*last("onRemoveTrack").find("streamId"), Value("S2"));
  EXPECT_EQ(plugin->trackForId("A2", id), nullptr);
}

// What a connection tells before anyone listens is recorded and waits for the listener.
TEST_F(PeerConnectionEventsTest, OnTrackRecordsAndWaitsForTheListener) {
  webrtc::testing::changeSignalingState(*connection, RTCSignalingStateHaveRemoteOffer);
  webrtc::testing::addRemoteReceiver(*connection, "video", "RV", {"RS"});
  webrtc::testing::waitForSignalingThread(*connection);
  EXPECT_NE(plugin->streamForId("RS", id), nullptr);
  EXPECT_NE(plugin->peerConnections().remoteTrack("RV"), nullptr);
  dart.drain();
  // Nothing is delivered before the listen, although the stream and track were already recorded.
  EXPECT_TRUE(dart.events(events(id)).empty());

  listen();
  webrtc::testing::addRemoteReceiver(*connection, "audio", "RA", {"RS"});
  ASSERT_TRUE(waitForEvent(events(id), "onTrack", 2));
  std::vector<std::string> names;
  for (const auto& each : dart.events(events(id))) {
    names.push_back(*each.value().find("event")->asString());
  }
  // Held events arrive on listen in the order they were raised, before the later onTrack.
  EXPECT_EQ(names, (std::vector<std::string>{"signalingState", "onTrack", "onTrack"}));
  EXPECT_EQ(*eventsNamed(events(id), "onTrack")[0].find("track")->find("id"), Value("RV"));
  auto event = last("onTrack");
  EXPECT_EQ(*event.find("track")->find("id"), Value("RA"));
  EXPECT_EQ(*event.find("track")->find("readyState"), Value("live"));
  const auto& streams = *event.find("streams")->asList();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(*streams[0].find("ownerTag"), Value(id));
  // The stream sent with the audio track already holds the earlier video track "RV", because both
  // receivers share the stream "RS".
  EXPECT_EQ(streams[0].find("videoTracks")->asList()->size(), 1u);
  EXPECT_NE(event.find("transceiver"), nullptr);
  EXPECT_EQ(*event.find("receiver")->find("track")->find("id"), Value("RA"));
  // The video and audio tracks of the shared stream are paired by id.
  EXPECT_EQ(plugin->peerConnections().audioTrackIdForVideoTrackId("RV"), "RA");
}

TEST_F(PeerConnectionEventsTest, PlanBHasNoTransceiverInOnTrack) {
  const std::string plan_b = createPeerConnection({{"sdpSemantics", "plan-b"}});
  ASSERT_TRUE(dart.listen(events(plan_b)).isSuccess());
  // The receiver belongs to no stream.
  webrtc::testing::addRemoteReceiver(*framework(plan_b), "audio", "PA", {});
  ASSERT_TRUE(waitForEvent(events(plan_b), "onTrack"));
  EXPECT_EQ(eventsNamed(events(plan_b), "onTrack")[0].find("transceiver"), nullptr);
}

TEST_F(PeerConnectionEventsTest, RemoteDataChannelsOpenTheirOwnEventChannel) {
  listen();
  // A channel with id -1 raises no event: only the "chat" channel with id 3 is reported.
  webrtc::testing::openRemoteDataChannel(*connection, "ignored", -1);
  auto channel = webrtc::testing::openRemoteDataChannel(*connection, "chat", 3);
  auto opened = last("didOpenDataChannel");
  EXPECT_EQ(eventsNamed(events(id), "didOpenDataChannel").size(), 1u);
  EXPECT_EQ(*opened.find("id"), Value(int32_t{3}));
  EXPECT_EQ(*opened.find("label"), Value("chat"));
  const std::string flutter_id = *opened.find("flutterId")->asString();

  // Events before the listen are kept and come first, in order.
  webrtc::testing::changeBufferedAmount(*channel, 64);
  webrtc::testing::waitForSignalingThread(*connection);
  // Each data channel has its own event channel, named from the connection id and the channel's
  // flutterId.
  const std::string channel_events = "WebRTCHost/dataChannelEvent" + id + flutter_id;
  ASSERT_TRUE(dart.listen(channel_events).isSuccess());
  ASSERT_TRUE(dart.waitForEvents(channel_events, 2));
  const auto& received = dart.events(channel_events);
  EXPECT_EQ(
      received[0].value(),
      Value(ValueMap{{"event", "dataChannelStateChanged"}, {"id", int32_t{3}}, {"state", "open"}}));
  // Worked values: the first change, to 64, reports changedAmount 0. The later drop from 8 to 0
  // reports 8.
  EXPECT_EQ(*received[1].value().find("bufferedAmount"), Value(int64_t{64}));
  EXPECT_EQ(*received[1].value().find("changedAmount"), Value(int64_t{0}));

  // After a cancel the events queue again until the next listen.
  ASSERT_TRUE(dart.cancel(channel_events).isSuccess());
  webrtc::testing::changeBufferedAmount(*channel, 8);
  webrtc::testing::changeBufferedAmount(*channel, 0);
  webrtc::testing::waitForSignalingThread(*connection);
  dart.drain();
  // After the cancel, only the two earlier events have been delivered. The two new changes are
  // held until the next listen, which brings the total to four.
  EXPECT_EQ(dart.events(channel_events).size(), 2u);
  ASSERT_TRUE(dart.listen(channel_events).isSuccess());
  ASSERT_TRUE(dart.waitForEvents(channel_events, 4));
  EXPECT_EQ(*dart.events(channel_events)[3].value().find("changedAmount"), Value(int64_t{8}));
}

TEST_F(PeerConnectionEventsTest, DetachSilencesEverySink) {
  listen();
  ASSERT_TRUE(dart.listen(kEventChannel).isSuccess());
  // After detaching, requests for renegotiation reach no channel, and the plug-in's event sink is
  // cleared.
  plugin->detachFromEngineForRegistrar(dart.registrar("WebRTCHostPlugin"));
  webrtc::testing::requestNegotiation(*connection);
  webrtc::testing::waitForSignalingThread(*connection);
  dart.drain();
  EXPECT_TRUE(eventsNamed(events(id), "onRenegotiationNeeded").empty());
  EXPECT_EQ(plugin->eventSink(), nullptr);
}

}  // namespace
}  // namespace webrtc_host::testing
