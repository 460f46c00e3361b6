// Data-channel messages between two peer connections of this process, with everything (creating
// the channel, negotiating, trading candidates, sending and receiving) done through the channel
// as the Dart side does it.
#include "platform/webrtc/testing/peer_connection_controls.h"
#include "plugins/webrtc_host/event_byte_budget.h"
#include "plugins/webrtc_host/tests/webrtc_host_test.h"

namespace webrtc_host::testing {
namespace {

// Each test gets two peer connections of one plugin, caller and callee, and listens on both
// connection event channels from the start, so the callee's didOpenDataChannel and the caller's
// onCandidate events are recorded before anything waits for them.
class DataChannelEndToEndTest : public WebRTCHostTest {
 protected:
  DataChannelEndToEndTest() {
    initialize();
    caller = createPeerConnection();
    callee = createPeerConnection();
    EXPECT_TRUE(dart.listen(events(caller)).isSuccess());
    EXPECT_TRUE(dart.listen(events(callee)).isSuccess());
  }

  // Runs offer and answer through the plugin's methods in the order the Dart side would. Then it
  // hands every candidate the caller has reported so far to the callee. Only the caller's
  // candidates are passed; the callee's are never sent back.
  void connect() {
    auto offer = ok("createOffer", {{"peerConnectionId", caller}, {"constraints", ValueMap{}}});
    ok("setLocalDescription", {{"peerConnectionId", caller}, {"description", offer}});
    ok("setRemoteDescription", {{"peerConnectionId", callee}, {"description", offer}});
    auto answer = ok("createAnswer", {{"peerConnectionId", callee}, {"constraints", ValueMap{}}});
    ok("setLocalDescription", {{"peerConnectionId", callee}, {"description", answer}});
    ok("setRemoteDescription", {{"peerConnectionId", caller}, {"description", answer}});
    // At least one candidate must have arrived first; candidates reported after this wait are not
    // forwarded.
    ASSERT_TRUE(waitForEvent(events(caller), "onCandidate"));
    for (const auto& event : eventsNamed(events(caller), "onCandidate")) {
      ok("addCandidate", {{"peerConnectionId", callee}, {"candidate", *event.find("candidate")}});
    }
  }
  // Wraps dataChannelSend: type is "text" or "binary", and the data goes in unchanged for the
  // plugin to check against it.
  void send(const std::string& peer, const std::string& flutterId, const std::string& type,
            Value data) {
    ok("dataChannelSend", {{"peerConnectionId", peer},
                           {"dataChannelId", flutterId},
                           {"type", type},
                           {"data", std::move(data)}});
  }

  // Uses dataChannelGetBufferedAmount as an open check. It fails both for an unknown channel and
  // for one not yet open, so success means the caller's channel is open.
  bool callerChannelOpen(const std::string& flutterId) {
    return call("dataChannelGetBufferedAmount",
                {{"peerConnectionId", caller}, {"dataChannelId", flutterId}})
        .isSuccess();
  }

