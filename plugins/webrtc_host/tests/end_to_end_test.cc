// A whole call between two peer connections of this process, driven through the channel as the
// Dart side drives it: negotiate, trade candidates from the events, connect, see remote tracks.
#include "platform/webrtc/testing/peer_connection_controls.h"
#include "plugins/webrtc_host/tests/webrtc_host_test.h"

namespace webrtc_host::testing {
namespace {

class EndToEndTest : public WebRTCHostTest {
 protected:
  // Both connections get an event listener in the constructor, before any test step runs, so every
  // event either one fires later (candidates, state changes, tracks) is kept in dart's record for
  // its channel and the tests can search it afterwards.
  EndToEndTest() {
    initialize();
    caller = createPeerConnection();
    callee = createPeerConnection();
    EXPECT_TRUE(dart.listen(events(caller)).isSuccess());
    EXPECT_TRUE(dart.listen(events(callee)).isSuccess());
  }

  // Each step's reply feeds the next: the map returned by createOffer goes unchanged into both
  // setLocalDescription on the offerer and setRemoteDescription on the answerer. The answerer has
  // to hold the remote offer before createAnswer, because an answer is built against an offer. The
  // answer then travels back the same way.
  void negotiate(const std::string& offerer, const std::string& answerer) {
    auto offer = ok("createOffer", {{"peerConnectionId", offerer}, {"constraints", ValueMap{}}});
    ok("setLocalDescription", {{"peerConnectionId", offerer}, {"description", offer}});
    ok("setRemoteDescription", {{"peerConnectionId", answerer}, {"description", offer}});
    auto answer = ok("createAnswer", {{"peerConnectionId", answerer}, {"constraints", ValueMap{}}});
    ok("setLocalDescription", {{"peerConnectionId", answerer}, {"description", answer}});
    ok("setRemoteDescription", {{"peerConnectionId", offerer}, {"description", answer}});
  }
  // Hands every candidate one side announced to the other, as a signalling server would.
  void tradeCandidates(const std::string& from, const std::string& to) {
    // Waits for at least one onCandidate and then forwards only the events recorded up to that
    // moment. Candidates that arrive after the snapshot taken on the next line are not passed on
    // by this call.
    ASSERT_TRUE(waitForEvent(events(from), "onCandidate"));
    for (const auto& event : eventsNamed(events(from), "onCandidate")) {
      // The event's "candidate" map is passed through as it stands, so whatever the host put in
      // the event is exactly what addCandidate receives.
      ok("addCandidate", {{"peerConnectionId", to}, {"candidate", *event.find("candidate")}});
    }
  }
  std::string state(const std::string& id) {
    // Asks the host over the channel rather than reading the event record, so it returns the
    // connection's state at the moment of the call.
    return *ok("getConnectionState", {{"peerConnectionId", id}}).find("state")->asString();
  }

