// Data channels through the channel: creation, the per-channel event channel and its queue,
// sending, buffered amount and close.
#include "platform/webrtc/testing/peer_connection_controls.h"
#include "plugins/webrtc_host/tests/webrtc_host_test.h"

namespace webrtc_host::testing {
namespace {

class DataChannelTest : public WebRTCHostTest {
 protected:
  // Each test starts with one initialized peer connection whose connection event channel is
  // already heard, so didOpenDataChannel events are recorded.
  DataChannelTest() {
    initialize();
    peer = createPeerConnection();
    EXPECT_TRUE(dart.listen(events(peer)).isSuccess());
  }

  // Creates a channel; answers its flutterId.
  std::string createDataChannel(const std::string& label, ValueMap options = {}) {
    auto reply =
        ok("createDataChannel",
           {{"peerConnectionId", peer}, {"label", label}, {"dataChannelDict", std::move(options)}});
    // Answers an empty string when the reply carries no string flutterId, rather than
    // dereferencing null.
    const Value* id = reply.find("flutterId");
    return id != nullptr && id->asString() != nullptr ? *id->asString() : "";
  }
  // Builds the same name as the plugin's per-channel event channel: prefix, peer id and flutterId,
  // with no separator.
  std::string channelEvents(const std::string& flutterId) const {
    return "WebRTCHost/dataChannelEvent" + peer + flutterId;
  }
  // Reaches the framework channel under the plugin's wrapper, for tests that drive it directly.
  std::shared_ptr<RTCDataChannel> framework(const std::string& flutterId) {
    return plugin->peerConnections().find(peer)->dataChannel(flutterId)->channel();
  }
  ValueMap ids(const std::string& flutterId) const {
    return {{"peerConnectionId", peer}, {"dataChannelId", flutterId}};
  }
  // Gives the state names in the order they reached the channel's listener.
  std::vector<std::string> states(const std::string& flutterId) {
    std::vector<std::string> names;
    for (const auto& event : eventsNamed(channelEvents(flutterId), "dataChannelStateChanged")) {
      names.push_back(*event.find("state")->asString());
    }
    return names;
  }

