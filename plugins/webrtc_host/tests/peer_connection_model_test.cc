// Seeded model tests of a peer connection's senders, transceivers and data channels: runs of the
// calls an application makes every day (tracks added, removed and replaced, transceivers added and
// stopped, negotiations, data channels made in-band or negotiated, listened to late, cancelled and
// listened to again, sent on and closed), on a pair of connections of this process, each answer
// and event checked against a small model of what the Dart side should know. The framework opens
// channels as fast as it can (before the call that made them returns). CI runs the fixed seeds
// below, one test each. For a longer run outside CI, give PEER_CONNECTION_MODEL_SEED=<n> and
// PEER_CONNECTION_MODEL_STEPS=<n> with --gtest_filter='*SeededRun*/0'.
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "platform/webrtc/testing/peer_connection_controls.h"
#include "plugins/webrtc_host/tests/webrtc_host_test.h"

namespace webrtc_host::testing {
namespace {

uint64_t environmentNumber(const char* name, uint64_t fallback) {
  const char* given = std::getenv(name);
  return given != nullptr ? std::strtoull(given, nullptr, 10) : fallback;
}

// What the Dart side should know of one transceiver of the calling connection.
struct TransceiverModel {
  std::string senderId;
  std::string trackId;  // empty: the sender sends nothing
  std::string direction;
  std::string kind = "video";
  bool stopped = false;
  std::string mid;  // learned from the connection once negotiated; never changes after
};

// One end of a data channel.
struct ChannelModel {
  std::string peer;
  std::string flutterId;
  std::string label;
  bool listening = false;
  bool closed = false;      // closed by either end
  // Closed by this end: its flutterId and its event channel name nothing any more, and what
  // waited for a listener is gone; a listener it had then hears "closing" and "closed".
  bool closedHere = false;
  bool listeningAtClose = false;
  int counterpart = -1;
  std::vector<std::string> sent;

  std::string events() const { return "WebRTCHost/dataChannelEvent" + peer + flutterId; }
};

const std::vector<std::string> kStates = {"connecting", "open", "closing", "closed"};

class PeerConnectionModelTest : public WebRTCHostTest {
 protected:
  PeerConnectionModelTest() {
    initialize();
    for (int i = 0; i < 3; ++i) tracks_.push_back(displayMedia().second);
    startPair();
  }

  // A new pair of connections, listened to as the Dart side does at once, and a model to match.
  void startPair() {
    caller_ = createPeerConnection();
    callee_ = createPeerConnection();
    EXPECT_TRUE(dart.listen(events(caller_)).isSuccess());
    EXPECT_TRUE(dart.listen(events(callee_)).isSuccess());
    for (const auto& id : {caller_, callee_}) {
      webrtc::testing::settleNewDataChannels(*framework(id), true);
    }
    transceivers_.clear();
    sender_ids_.clear();
    channels_.clear();
    announced_ = 0;
    connected_ = false;
    trace_.clear();
  }

  int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }
  bool chance(int percent) { return pick(1, 100) <= percent; }
  ValueMap on(const std::string& peer, ValueMap arguments) {
    arguments.set("peerConnectionId", peer);
    return arguments;
  }
  void note(const std::string& text) { trace_.push_back(text); }

  // Lets both signaling threads and the main queue pass on what they hold.
  void settle() {
    for (int round = 0; round < 3; ++round) {
      for (const auto& id : {caller_, callee_}) {
        if (auto connection = framework(id)) webrtc::testing::waitForSignalingThread(*connection);
      }
      dart.drain();
    }
  }

