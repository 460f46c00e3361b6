// Data channels of the model: what a send does to the buffered amount, and notifications that
// reach a delegate released right after the change.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <tuple>

#include "platform/webrtc/rtc_default_video_decoder_factory.h"
#include "platform/webrtc/rtc_default_video_encoder_factory.h"
#include "platform/webrtc/rtc_peer_connection.h"
#include "platform/webrtc/rtc_peer_connection_factory.h"
#include "platform/webrtc/testing/peer_connection_controls.h"

namespace {

class Recorder : public RTCDataChannelDelegate {
 public:
  void dataChannelDidChangeState(RTCDataChannel& channel) override {
    record("state " + std::to_string(channel.readyState()));
  }
  void dataChannelDidReceiveMessageWithBuffer(RTCDataChannel&,
                                              const RTCDataBuffer& buffer) override {
    record("message " + std::to_string(buffer.data().size()));
  }
  void dataChannelDidChangeBufferedAmount(RTCDataChannel& channel, uint64_t previous) override {
    record("buffered " + std::to_string(previous) + "->" +
           std::to_string(channel.bufferedAmount()));
  }
  bool waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return log_.size() >= count; });
  }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  void record(std::string line) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(line));
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> log_;
};

// Hands its record to `out` when it goes away.
class ReleasedRecorder : public Recorder {
 public:
  explicit ReleasedRecorder(std::vector<std::string>* out) : out_(out) {}
  ~ReleasedRecorder() override { *out_ = log(); }

 private:
  std::vector<std::string>* out_;
};

std::shared_ptr<RTCPeerConnectionFactory> makeFactory() {
  return RTCPeerConnectionFactory::initWithAudioDeviceModuleType(
      0, false, std::make_shared<RTCDefaultVideoEncoderFactory>(),
      std::make_shared<RTCDefaultVideoDecoderFactory>(), nullptr);
}

// Two connected connections and a negotiated channel of theirs, open before anyone is its delegate.
struct OpenPair {
  explicit OpenPair(int channelId) {
    RTCDataChannelConfiguration negotiated;
    negotiated.isNegotiated = true;
    negotiated.channelId = channelId;
    sending = left->dataChannelForLabel("pair", negotiated);
    receiving = right->dataChannelForLabel("pair", negotiated);
    connected = webrtc::testing::connectPeerConnections(left, right);
  }
  std::shared_ptr<RTCPeerConnectionFactory> factory = makeFactory();
  std::shared_ptr<RTCPeerConnection> left =
      factory->peerConnectionWithConfiguration(RTCConfiguration(), RTCMediaConstraints(), {});
  std::shared_ptr<RTCPeerConnection> right =
      factory->peerConnectionWithConfiguration(RTCConfiguration(), RTCMediaConstraints(), {});
  std::shared_ptr<RTCDataChannel> sending, receiving;
  bool connected = false;
};

TEST(RtcDataChannelTest, SendsCountUntilTakenAndClosingReachesAReleasedDelegate) {
  OpenPair pair(9);
  ASSERT_TRUE(pair.connected);
  auto [sending, receiving] = std::tie(pair.sending, pair.receiving);

  // Both opened before anyone was their delegate: the first delegate hears it first.
  auto sender_log = std::make_shared<Recorder>();
  std::vector<std::string> receiver_record;
  auto receiver_log = std::make_shared<ReleasedRecorder>(&receiver_record);
  sending->setDelegate(sender_log);
  receiving->setDelegate(receiver_log);
  ASSERT_TRUE(sending->sendData(RTCDataBuffer(std::vector<uint8_t>(100, 1), true)));
  ASSERT_TRUE(sender_log->waitFor(3));
  ASSERT_TRUE(receiver_log->waitFor(2));
  EXPECT_EQ(sender_log->log()[0], "state 1");
  EXPECT_EQ(sender_log->log()[1].substr(0, 12), "buffered 0->");
  EXPECT_EQ(sender_log->log()[2], "buffered 100->0");
  EXPECT_EQ(sending->bufferedAmount(), 0u);

  // Closed and let go of at once: the delegate of the moment still hears "closing", "closed".
  receiving->close();
  receiver_log.reset();
  webrtc::testing::waitForSignalingThread(*pair.right);
  webrtc::testing::waitForSignalingThread(*pair.left);
  EXPECT_EQ(receiver_record,
            (std::vector<std::string>{"state 1", "message 100", "state 2", "state 3"}));
  ASSERT_TRUE(sender_log->waitFor(5));
  EXPECT_EQ(sender_log->log()[3], "state 2");
  EXPECT_EQ(sender_log->log()[4], "state 3");
}

