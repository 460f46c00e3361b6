// What the plug-in keeps for one data channel: its ids, its event channel and its events, queued
// while nobody listens and delivered in order when listening starts.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/flutter/flutter.h"
#include "platform/webrtc/rtc_data_channel.h"
#include "plugins/webrtc_host/queued_event_sink.h"

namespace webrtc_host {

// Also the channel's delegate: it turns every notification into an event while its owner lives.
class FlutterDataChannel : public FlutterStreamHandler, public RTCDataChannelDelegate {
 public:
  // The channel's waiting events are charged to `eventBudget`, shared with the other channels of
  // its peer connection. Once `owner` has expired, notifications are no longer reported.
  // `didClose` runs once the channel has closed and a listener has taken that news: on the
  // notifying thread, or on the listening one when listening starts after the close.
  FlutterDataChannel(std::shared_ptr<RTCDataChannel> channel, std::string peerConnectionId,
                     std::string flutterChannelId, std::weak_ptr<const void> owner,
                     std::shared_ptr<EventByteBudget> eventBudget,
                     std::function<void()> didClose = nullptr);

  const std::shared_ptr<RTCDataChannel>& channel() const { return channel_; }
  const std::string& peerConnectionId() const { return peer_connection_id_; }
  const std::string& flutterChannelId() const { return flutter_channel_id_; }
  // Where its events go: unique per connection and channel.
  std::string eventChannelName() const {
    return "WebRTCHost/dataChannelEvent" + peer_connection_id_ + flutter_channel_id_;
  }

  std::shared_ptr<FlutterEventChannel> eventChannel() const;
  void setEventChannel(std::shared_ptr<FlutterEventChannel> eventChannel);
  // Unregisters and forgets its event channel; the sink stays, so what the channel reports while
  // it closes still reaches the Dart side.
  void detachEventChannel();
  void setEventSink(FlutterEventSink sink);

  // Posts the event to the sink, or queues it while there is none.
  void sendEvent(flutter::Value event,
                 QueuedEventSink::Kind kind = QueuedEventSink::Kind::kDroppable);
  // Bytes of its events that wait for the Dart side.
  size_t heldEventBytes() const { return events_.heldBytes(); }

  std::optional<FlutterError> onListenWithArguments(const flutter::Value& arguments,
                                                    FlutterEventSink events) override;
  std::optional<FlutterError> onCancelWithArguments(const flutter::Value& arguments) override;

  void dataChannelDidChangeState(RTCDataChannel& dataChannel) override;
  void dataChannelDidReceiveMessageWithBuffer(RTCDataChannel& dataChannel,
                                              const RTCDataBuffer& buffer) override;
  void dataChannelDidChangeBufferedAmount(RTCDataChannel& dataChannel, uint64_t amount) override;

 private:
  std::shared_ptr<RTCDataChannel> channel_;
  std::string peer_connection_id_;
  std::string flutter_channel_id_;
  std::weak_ptr<const void> owner_;
  // Notes that the channel reported its close: `did_close_` runs once that and a listener meet,
  // here or in setEventSink, whichever comes last.
  void setClosed();

  const std::function<void()> did_close_;
  mutable std::mutex mutex_;
  std::shared_ptr<FlutterEventChannel> event_channel_;
  bool closed_ = false;
  bool listening_ = false;
  // The newest state told: a channel only moves on, and each state is told once.
  int told_state_ = -1;
  QueuedEventSink events_;
};

}  // namespace webrtc_host