  std::string peer;
};

TEST_F(DataChannelTest, CreationAnswersTheFrameworkIdAndANewFlutterIdPerChannel) {
  // With negotiated true the caller supplies the numeric id, and the reply echoes 7. The protocol
  // reaches the framework channel unchanged.
  auto reply = ok("createDataChannel",
                  {{"peerConnectionId", peer},
                   {"label", "chat"},
                   {"dataChannelDict",
                    ValueMap{{"id", int32_t{7}}, {"negotiated", true}, {"protocol", "json"}}}});
  EXPECT_EQ(*reply.find("label"), Value("chat"));
  EXPECT_EQ(*reply.find("id"), Value(int32_t{7}));
  const std::string first = *reply.find("flutterId")->asString();
  EXPECT_EQ(framework(first)->protocol(), "json");
  EXPECT_TRUE(framework(first)->isNegotiated());

  // Channels with the same label still get distinct flutterIds, and each one gets its own event
  // channel that can be listened to.
  const std::string second = createDataChannel("chat");
  const std::string third = createDataChannel("chat");
  EXPECT_NE(second, third);
  EXPECT_NE(second, first);
  EXPECT_TRUE(dart.listen(channelEvents(second)).isSuccess());
  EXPECT_TRUE(dart.listen(channelEvents(third)).isSuccess());
}

TEST_F(DataChannelTest, AChannelThatCannotBeMadeIsAnswered) {
  // An unknown peer and a negotiated channel without an id both fail under the same code, with
  // different messages.
  EXPECT_EQ(call("createDataChannel", {{"peerConnectionId", "missing"}, {"label", "x"}}).error,
            failed("createDataChannelFailed", "Error: peerConnection not found!"));
  // A negotiated channel needs an id.
  EXPECT_EQ(call("createDataChannel", {{"peerConnectionId", peer},
                                       {"label", "x"},
                                       {"dataChannelDict", ValueMap{{"negotiated", true}}}})
                .error,
            failed("createDataChannelFailed", "Error: dataChannel could not be created!"));
}

TEST_F(DataChannelTest, EventsBeforeListenArriveInOrderAndQueueAgainAfterCancel) {
  const std::string id = createDataChannel("chat");
  auto channel = framework(id);
  auto& connection = *plugin->peerConnections().find(peer)->peerConnection();
  // The change happens before anyone listens. After the signaling thread settles and the queue
  // drains, nothing has been delivered.
  webrtc::testing::changeBufferedAmount(*channel, 10);
  webrtc::testing::waitForSignalingThread(connection);
  dart.drain();
  EXPECT_TRUE(dart.events(channelEvents(id)).empty());

  ASSERT_TRUE(dart.listen(channelEvents(id)).isSuccess());
  ASSERT_TRUE(dart.waitForEvents(channelEvents(id), 1));
  // The queued event arrives on listen. changedAmount is 0 here with bufferedAmount 10, and later
  // 10 when the amount drops to 4. In this test changedAmount carries the amount from before each
  // change.
  EXPECT_EQ(dart.events(channelEvents(id))[0].value(),
            Value(ValueMap{{"event", "dataChannelBufferedAmountChange"},
                           {"id", int32_t{-1}},
                           {"bufferedAmount", int64_t{10}},
                           {"changedAmount", int64_t{0}}}));

  // Closed while nobody listens: the channel stays until a listener has heard so.
  ASSERT_TRUE(dart.cancel(channelEvents(id)).isSuccess());
  webrtc::testing::changeBufferedAmount(*channel, 4);
  channel->close();
  webrtc::testing::waitForSignalingThread(connection);
  dart.drain();
  // Only the event heard before the cancel has arrived; the new ones wait.
  EXPECT_EQ(dart.events(channelEvents(id)).size(), 1u);
  // The closed channel is kept while its last states are unheard, so they can still reach the next
  // listener.
  ASSERT_NE(plugin->peerConnections().find(peer)->dataChannel(id), nullptr);
  ASSERT_TRUE(dart.listen(channelEvents(id)).isSuccess());
  // Four events in all: the first change, the change to 4, closing and closed.
  ASSERT_TRUE(dart.waitForEvents(channelEvents(id), 4));
  EXPECT_EQ(*dart.events(channelEvents(id))[1].value().find("changedAmount"), Value(int64_t{10}));
  EXPECT_EQ(states(id), (std::vector<std::string>{"closing", "closed"}));
  // Once a listener has heard "closed", the plugin drops the channel.
  EXPECT_TRUE(dart.runUntil(
      [&] { return plugin->peerConnections().find(peer)->dataChannel(id) == nullptr; }));
}

TEST_F(DataChannelTest, BufferedAmountOnlyForAnOpenChannel) {
  const std::string id = createDataChannel("chat");
  // A locally created channel is not open until negotiated, so it fails the same way an unknown id
  // does.
  EXPECT_EQ(
      call("dataChannelGetBufferedAmount", ids(id)).error,
      failed("dataChannelGetBufferedAmountFailed", "Error: dataChannel not found or not opened!"));
  EXPECT_EQ(
      call("dataChannelGetBufferedAmount", ids("missing")).error,
      failed("dataChannelGetBufferedAmountFailed", "Error: dataChannel not found or not opened!"));

  // A channel opened from the remote side comes up open; its flutterId comes from
  // didOpenDataChannel.
  auto remote = webrtc::testing::openRemoteDataChannel(
      *plugin->peerConnections().find(peer)->peerConnection(), "remote", 4);
  ASSERT_TRUE(waitForEvent(events(peer), "didOpenDataChannel"));
  const std::string remote_id =
      *eventsNamed(events(peer), "didOpenDataChannel")[0].find("flutterId")->asString();
  webrtc::testing::changeBufferedAmount(*remote, 1234);
  EXPECT_EQ(ok("dataChannelGetBufferedAmount", ids(remote_id)),
            Value(ValueMap{{"bufferedAmount", int64_t{1234}}}));
}

TEST_F(DataChannelTest, UnknownChannelsAndClosedOnesAreAnsweredWithNil) {
  const std::string id = createDataChannel("chat");
  ASSERT_TRUE(dart.listen(channelEvents(id)).isSuccess());
  // For send and close, unknown channels are answered with nil rather than an error; the buffered
  // amount call is the exception.
  EXPECT_TRUE(ok("dataChannelSend", {{"peerConnectionId", peer},
                                     {"dataChannelId", "missing"},
                                     {"type", "text"},
                                     {"data", "hi"}})
                  .isNull());
  EXPECT_TRUE(ok("dataChannelClose", ids("missing")).isNull());
  // Wrongly typed data is refused rather than sent as something else.
  ValueMap binary_text = ids(id);
  binary_text.set("type", "binary");
  binary_text.set("data", "not bytes");
  // Binary data must be bytes; a string is refused, not turned into bytes.
  EXPECT_EQ(call("dataChannelSend", binary_text).error.code, "dataChannelSendFailed");

  EXPECT_TRUE(ok("dataChannelClose", ids(id)).isNull());
  // Closing lets go of the channel, yet its last states still reach the listener.
  ASSERT_TRUE(dart.runUntil([&] { return states(id).size() == 2; }));
  EXPECT_EQ(states(id), (std::vector<std::string>{"closing", "closed"}));
  EXPECT_EQ(plugin->peerConnections().find(peer)->dataChannel(id), nullptr);
  EXPECT_TRUE(ok("dataChannelClose", ids(id)).isNull());
  EXPECT_TRUE(call("dataChannelGetBufferedAmount", ids(id)).isError());
}

TEST_F(DataChannelTest, AChannelOpenedAsItsConnectionIsDisposedLeavesNoEventChannel) {
  auto connection = plugin->peerConnections().find(peer)->peerConnection();
  webrtc::testing::openRemoteDataChannel(*connection, "late", 4);
  webrtc::testing::waitForSignalingThread(*connection);
  // The flutterId is read from the connection's channel list once the signaling thread has
  // settled.
  const std::string flutter_id =
      plugin->peerConnections().find(peer)->dataChannels().at(0)->flutterChannelId();
  // The channel's set-up still waits on the main queue when the connection goes.
  ok("peerConnectionDispose", {{"peerConnectionId", peer}});
  dart.drain();
  // Draining runs the delayed set-up after dispose, and it must not register a handler for the
  // channel of a connection that is gone.
  EXPECT_FALSE(engine->messenger().hasHandler(channelEvents(flutter_id)));
}

}  // namespace
}  // namespace webrtc_host::testing