  std::string caller;
  std::string callee;
};

TEST_F(DataChannelEndToEndTest, MessagesCrossBothWays) {
  auto created = ok("createDataChannel", {{"peerConnectionId", caller},
                                          {"label", "chat"},
                                          {"dataChannelDict", ValueMap{{"ordered", true}}}});
  // flutterId is the plugin's own handle for the channel, separate from the numeric id. Every
  // later call and the event channel name use it.
  const std::string caller_channel = *created.find("flutterId")->asString();
  // A channel's event channel name is the prefix followed directly by the peer connection id and
  // the flutterId, with no separator.
  const std::string caller_events = "WebRTCHost/dataChannelEvent" + caller + caller_channel;
  connect();

  // The callee learns of the channel only through its connection event channel, which gives the
  // callee's own flutterId for the same channel.
  ASSERT_TRUE(waitForEvent(events(callee), "didOpenDataChannel"));
  auto opened = eventsNamed(events(callee), "didOpenDataChannel")[0];
  EXPECT_EQ(*opened.find("label"), Value("chat"));
  const std::string callee_channel = *opened.find("flutterId")->asString();
  const std::string callee_events = "WebRTCHost/dataChannelEvent" + callee + callee_channel;
  ASSERT_TRUE(dart.listen(callee_events).isSuccess());

  // Sending before the channel opens would fail, so the test polls until the buffered-amount call
  // succeeds.
  ASSERT_TRUE(dart.runUntil([&] { return callerChannelOpen(caller_channel); }));
  send(caller, caller_channel, "text", "abc");
  send(caller, caller_channel, "binary", std::vector<uint8_t>{0, 1, 0xff});
  // Waits for both messages. The received events carry the numeric id from didOpenDataChannel, not
  // a flutterId.
  ASSERT_TRUE(waitForEvent(callee_events, "dataChannelReceiveMessage", 2));
  auto received = eventsNamed(callee_events, "dataChannelReceiveMessage");
  EXPECT_EQ(received[0], Value(ValueMap{{"event", "dataChannelReceiveMessage"},
                                        {"id", *opened.find("id")},
                                        {"type", "text"},
                                        {"data", "abc"}}));
  EXPECT_EQ(*received[1].find("type"), Value("binary"));
  EXPECT_EQ(*received[1].find("data"), Value(std::vector<uint8_t>{0, 1, 0xff}));

  // The caller listens only now: its "open" and the buffered-amount changes of its two sends
  // were queued, and arrive first and in order. The last change may be reported after the
  // callee's receipt (the two channels report on their own), so it is waited for.
  ASSERT_TRUE(dart.listen(caller_events).isSuccess());
  // Five bytes of text travel the other way; they count toward the callee's bytesSent and the
  // caller's bytesReceived in the stats below.
  send(callee, callee_channel, "text", "\xc3\xa9t\xc3\xa9");
  ASSERT_TRUE(waitForEvent(caller_events, "dataChannelReceiveMessage"));
  // Four buffered-amount changes are expected from the caller's two sends; the first reports
  // changedAmount 0 and the last an empty buffer.
  ASSERT_TRUE(waitForEvent(caller_events, "dataChannelBufferedAmountChange", 4));
  std::vector<std::string> order;
  // Collects event names in delivery order, so the events queued before listen can be shown to
  // come first.
  for (const auto& event : dart.events(caller_events)) {
    order.push_back(*event.value().find("event")->asString());
  }
  EXPECT_EQ(order.front(), "dataChannelStateChanged");
  EXPECT_EQ(std::count(order.begin(), order.end(), "dataChannelBufferedAmountChange"), 4);
  EXPECT_EQ(std::count(order.begin(), order.end(), "dataChannelReceiveMessage"), 1);
  EXPECT_EQ(*eventsNamed(caller_events, "dataChannelReceiveMessage")[0].find("data"),
            Value("\xc3\xa9t\xc3\xa9"));
  auto buffered = eventsNamed(caller_events, "dataChannelBufferedAmountChange");
  EXPECT_EQ(*buffered[0].find("changedAmount"), Value(int64_t{0}));
  EXPECT_EQ(*buffered.back().find("bufferedAmount"), Value(int64_t{0}));

  // A text message whose bytes are not UTF-8 arrives as null.
  send(caller, caller_channel, "binary", std::vector<uint8_t>{0xc3, 0x28});
  // The plugin send above goes out as binary. To send the same non-UTF-8 bytes as text, they are
  // written straight to the framework channel with the buffer's binary flag false.
  auto peer = plugin->peerConnections().find(caller);
  peer->dataChannel(caller_channel)->channel()->sendData(RTCDataBuffer({0xc3, 0x28}, false));
  // The callee has four messages: "abc", the three binary bytes, the two binary bytes, and this
  // text one at index 3.
  ASSERT_TRUE(waitForEvent(callee_events, "dataChannelReceiveMessage", 4));
  auto invalid = eventsNamed(callee_events, "dataChannelReceiveMessage")[3];
  EXPECT_EQ(*invalid.find("type"), Value("text"));
  EXPECT_TRUE(invalid.find("data")->isNull());

  // Closing one end must bring both channels' event channels to closed. Each is polled until its
  // last state change reads closed.
  ok("dataChannelClose", {{"peerConnectionId", caller}, {"dataChannelId", caller_channel}});
  for (const auto& channel_events : {caller_events, callee_events}) {
    ASSERT_TRUE(dart.runUntil([&] {
      auto changes = eventsNamed(channel_events, "dataChannelStateChanged");
      return !changes.empty() && *changes.back().find("state") == Value("closed");
    }));
  }

  // Each side counts the channel it opened and closed, and what crossed it either way.
  struct Side {
    std::string peer;
    int64_t messagesSent, bytesSent, messagesReceived, bytesReceived;
  };
  // Worked totals: the caller sent "abc" (3 bytes), three binary bytes (3), two binary bytes (2)
  // and two raw text bytes (2), which makes 4 messages and 10 bytes. It received the callee's one
  // message of 5 bytes, and the callee's figures mirror these.
  for (const Side& side : {Side{caller, 4, 10, 1, 5}, Side{callee, 1, 5, 4, 10}}) {
    SCOPED_TRACE(side.peer == caller ? "caller" : "callee");
    // A null trackId asks for the whole connection's report.
    auto stats = ok("getStats", {{"peerConnectionId", side.peer}, {"trackId", nullptr}});
    std::vector<Value> connection, channels;
    for (const auto& entry : *stats.find("stats")->asList()) {
      if (*entry.find("type") == Value("peer-connection")) connection.push_back(entry);
      if (*entry.find("type") == Value("data-channel")) channels.push_back(entry);
    }
    // Exactly one peer-connection entry is expected, and exactly one data-channel entry even
    // though the channel is already closed.
    ASSERT_EQ(connection.size(), 1u);
    EXPECT_EQ(*connection[0].find("values")->find("dataChannelsOpened"), Value(int64_t{1}));
    EXPECT_EQ(*connection[0].find("values")->find("dataChannelsClosed"), Value(int64_t{1}));
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_FALSE(channels[0].find("id")->asString()->empty());
    EXPECT_TRUE(channels[0].find("timestamp")->is<double>());
    EXPECT_EQ(*channels[0].find("values"),
              Value(ValueMap{{"bytesReceived", side.bytesReceived},
                             {"bytesSent", side.bytesSent},
                             {"dataChannelIdentifier", int64_t{*opened.find("id")->asInteger()}},
                             {"label", "chat"},
                             {"messagesReceived", side.messagesReceived},
                             {"messagesSent", side.messagesSent},
                             {"protocol", ""},
                             {"state", "closed"}}));
  }
}

TEST_F(DataChannelEndToEndTest, ClosedChannelsAreLetGoOfWhileTheReportKeepsTheirCounts) {
  // "kept" stays open throughout, so each connection should end up holding exactly one channel.
  auto kept = ok("createDataChannel", {{"peerConnectionId", caller}, {"label", "kept"}});
  connect();
  ASSERT_TRUE(
      dart.runUntil([&] { return callerChannelOpen(*kept.find("flutterId")->asString()); }));
  // kReported is how many closed channels the report keeps. Running eight more cycles than that
  // forces the report to drop older closed channels.
  const size_t kReported = webrtc::testing::closedDataChannelsReported();
  const size_t kCycles = kReported + 8;
  // Weak pointers watch the framework channels without keeping them alive, so expiry shows the
  // plugin has released them.
  std::vector<std::weak_ptr<RTCDataChannel>> closed;
  for (size_t i = 0; i < kCycles; ++i) {
    auto created =
        ok("createDataChannel", {{"peerConnectionId", caller}, {"label", "c" + std::to_string(i)}});
    const std::string id = *created.find("flutterId")->asString();
    // Recorded before the channel is closed; if anything still held the channel, this pointer
    // would stay live.
    closed.push_back(plugin->peerConnections().find(caller)->dataChannel(id)->channel());
    ASSERT_TRUE(dart.runUntil([&] { return callerChannelOpen(id); }));
    // The callee's first didOpenDataChannel was for "kept", so cycle i's channel is the (i + 2)th
    // event, at index i + 1.
    ASSERT_TRUE(waitForEvent(events(callee), "didOpenDataChannel", i + 2));
    const std::string callee_id =
        *eventsNamed(events(callee), "didOpenDataChannel")[i + 1].find("flutterId")->asString();
    // Both ends hear their channels, as the Dart side does; either may close it.
    ASSERT_TRUE(dart.listen("WebRTCHost/dataChannelEvent" + caller + id).isSuccess());
    ASSERT_TRUE(dart.listen("WebRTCHost/dataChannelEvent" + callee + callee_id).isSuccess());
    // The caller closes even cycles and the callee closes odd ones, so release is checked from
    // both ends.
    const bool callee_closes = i % 2 == 1;
    ok("dataChannelClose", {{"peerConnectionId", callee_closes ? callee : caller},
                            {"dataChannelId", callee_closes ? callee_id : id}});
  }
  // Nothing uses a channel that closed and was heard to: both connections let go of it, whoever
  // opened or closed it.
  ASSERT_TRUE(dart.runUntil([&] {
    // Passes only when every cycled channel has been freed and each connection holds just "kept".
    return std::all_of(closed.begin(), closed.end(),
                       [](const auto& each) { return each.expired(); }) &&
           plugin->peerConnections().find(caller)->dataChannels().size() == 1 &&
           plugin->peerConnections().find(callee)->dataChannels().size() == 1;
  })) << "caller keeps "
      << plugin->peerConnections().find(caller)->dataChannels().size() << ", callee keeps "
      << plugin->peerConnections().find(callee)->dataChannels().size();

  // Both ends count every channel over the connection's life, and report the open one and the
  // most recently closed ones.
  for (const auto& peer : {caller, callee}) {
    SCOPED_TRACE(peer == caller ? "caller" : "callee");
    std::vector<Value> connection;
    std::vector<std::string> labels;
    // Closing counts may lag the close events, so the report is read again until
    // dataChannelsClosed reaches kCycles. connection and labels keep the values from the last
    // read.
    ASSERT_TRUE(dart.runUntil([&] {
      auto stats = ok("getStats", {{"peerConnectionId", peer}, {"trackId", nullptr}});
      connection.clear();
      labels.clear();
      for (const auto& entry : *stats.find("stats")->asList()) {
        if (*entry.find("type") == Value("peer-connection")) connection.push_back(entry);
        if (*entry.find("type") == Value("data-channel")) {
          labels.push_back(*entry.find("values")->find("label")->asString());
        }
      }
      return connection.size() == 1 &&
             *connection[0].find("values")->find("dataChannelsClosed") == Value(int64_t(kCycles));
    }));
    // kCycles cycled channels plus "kept" were opened over the connection's life.
    EXPECT_EQ(*connection[0].find("values")->find("dataChannelsOpened"),
              Value(int64_t(kCycles + 1)));
    // Both lists are sorted the same way, so the report's order does not matter. Lexical order
    // (c10 before c8) is harmless because it applies to both.
    std::sort(labels.begin(), labels.end());
    std::vector<std::string> expected = {"kept"};
    // Only the last kReported cycles are expected. For example, if kReported were 3, kCycles would
    // be 11 and c8, c9 and c10 would be listed alongside "kept".
    for (size_t i = kCycles - kReported; i < kCycles; ++i) {
      expected.push_back("c" + std::to_string(i));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(labels, expected);
  }
}

TEST_F(DataChannelEndToEndTest, AChannelNobodyHearsHoldsABoundedQueueAndLetsGoOfItAtDispose) {
  // Captures log lines so the single drop report written at dispose can be checked.
  foundation::testing::setLogCapture(true);
  auto created = ok("createDataChannel", {{"peerConnectionId", caller}, {"label", "flood"}});
  const std::string caller_channel = *created.find("flutterId")->asString();
  connect();
  ASSERT_TRUE(waitForEvent(events(callee), "didOpenDataChannel"));
  const std::string callee_channel =
      *eventsNamed(events(callee), "didOpenDataChannel")[0].find("flutterId")->asString();
  const std::string callee_events = "WebRTCHost/dataChannelEvent" + callee + callee_channel;
  ASSERT_TRUE(dart.runUntil([&] { return callerChannelOpen(caller_channel); }));
  const auto peer = plugin->peerConnections().find(callee);
  // The budget pointer is kept so held bytes can still be read after the connection is disposed.
  const auto budget = peer->dataChannelEventBudget();
  // A weak pointer, so its expiry after dispose shows the plugin let go of the callee's channel.
  const std::weak_ptr<FlutterDataChannel> receiving = peer->dataChannel(callee_channel);

  // The remote peer sends more than may wait while the callee's Dart side does not listen:
  // messages leave the last sixteenth of the 64 MiB to state changes, so fourteen of 4 MiB wait.
  constexpr size_t kMessages = 17;
  // 4 << 20 is 4,194,304 bytes.
  constexpr size_t kMessageBytes = size_t{4} << 20;
  const auto sender =
      plugin->peerConnections().find(caller)->dataChannel(caller_channel)->channel();
  for (size_t i = 0; i < kMessages; ++i) {
    // Sent straight through the framework channel as binary, each message filled with its own
    // index byte.
    ASSERT_TRUE(sender->sendData(
        RTCDataBuffer(std::vector<uint8_t>(kMessageBytes, static_cast<uint8_t>(i)), true)));
  }
  // The caller has nothing buffered once the callee has taken every message.
  ASSERT_TRUE(dart.runUntil([&] {
    auto reply = call("dataChannelGetBufferedAmount",
                      {{"peerConnectionId", caller}, {"dataChannelId", caller_channel}});
    return reply.isSuccess() && *reply.value.find("bufferedAmount") == Value(int64_t{0});
  }));
  // The queue never goes over the budget, yet it fills to within two messages of it.
  EXPECT_LE(budget->heldBytes(), kDataChannelEventBytes);
  EXPECT_GT(budget->heldBytes(), kDataChannelEventBytes - 2 * kMessageBytes);

  // Disposing lets go of all of it, with one line that counts what was dropped.
  ok("peerConnectionDispose", {{"peerConnectionId", callee}});
  ok("peerConnectionDispose", {{"peerConnectionId", caller}});
  dart.drain();
  EXPECT_TRUE(receiving.expired());
  EXPECT_EQ(budget->heldBytes(), 0u);
  std::vector<std::string> lines;
  // Only lines that name the callee channel's event channel are kept; other log output is ignored.
  for (const auto& line : foundation::testing::takeLogLines()) {
    if (line.find(callee_events) != std::string::npos) lines.push_back(line);
  }
  foundation::testing::setLogCapture(false);
  ASSERT_EQ(lines.size(), 1u);
  // The trailing space stops a count such as 30 from matching.
  EXPECT_NE(lines[0].find("dropped events: 3 "), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace webrtc_host::testing