  // Senders and transceivers of the caller.
  bool sent(const std::string& track) const {
    return std::any_of(transceivers_.begin(), transceivers_.end(), [&](const auto& each) {
      return !each.stopped && each.trackId == track;
    });
  }
  void noteNewSender(const std::string& senderId) {
    EXPECT_FALSE(sender_ids_.contains(senderId)) << "sender id " << senderId << " given twice";
    sender_ids_.insert(senderId);
  }
  void addTrack() {
    const std::string track = tracks_[pick(0, static_cast<int>(tracks_.size()) - 1)];
    note("addTrack " + track);
    auto reply = call("addTrack", on(caller_, {{"trackId", track}, {"streamIds", ValueList{}}}));
    if (sent(track)) {
      EXPECT_EQ(reply.error, failed("addTrackFailed", "Error: peerConnection.addTrack failed!"));
      return;
    }
    ASSERT_TRUE(reply.isSuccess()) << reply.describe();
    const std::string id = *reply.value.find("senderId")->asString();
    noteNewSender(id);
    transceivers_.push_back({id, track, "sendrecv"});
  }
  void addTransceiver() {
    ValueMap arguments;
    std::string track, direction = "sendrecv", kind = "video";
    if (chance(70)) {
      track = tracks_[pick(0, static_cast<int>(tracks_.size()) - 1)];
      arguments.set("trackId", track);
    } else {
      kind = chance(50) ? "audio" : "video";
      arguments.set("mediaType", kind);
    }
    if (chance(40)) {
      static const char* kDirections[] = {"sendrecv", "sendonly", "recvonly", "inactive"};
      direction = kDirections[pick(0, 3)];
      arguments.set("transceiverInit", ValueMap{{"direction", direction}});
    }
    note("addTransceiver " + Value(arguments).debugString());
    auto reply = call("addTransceiver", on(caller_, std::move(arguments)));
    ASSERT_TRUE(reply.isSuccess()) << reply.describe();
    const std::string id = *reply.value.find("sender")->find("senderId")->asString();
    noteNewSender(id);
    transceivers_.push_back({id, track, direction, kind});
  }
  // A transceiver of the model that has not been stopped, or null.
  TransceiverModel* liveTransceiver() {
    std::vector<TransceiverModel*> live;
    for (auto& each : transceivers_) {
      if (!each.stopped) live.push_back(&each);
    }
    return live.empty() ? nullptr : live[pick(0, static_cast<int>(live.size()) - 1)];
  }
  void removeTrack() {
    TransceiverModel* transceiver = liveTransceiver();
    if (transceiver == nullptr) return;
    note("removeTrack " + transceiver->senderId);
    EXPECT_EQ(ok("removeTrack", on(caller_, {{"senderId", transceiver->senderId}})),
              Value(ValueMap{{"result", true}}));
    transceiver->trackId.clear();
    if (transceiver->direction == "sendrecv") transceiver->direction = "recvonly";
    if (transceiver->direction == "sendonly") transceiver->direction = "inactive";
  }
  void replaceTrack() {
    TransceiverModel* transceiver = liveTransceiver();
    if (transceiver == nullptr) return;
    std::string track = chance(25) ? "" : tracks_[pick(0, static_cast<int>(tracks_.size()) - 1)];
    note("rtpSenderReplaceTrack " + transceiver->senderId + " " + track);
    auto reply = call("rtpSenderReplaceTrack",
                      on(caller_, {{"rtpSenderId", transceiver->senderId}, {"trackId", track}}));
    // The screen's tracks are video: an audio sender refuses them and keeps what it had.
    if (!track.empty() && transceiver->kind != "video") {
      EXPECT_EQ(reply.error, failed("rtpSenderReplaceTrackFailed",
                                    "Error: the track is not of the sender's kind"));
      return;
    }
    EXPECT_TRUE(reply.isSuccess() && reply.value.isNull()) << reply.describe();
    transceiver->trackId = track;
  }
  void stop() {
    std::vector<TransceiverModel*> negotiated;
    for (auto& each : transceivers_) {
      if (!each.stopped && !each.mid.empty()) negotiated.push_back(&each);
    }
    if (negotiated.empty()) return;
    TransceiverModel* transceiver = negotiated[pick(0, static_cast<int>(negotiated.size()) - 1)];
    note("rtpTransceiverStop " + transceiver->mid);
    EXPECT_TRUE(ok("rtpTransceiverStop", on(caller_, {{"transceiverId", transceiver->mid}}))
                    .isNull());
    transceiver->stopped = true;
    transceiver->direction = "stopped";
  }
  void negotiate() {
    note("negotiate");
    auto offer = ok("createOffer", on(caller_, {{"constraints", ValueMap{}}}));
    ok("setLocalDescription", on(caller_, {{"description", offer}}));
    ok("setRemoteDescription", on(callee_, {{"description", offer}}));
    auto answer = ok("createAnswer", on(callee_, {{"constraints", ValueMap{}}}));
    ok("setLocalDescription", on(callee_, {{"description", answer}}));
    ok("setRemoteDescription", on(caller_, {{"description", answer}}));
    // Without a media or data section nothing gathers, and nothing connects yet.
    const bool sections = offer.find("sdp")->asString()->find("\nm=") != std::string::npos;
    if (!connected_ && sections) {
      ASSERT_TRUE(waitForEvent(events(caller_), "onCandidate"));
      for (const auto& event : eventsNamed(events(caller_), "onCandidate")) {
        ok("addCandidate", on(callee_, {{"candidate", *event.find("candidate")}}));
      }
      ASSERT_TRUE(dart.runUntil([&] {
        return framework(caller_)->connectionState() == RTCPeerConnectionStateConnected;
      }));
      connected_ = true;
    }
  }