  // Ids returned by createPeerConnection. They serve as peerConnectionId in every call and,
  // through events(), name each side's event channel.
  std::string caller;
  std::string callee;
};

TEST_F(EndToEndTest, NegotiatesConnectsAndReportsRemoteTracks) {
  // The stream and track ids are kept so the callee's onTrack, receivers and stats can be matched
  // against what the caller sent.
  auto [stream_id, track_id] = displayMedia();
  ok("addTrack",
     {{"peerConnectionId", caller}, {"trackId", track_id}, {"streamIds", ValueList{stream_id}}});
  // Adding the track makes the caller announce that renegotiation is needed. Waiting for that
  // announcement first means the offer made next carries the video section.
  ASSERT_TRUE(waitForEvent(events(caller), "onRenegotiationNeeded"));

  negotiate(caller, callee);
  // Candidates go both ways: the caller's to the callee, then the callee's to the caller.
  tradeCandidates(caller, callee);
  tradeCandidates(callee, caller);

  // Only the latest peerConnectionState event on each side counts, so an early "connected"
  // followed by another state does not satisfy the wait. The empty checks come first so back() is
  // never called on an empty list.
  ASSERT_TRUE(dart.runUntil([&] {
    return !eventsNamed(events(caller), "peerConnectionState").empty() &&
           *eventsNamed(events(caller), "peerConnectionState").back().find("state") ==
               Value("connected") &&
           !eventsNamed(events(callee), "peerConnectionState").empty() &&
           *eventsNamed(events(callee), "peerConnectionState").back().find("state") ==
               Value("connected");
  }));
  EXPECT_EQ(state(caller), "connected");
  EXPECT_EQ(state(callee), "connected");
  EXPECT_EQ(*eventsNamed(events(caller), "iceConnectionState").back().find("state"),
            Value("connected"));
  // At least one selected-pair event on the callee; the stats read after closing expect exactly
  // one such change.
  EXPECT_FALSE(eventsNamed(events(callee), "onSelectedCandidatePairChanged").empty());

  ASSERT_TRUE(waitForEvent(events(callee), "onTrack"));
  auto on_track = eventsNamed(events(callee), "onTrack")[0];
  EXPECT_EQ(*on_track.find("track")->find("id"), Value(track_id));
  EXPECT_EQ(*on_track.find("track")->find("kind"), Value("video"));
  EXPECT_EQ(*on_track.find("streams")->asList()->at(0).find("streamId"), Value(stream_id));
  // Mid "0" is the first media section. The callee added no track, so its transceiver is recvonly,
  // the counterpart of the caller's sendonly checked below.
  EXPECT_EQ(*on_track.find("transceiver")->find("mid"), Value("0"));
  EXPECT_EQ(*on_track.find("transceiver")->find("direction"), Value("recvonly"));

  auto receivers = ok("getReceivers", {{"peerConnectionId", callee}});
  EXPECT_EQ(*receivers.find("receivers")->asList()->at(0).find("track")->find("id"),
            Value(track_id));
  // The caller's side of the same section reports sendonly as its negotiated current direction.
  auto current = ok("rtpTransceiverGetCurrentDirection",
                    {{"peerConnectionId", caller}, {"transceiverId", "0"}});
  EXPECT_EQ(current, Value(ValueMap{{"result", "sendonly"}}));
  // A received track's statistics are its receiver's.
  auto stats = ok("getStats", {{"peerConnectionId", callee}, {"trackId", track_id}});
  const auto& entries = *stats.find("stats")->asList();
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const Value& entry) {
    return *entry.find("type") == Value("inbound-rtp");
  }));
  // The host's registry finds the received track under the id the caller sent it with.
  EXPECT_NE(plugin->peerConnections().remoteTrack(track_id), nullptr);

  // Closing one side leaves the other disconnected; the pair it selected still counts.
  ok("peerConnectionClose", {{"peerConnectionId", caller}});
  // Polls getConnectionState through the channel until the callee notices that the caller has
  // gone.
  ASSERT_TRUE(dart.runUntil([&] { return state(callee) == "disconnected"; }));
  // With a null trackId the reply holds the connection-wide entries, which is where the transport
  // entry searched for below is found.
  auto after = ok("getStats", {{"peerConnectionId", callee}, {"trackId", nullptr}});
  const auto& reported = *after.find("stats")->asList();
  auto transport = std::find_if(reported.begin(), reported.end(), [](const Value& entry) {
    return *entry.find("type") == Value("transport");
  });
  ASSERT_NE(transport, reported.end());
  // Exactly one selected-pair change, the one made while connecting, is still counted after the
  // peer closed.
  EXPECT_EQ(*transport->find("values")->find("selectedCandidatePairChanges"), Value(int64_t{1}));
}