// What a channel reports before its first delegate is held for it, in order and once, and what
// comes while that is told waits behind it; messages held so are bounded.
TEST(RtcDataChannelTest, WhatAChannelReportsBeforeItsFirstDelegateIsToldToIt) {
  OpenPair pair(4);
  ASSERT_TRUE(pair.connected);
  auto [sending, receiving] = std::tie(pair.sending, pair.receiving);
  auto sender_log = std::make_shared<Recorder>();
  sending->setDelegate(sender_log);
  const size_t kMessages = RTCDataChannel::kHeldMessageBytes / (256 * 1024) + 2;
  for (size_t i = 0; i < kMessages; ++i) {
    ASSERT_TRUE(sending->sendData(RTCDataBuffer(std::vector<uint8_t>(256 * 1024, 1), true)));
  }
  ASSERT_TRUE(sender_log->waitFor(1 + 2 * kMessages));
  webrtc::testing::waitForSignalingThread(*pair.right);

  auto receiver_log = std::make_shared<Recorder>();
  receiving->setDelegate(receiver_log);
  receiving->setDelegate(receiver_log);  // a second setting tells nothing again
  ASSERT_TRUE(sending->sendData(RTCDataBuffer(std::vector<uint8_t>(1, 1), true)));
  ASSERT_TRUE(receiver_log->waitFor(kMessages - 1));
  webrtc::testing::waitForSignalingThread(*pair.right);
  auto heard = receiver_log->log();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), "state 1");
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "state 1"), 1);
  // What did not fit was dropped; the message sent once a delegate listened came after the rest.
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "message 262144"),
            static_cast<long>(RTCDataChannel::kHeldMessageBytes / (256 * 1024)));
  EXPECT_EQ(heard.back(), "message 1");
}

// Two channels under one stream id could not tell their messages apart.
TEST(RtcDataChannelTest, AnIdInUseOnTheConnectionIsRefusedUntilItsChannelCloses) {
  auto factory = makeFactory();
  auto connection =
      factory->peerConnectionWithConfiguration(RTCConfiguration(), RTCMediaConstraints(), {});
  RTCDataChannelConfiguration negotiated;
  negotiated.isNegotiated = true;
  negotiated.channelId = 3;
  RTCDataChannelConfiguration chosen;
  chosen.channelId = 3;
  auto first = connection->dataChannelForLabel("first", negotiated);
  ASSERT_TRUE(first);
  EXPECT_FALSE(connection->dataChannelForLabel("again", negotiated));
  EXPECT_FALSE(connection->dataChannelForLabel("chosen", chosen));
  chosen.channelId = 5;
  EXPECT_TRUE(connection->dataChannelForLabel("other", chosen));
  EXPECT_TRUE(connection->dataChannelForLabel("unnumbered", RTCDataChannelConfiguration()));
  EXPECT_TRUE(connection->dataChannelForLabel("unnumbered", RTCDataChannelConfiguration()));

  first->close();
  webrtc::testing::waitForSignalingThread(*connection);
  ASSERT_EQ(first->readyState(), RTCDataChannelStateClosed);
  EXPECT_TRUE(connection->dataChannelForLabel("after", negotiated));
}

}  // namespace