  // Data channels.
  void createDataChannel() {
    const std::string label = "dc" + std::to_string(next_label_++);
    const bool negotiated = chance(35);
    ValueMap dictionary;
    if (negotiated) dictionary = {{"negotiated", true}, {"id", next_stream_id_++}};
    note("createDataChannel " + label + " " + Value(dictionary).debugString());
    auto made = ok("createDataChannel",
                   on(caller_, {{"label", label}, {"dataChannelDict", dictionary}}));
    channels_.push_back({caller_, *made.find("flutterId")->asString(), label});
    if (!negotiated) return;
    auto other = ok("createDataChannel",
                    on(callee_, {{"label", label}, {"dataChannelDict", dictionary}}));
    channels_.push_back({callee_, *other.find("flutterId")->asString(), label});
    const int count = static_cast<int>(channels_.size());
    channels_[count - 2].counterpart = count - 1;
    channels_[count - 1].counterpart = count - 2;
  }
  // The callee's ends of in-band channels, as its connection announces them.
  void learnOpenedChannels() {
    auto opened = eventsNamed(events(callee_), "didOpenDataChannel");
    for (; announced_ < opened.size(); ++announced_) {
      const auto& event = opened[announced_];
      const std::string label = *event.find("label")->asString();
      channels_.push_back({callee_, *event.find("flutterId")->asString(), label});
      const int end = static_cast<int>(channels_.size()) - 1;
      for (int i = 0; i < end; ++i) {
        if (channels_[i].peer == caller_ && channels_[i].label == label) {
          EXPECT_EQ(channels_[i].counterpart, -1) << label << " announced twice";
          channels_[i].counterpart = end;
          channels_[end].counterpart = i;
        }
      }
    }
  }
  ChannelModel* someChannel(const std::function<bool(const ChannelModel&)>& fits) {
    std::vector<ChannelModel*> found;
    for (auto& channel : channels_) {
      if (fits(channel)) found.push_back(&channel);
    }
    return found.empty() ? nullptr : found[pick(0, static_cast<int>(found.size()) - 1)];
  }
  bool isOpen(const ChannelModel& channel) {
    return call("dataChannelGetBufferedAmount",
                {{"peerConnectionId", channel.peer}, {"dataChannelId", channel.flutterId}})
        .isSuccess();
  }
  void listen() {
    ChannelModel* channel = someChannel([](const ChannelModel& each) { return !each.listening; });
    if (channel != nullptr) listen(*channel);
  }
  void listen(ChannelModel& channel) {
    note("listen " + channel.label + " on " + (channel.peer == caller_ ? "caller" : "callee"));
    auto reply = dart.listen(channel.events());
    if (channel.closedHere) {
      // Closed by the Dart side while nobody listened: there is nothing left to listen to.
      EXPECT_TRUE(reply.isNotImplemented()) << reply.describe();
      return;
    }
    EXPECT_TRUE(reply.isSuccess()) << reply.describe();
    channel.listening = true;
  }
  // A listener that goes away; what the channel tells meanwhile waits for the next one.
  void cancel() {
    ChannelModel* channel =
        someChannel([](const ChannelModel& each) { return each.listening && !each.closed; });
    if (channel != nullptr) cancel(*channel);
  }
  void cancel(ChannelModel& channel) {
    note("cancel " + channel.label + " on " + (channel.peer == caller_ ? "caller" : "callee"));
    EXPECT_TRUE(dart.cancel(channel.events()).isSuccess());
    channel.listening = false;
  }
  void send() {
    ChannelModel* channel = someChannel([&](const ChannelModel& each) {
      return !each.closed && each.counterpart >= 0 && isOpen(each);
    });
    if (channel == nullptr) return;
    const std::string text = "m" + std::to_string(next_message_++);
    note("send " + text + " on " + channel->label);
    EXPECT_TRUE(ok("dataChannelSend", {{"peerConnectionId", channel->peer},
                                       {"dataChannelId", channel->flutterId},
                                       {"type", "text"},
                                       {"data", text}})
                    .isNull());
    channel->sent.push_back(text);
  }
  void close() {
    ChannelModel* channel = someChannel([](const ChannelModel& each) { return !each.closed; });
    if (channel != nullptr) close(*channel);
  }
  void close(ChannelModel& channel) {
    note("close " + channel.label);
    EXPECT_TRUE(ok("dataChannelClose",
                   {{"peerConnectionId", channel.peer}, {"dataChannelId", channel.flutterId}})
                    .isNull());
    channel.closed = true;
    channel.closedHere = true;
    channel.listeningAtClose = channel.listening;
    if (channel.counterpart >= 0) channels_[channel.counterpart].closed = true;
  }