TEST_F(EndToEndTest, DataChannelsOpenOnTheOtherSide) {
  // The channel is opened on the caller's framework object directly, not through the method
  // channel, so only the callee's side is seen through the plug-in.
  auto channel = framework(caller)->dataChannelForLabel("chat", RTCDataChannelConfiguration());
  negotiate(caller, callee);
  // Only the caller's candidates are traded here, and that is enough for the channel to open.
  tradeCandidates(caller, callee);
  ASSERT_TRUE(waitForEvent(events(callee), "didOpenDataChannel"));
  auto opened = eventsNamed(events(callee), "didOpenDataChannel")[0];
  EXPECT_EQ(*opened.find("label"), Value("chat"));
  EXPECT_EQ(*opened.find("id"), Value(int32_t{1}));
  EXPECT_EQ(channel->readyState(), RTCDataChannelStateOpen);

  // The channel name joins the prefix, the callee id and the flutterId with no separators.
  const std::string channel_events =
      "WebRTCHost/dataChannelEvent" + callee + *opened.find("flutterId")->asString();
  ASSERT_TRUE(dart.listen(channel_events).isSuccess());
  // Three messages follow: text "hi", text whose bytes 0xff 0xfe are not valid UTF-8, and binary
  // {1, 2, 3}. The second arrives with null data.
  ASSERT_TRUE(channel->sendData(RTCDataBuffer({'h', 'i'}, false)));
  ASSERT_TRUE(channel->sendData(RTCDataBuffer({0xff, 0xfe}, false)));
  ASSERT_TRUE(channel->sendData(RTCDataBuffer({1, 2, 3}, true)));
  // The messages are checked by index, so the test relies on them arriving in the order they were
  // sent.
  ASSERT_TRUE(waitForEvent(channel_events, "dataChannelReceiveMessage", 3));
  auto messages = eventsNamed(channel_events, "dataChannelReceiveMessage");
  EXPECT_EQ(*messages[0].find("data"), Value("hi"));
  EXPECT_EQ(*messages[0].find("type"), Value("text"));
  EXPECT_TRUE(messages[1].find("data")->isNull());
  EXPECT_EQ(*messages[2].find("data"), Value(std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(*messages[2].find("type"), Value("binary"));

  channel->close();
  // Done once the latest state change on the callee's channel reads "closed"; earlier states such
  // as closing are allowed.
  ASSERT_TRUE(dart.runUntil([&] {
    auto changes = eventsNamed(channel_events, "dataChannelStateChanged");
    return !changes.empty() && *changes.back().find("state") == Value("closed");
  }));
}

// The index of the first event named `name` on the channel, or the number of events.
size_t firstIndexOf(const std::vector<flutter::testing::ReceivedEvent>& received,
                    const std::string& name) {
  // Events that are not values, or that have no "event" key, are skipped. Returning size() when
  // nothing matches lets callers test "found" as "less than size()".
  for (size_t index = 0; index < received.size(); ++index) {
    const auto& event = received[index];
    if (event.isValue() && event.value().find("event") != nullptr &&
        *event.value().find("event") == Value(name)) {
      return index;
    }
  }
  return received.size();
}

TEST_F(EndToEndTest, RenegotiationIsAnnouncedOncePerRoundAndStatesComeBeforeTracks) {
  // Drains pending deliveries before counting, so the count includes every announcement the host
  // has already posted.
  const auto renegotiations = [&] {
    dart.drain();
    return eventsNamed(events(caller), "onRenegotiationNeeded").size();
  };
  // Five transceivers and two data channels added back to back, before any offer, are announced by
  // a single onRenegotiationNeeded, as the count of 1 below shows.
  for (const char* kind : {"audio", "video", "audio", "video", "video"}) {
    ok("addTransceiver", {{"peerConnectionId", caller}, {"mediaType", kind}});
  }
  for (const char* label : {"chat", "files"}) {
    ok("createDataChannel",
       {{"peerConnectionId", caller}, {"label", label}, {"dataChannelDict", ValueMap{}}});
  }
  ASSERT_TRUE(waitForEvent(events(caller), "onRenegotiationNeeded"));
  EXPECT_EQ(renegotiations(), 1u);

  // A change while an offer is out waits for the connection to be stable again.
  auto offer = ok("createOffer", {{"peerConnectionId", caller}, {"constraints", ValueMap{}}});
  ok("setLocalDescription", {{"peerConnectionId", caller}, {"description", offer}});
  // The caller is in have-local-offer at this point, so this change is not announced yet and the
  // count stays at 1.
  ok("addTransceiver", {{"peerConnectionId", caller}, {"mediaType", "audio"}});
  EXPECT_EQ(renegotiations(), 1u);
  ok("setRemoteDescription", {{"peerConnectionId", callee}, {"description", offer}});
  auto answer = ok("createAnswer", {{"peerConnectionId", callee}, {"constraints", ValueMap{}}});
  ok("setLocalDescription", {{"peerConnectionId", callee}, {"description", answer}});
  ok("setRemoteDescription", {{"peerConnectionId", caller}, {"description", answer}});
  // Once the answer is applied and the caller is stable again, the held-back change produces the
  // second announcement.
  ASSERT_TRUE(waitForEvent(events(caller), "onRenegotiationNeeded", 2));

  // A round that covers every change leaves nothing to announce; the next change does.
  negotiate(caller, callee);
  // This round includes the extra audio transceiver, so nothing is left pending and the count
  // stays at 2. The callee, which never changed anything, announced nothing.
  EXPECT_EQ(renegotiations(), 2u);
  EXPECT_EQ(eventsNamed(events(callee), "onRenegotiationNeeded").size(), 0u);
  ok("restartIce", {{"peerConnectionId", caller}});
  ASSERT_TRUE(waitForEvent(events(caller), "onRenegotiationNeeded", 3));

  // The callee heard of the offer before any of the tracks it brought.
  ASSERT_TRUE(waitForEvent(events(callee), "onTrack", 6));
  const auto& received = dart.events(events(callee));
  // The callee's first signaling event must be have-remote-offer and must come before its first
  // onTrack.
  const size_t state = firstIndexOf(received, "signalingState");
  ASSERT_LT(state, received.size());
  EXPECT_EQ(*received[state].value().find("state"), Value("have-remote-offer"));
  EXPECT_LT(state, firstIndexOf(received, "onTrack"));
}

TEST_F(EndToEndTest, WorksWithFrameworkLevelNegotiationToo) {
  // Without a media or data section nothing is gathered, so there is nothing to connect: the
  // whole exchange completes and neither side connects.
  EXPECT_FALSE(webrtc::testing::connectPeerConnections(framework(caller), framework(callee)));
  for (const auto& side : {caller, callee}) {
    EXPECT_EQ(framework(side)->signalingState(), RTCSignalingStateStable);
    EXPECT_TRUE(framework(side)->localDescription() && framework(side)->remoteDescription());
    EXPECT_NE(state(side), "connected");
  }
  // One audio transceiver gives the offer a media section, so candidates are gathered and the same
  // call now connects.
  framework(caller)->addTransceiverOfType(RTCRtpMediaTypeAudio);
  ASSERT_TRUE(webrtc::testing::connectPeerConnections(framework(caller), framework(callee)));
  EXPECT_EQ(state(caller), "connected");
  // Two state events on the callee: its connection passes through at least one state before the
  // latest.
  ASSERT_TRUE(waitForEvent(events(callee), "peerConnectionState", 2));
}

}  // namespace
}  // namespace webrtc_host::testing
