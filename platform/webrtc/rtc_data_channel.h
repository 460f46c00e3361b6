// A data channel of a peer connection. State changes, messages and buffered-amount changes reach
// the delegate on a thread of the framework. A message sent counts in the buffered amount until
// the remote side has taken it.
//
// A channel may open, and hear from its peer, before whoever made it has had the time to become
// its delegate: what it reports before its first delegate is held, and told to that delegate in
// order once it is set. Messages held so are bounded (kHeldMessageBytes); past that they are
// dropped and counted in one log line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/dispatch.h"
#include "platform/webrtc/rtc_data_buffer.h"
#include "platform/webrtc/rtc_data_channel_configuration.h"

enum RTCDataChannelState : int {
  RTCDataChannelStateConnecting = 0,
  RTCDataChannelStateOpen = 1,
  RTCDataChannelStateClosing = 2,
  RTCDataChannelStateClosed = 3,
};

// "connecting", "open", "closing" or "closed"; null for any other value.
const char* RTCDataChannelStateName(int state);

class RTCDataChannel;

class RTCDataChannelDelegate {
 public:
  virtual ~RTCDataChannelDelegate() = default;
  virtual void dataChannelDidChangeState(RTCDataChannel& dataChannel) = 0;
  virtual void dataChannelDidReceiveMessageWithBuffer(RTCDataChannel& dataChannel,
                                                      const RTCDataBuffer& buffer) = 0;
  virtual void dataChannelDidChangeBufferedAmount(RTCDataChannel& dataChannel, uint64_t amount) = 0;
};

class RTCDataChannel : public std::enable_shared_from_this<RTCDataChannel> {
 public:
  static constexpr size_t kHeldMessageBytes = size_t{1} << 20;

  // Made by peer connections; notifications go through `queue`.
  RTCDataChannel(std::string label, RTCDataChannelConfiguration configuration,
                 dispatch_queue_t queue);
  RTCDataChannel(const RTCDataChannel&) = delete;
  RTCDataChannel& operator=(const RTCDataChannel&) = delete;

  const std::string& label() const { return label_; }
  int channelId() const;
  bool isOrdered() const { return configuration_.isOrdered; }
  int maxRetransmits() const { return configuration_.maxRetransmits; }
  bool isNegotiated() const { return configuration_.isNegotiated; }
  const std::string& protocol() const { return configuration_.protocol; }
  RTCDataChannelState readyState() const;
  uint64_t bufferedAmount() const;

  std::shared_ptr<RTCDataChannelDelegate> delegate() const;
  void setDelegate(std::weak_ptr<RTCDataChannelDelegate> delegate);

  // What the connection's statistics report of the channel (its state, and counts that only
  // grow).
  struct Statistics {
    RTCDataChannelState state = RTCDataChannelStateConnecting;
    bool wasOpened = false;
    bool leftOpen = false;
    uint64_t messagesSent = 0;
    uint64_t bytesSent = 0;
    uint64_t messagesReceived = 0;
    uint64_t bytesReceived = 0;
  };
  Statistics statistics() const;

  // False unless the channel is open; the message then reaches the remote channel.
  bool sendData(const RTCDataBuffer& buffer);
  void close();

 private:
  friend class RTCPeerConnection;
  friend class RTCDataChannelControl;

  void setChannelId(int channelId);
  // Runs once, on the channel's thread, after the channel has closed and said so.
  void setOnClosed(std::function<void()> onClosed);
  void reportClosed();
  // With mutex_ held: the new state, and what it means for the counts.
  void enterState(RTCDataChannelState state);
  // Pairs this channel with the remote one and opens it.
  void connect(const std::shared_ptr<RTCDataChannel>& remote);
  void changeState(RTCDataChannelState state);
  void receive(const RTCDataBuffer& buffer);
  void changeBufferedAmount(uint64_t amount);
  // The remote side took `sent` bytes.
  void drainBufferedAmount(uint64_t sent);
  // Tells the delegate, passing the amount before the change.
  void notifyBufferedAmount(uint64_t previous);
  // The remote side went away. Runs on the channel's thread.
  void remoteClosed();
  // Tells `bound`, or the current delegate when there is none, on the calling thread.
  void notifyState(const std::shared_ptr<RTCDataChannelDelegate>& bound);

  using Notification = std::function<void(RTCDataChannelDelegate&, RTCDataChannel&)>;
  struct Held {
    std::shared_ptr<RTCDataChannelDelegate> bound;
    Notification notification;
    size_t bytes;
  };
  // Tells `bound`, or the current delegate, on the channel's thread; before the first delegate,
  // and while what was held then waits to be told, holds it instead. `bytes`: a message's size.
  void tell(const std::shared_ptr<RTCDataChannelDelegate>& bound, Notification notification,
            size_t bytes = 0);
  // Tells the first delegate what was held for it, in order. Runs on the channel's thread.
  void tellHeld();

  std::string label_;
  RTCDataChannelConfiguration configuration_;
  dispatch_queue_t queue_;
  mutable std::mutex mutex_;
  int channel_id_;
  Statistics statistics_;  // its state is the channel's
  uint64_t buffered_amount_ = 0;
  std::weak_ptr<RTCDataChannelDelegate> delegate_;
  bool had_delegate_ = false;
  std::deque<Held> held_;
  size_t held_message_bytes_ = 0;
  size_t dropped_messages_ = 0;
  std::weak_ptr<RTCDataChannel> remote_;
  std::function<void()> on_closed_;
};