  void step() {
    int kind = pick(1, 100);
    if (kind <= 14) return addTrack();
    if (kind <= 26) return addTransceiver();
    if (kind <= 36) return removeTrack();
    if (kind <= 44) return replaceTrack();
    if (kind <= 48) return stop();
    if (kind <= 58) return negotiate();
    if (kind <= 70) return createDataChannel();
    if (kind <= 78) return listen();
    if (kind <= 82) return cancel();
    if (kind <= 92) return send();
    return close();
  }

  // The caller's senders and transceivers are the model's, each id naming one object; the
  // callee's receivers and their tracks each have an id of their own; every data channel heard
  // tells its states once each, in order, "open" as soon as it is open to a listener, "closed"
  // to the one it had when the Dart side closed it, and every message sent to it once, in order
  // (those told while nobody listens wait for the next listener, unless the Dart side closed it).
  void check() {
    settle();
    learnOpenedChannels();
    std::vector<Value> expected;
    for (const auto& each : transceivers_) {
      if (each.stopped) continue;
      expected.push_back(ValueList{Value(each.senderId), Value(each.trackId)});
    }
    std::vector<Value> senders;
    const Value sendersReply = ok("getSenders", on(caller_, {}));
    for (const auto& sender : *sendersReply.find("senders")->asList()) {
      const Value* track = sender.find("track")->find("id");
      senders.push_back(ValueList{*sender.find("senderId"), track ? *track : Value("")});
    }
    auto brief = [](const std::vector<Value>& list) {
      std::string text;
      for (const auto& pair : list) {
        text += "(" + pair.asList()->at(0).asString()->substr(0, 4) + " " +
                pair.asList()->at(1).asString()->substr(0, 4) + ") ";
      }
      return text;
    };
    EXPECT_EQ(senders, expected) << brief(senders) << "\n  expected " << brief(expected);

    const Value transceiversReply = ok("getTransceivers", on(caller_, {}));
    const auto& listed = *transceiversReply.find("transceivers")->asList();
    EXPECT_EQ(listed.size(), transceivers_.size());
    std::set<std::string> mids;
    for (size_t i = 0; i < std::min(listed.size(), transceivers_.size()); ++i) {
      auto& model = transceivers_[i];
      EXPECT_EQ(*listed[i].find("sender")->find("senderId"), Value(model.senderId));
      EXPECT_EQ(*listed[i].find("direction"), Value(model.direction)) << model.senderId;
      const std::string mid = *listed[i].find("mid")->asString();
      if (model.mid.empty()) {
        model.mid = mid;
      } else {
        EXPECT_EQ(mid, model.mid) << "a transceiver changed its mid";
      }
      if (!mid.empty()) {
        EXPECT_TRUE(mids.insert(mid).second) << "mid " << mid << " twice";
      }
    }

    std::set<std::string> receivers, tracks;
    const Value receiversReply = ok("getReceivers", on(callee_, {}));
    for (const auto& receiver : *receiversReply.find("receivers")->asList()) {
      EXPECT_TRUE(receivers.insert(*receiver.find("receiverId")->asString()).second);
      if (const Value* track = receiver.find("track")->find("id")) {
        EXPECT_TRUE(tracks.insert(*track->asString()).second)
            << "two receivers' tracks are both " << *track->asString();
      }
    }

    for (const auto& channel : channels_) {
      SCOPED_TRACE(channel.label + (channel.peer == caller_ ? " (caller)" : " (callee)"));
      std::vector<std::string> states, messages;
      for (const auto& event : dart.events(channel.events())) {
        if (!event.isValue()) continue;
        const Value& map = event.value();
        if (*map.find("event") == Value("dataChannelStateChanged")) {
          states.push_back(*map.find("state")->asString());
        } else if (*map.find("event") == Value("dataChannelReceiveMessage")) {
          messages.push_back(*map.find("data")->asString());
        }
      }
      int last = -1;
      for (const auto& state : states) {
        int at = static_cast<int>(std::find(kStates.begin(), kStates.end(), state) -
                                  kStates.begin());
        EXPECT_GT(at, last) << "state " << state << " told out of order or twice";
        last = at;
      }
      if (channel.listening && !channel.closed && isOpen(channel)) {
        EXPECT_TRUE(std::find(states.begin(), states.end(), "open") != states.end())
            << "open, and never told so";
      }
      if (channel.closedHere && channel.listeningAtClose) {
        EXPECT_TRUE(!states.empty() && states.back() == "closed") << "closed, and never told so";
      }
      if (channel.counterpart < 0) continue;
      const auto& sent = channels_[channel.counterpart].sent;
      if (channel.listening || channel.listeningAtClose) {
        EXPECT_EQ(messages, sent);
      } else {
        // Heard so far: what came before the listener went.
        EXPECT_TRUE(messages.size() <= sent.size() &&
                    std::equal(messages.begin(), messages.end(), sent.begin()));
      }
    }
  }

  void run(uint64_t seed, int steps) {
    random_.seed(seed);
    for (int i = 0; i < steps && !HasFailure(); ++i) {
      step();
      check();
    }
    if (HasFailure()) {
      std::ostringstream out;
      size_t from = trace_.size() > 16 ? trace_.size() - 16 : 0;
      for (size_t i = from; i < trace_.size(); ++i) out << "\n  " << i << ": " << trace_[i];
      ADD_FAILURE() << "seed " << seed << ", last steps:" << out.str();
    }
  }

  std::string caller_, callee_;
  std::vector<std::string> tracks_;
  std::mt19937_64 random_;
  std::vector<TransceiverModel> transceivers_;
  std::set<std::string> sender_ids_;
  std::vector<ChannelModel> channels_;
  size_t announced_ = 0;
  bool connected_ = false;
  int next_label_ = 0;
  int next_stream_id_ = 1000;  // clear of the ids in-band channels take
  int next_message_ = 0;
  std::vector<std::string> trace_;
};

// A screen share turned off and on, the same track sent twice, and a replaced track added back:
// each sender its own id, and the id removes that sender only.
TEST_F(PeerConnectionModelTest, EverySenderHasAnIdOfItsOwn) {
  const std::string share = tracks_[0];
  auto add = [&](const std::string& track) {
    auto reply = call("addTrack", on(caller_, {{"trackId", track}, {"streamIds", ValueList{}}}));
    ASSERT_TRUE(reply.isSuccess()) << reply.describe();
    noteNewSender(*reply.value.find("senderId")->asString());
    transceivers_.push_back({*reply.value.find("senderId")->asString(), track, "sendrecv"});
  };
  for (int round = 0; round < 3 && !HasFailure(); ++round) {
    add(share);
    if (HasFailure()) return;
    check();
    transceivers_.back().trackId.clear();
    transceivers_.back().direction = "recvonly";
    EXPECT_EQ(ok("removeTrack", on(caller_, {{"senderId", transceivers_.back().senderId}})),
              Value(ValueMap{{"result", true}}));
    check();
  }
  for (int twice = 0; twice < 2; ++twice) {
    auto reply = ok("addTransceiver", on(caller_, {{"trackId", tracks_[1]}}));
    noteNewSender(*reply.find("sender")->find("senderId")->asString());
    transceivers_.push_back(
        {*reply.find("sender")->find("senderId")->asString(), tracks_[1], "sendrecv"});
  }
  check();
  add(tracks_[2]);
  ok("rtpSenderReplaceTrack",
     on(caller_, {{"rtpSenderId", transceivers_.back().senderId}, {"trackId", share}}));
  transceivers_.back().trackId = share;
  add(tracks_[2]);
  negotiate();
  check();
}

// Channels made on a connected pair, in-band and negotiated, heard from a while later: "open"
// comes first, once.
TEST_F(PeerConnectionModelTest, ChannelsMadeWhileConnectedTellTheirOpening) {
  createDataChannel();  // gives the first offer its data section
  negotiate();
  check();
  for (int i = 0; i < 6; ++i) {
    const std::string label = "late" + std::to_string(i);
    ValueMap dictionary;
    if (i % 2 == 1) dictionary = {{"negotiated", true}, {"id", next_stream_id_++}};
    for (const auto& peer : {caller_, callee_}) {
      if (peer == callee_ && dictionary.empty()) continue;
      auto made = ok("createDataChannel",
                     on(peer, {{"label", label}, {"dataChannelDict", dictionary}}));
      channels_.push_back({peer, *made.find("flutterId")->asString(), label});
    }
    if (!dictionary.empty()) {
      const int count = static_cast<int>(channels_.size());
      channels_[count - 2].counterpart = count - 1;
      channels_[count - 1].counterpart = count - 2;
    }
  }
  check();
  for (auto& channel : channels_) {
    EXPECT_TRUE(dart.listen(channel.events()).isSuccess());
    channel.listening = true;
  }
  check();
  for (const auto& channel : channels_) {
    SCOPED_TRACE(channel.label);
    const auto& heard = dart.events(channel.events());
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(*heard.front().value().find("state"), Value("open"));
  }
}

// The Dart side closes a channel: if nobody listened then (never, or no longer), what waited goes
// with it and there is nothing left to listen to; a listener it had hears "closing" and "closed".
// The far end, closed by the other side, keeps what it told for its next listener.
TEST_F(PeerConnectionModelTest, AChannelTheDartSideClosesIsGoneWithWhatWaited) {
  createDataChannel();  // gives the first offer its data section
  negotiate();
  check();
  // The caller's ends, by their place in the model (which grows as the callee announces its own).
  const size_t unheard = channels_.size(), cancelled = unheard + 1, heard = unheard + 2;
  for (int i = 0; i < 3; ++i) {
    const std::string label = "closing" + std::to_string(i);
    auto made = ok("createDataChannel", on(caller_, {{"label", label}, {"dataChannelDict", {}}}));
    channels_.push_back({caller_, *made.find("flutterId")->asString(), label});
  }
  check();
  ASSERT_GE(channels_[unheard].counterpart, 0);
  listen(channels_[cancelled]);
  listen(channels_[heard]);
  check();
  cancel(channels_[cancelled]);
  for (size_t each : {unheard, cancelled, heard}) close(channels_[each]);
  check();
  for (size_t each : {unheard, cancelled}) listen(channels_[each]);
  check();
  EXPECT_TRUE(dart.events(channels_[unheard].events()).empty());
  // The far end of the channel closed before anyone listened heard nothing yet: all of it waits.
  const int far = channels_[unheard].counterpart;
  listen(channels_[far]);
  check();
  std::vector<std::string> states;
  for (const auto& event : eventsNamed(channels_[far].events(), "dataChannelStateChanged")) {
    states.push_back(*event.find("state")->asString());
  }
  EXPECT_EQ(states, (std::vector<std::string>{"open", "closing", "closed"}));
}

// One seed a test, so that ctest runs them side by side; a run of 60 steps grows a connection to
// a few dozen transceivers and channels.
class PeerConnectionSeededRun : public PeerConnectionModelTest,
                                public ::testing::WithParamInterface<uint64_t> {};

TEST_P(PeerConnectionSeededRun, MatchesTheModel) {
  const uint64_t given = environmentNumber("PEER_CONNECTION_MODEL_SEED", 0);
  run(given != 0 ? given : GetParam(),
      static_cast<int>(environmentNumber("PEER_CONNECTION_MODEL_STEPS", 60)));
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, PeerConnectionSeededRun, ::testing::Range<uint64_t>(1, 11));

}  // namespace
}  // namespace webrtc_host::testing
