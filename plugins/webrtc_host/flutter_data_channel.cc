/*
 * Bridges one data channel to the Dart side. The channel's delegate callbacks turn state changes,
 * messages and buffered-amount changes into event maps, which the QueuedEventSink holds, charged
 * to the shared budget, until onListen hands it a sink. The mutex guards the event channel, the
 * listening and closed flags and the last state told; did_close_ runs outside it, whenever the
 * close has been noted and a listener is attached, from setClosed or setEventSink. Every delegate
 * callback first locks owner_ and does nothing once it has expired.
 */
#include "plugins/webrtc_host/flutter_data_channel.h"

#include "platform/flutter/argument_reader.h"
#include "platform/foundation/utf8.h"

namespace webrtc_host {
namespace {

using flutter::Value;
using flutter::ValueMap;

}  // namespace

// events_ is built from eventChannelName(), which reads the two id members; they are declared
// before events_ and so are set first.
FlutterDataChannel::FlutterDataChannel(std::shared_ptr<RTCDataChannel> channel,
                                       std::string peerConnectionId, std::string flutterChannelId,
                                       std::weak_ptr<const void> owner,
                                       std::shared_ptr<EventByteBudget> eventBudget,
                                       std::function<void()> didClose)
    : channel_(std::move(channel)),
      peer_connection_id_(std::move(peerConnectionId)),
      flutter_channel_id_(std::move(flutterChannelId)),
      owner_(std::move(owner)),
      did_close_(std::move(didClose)),
      events_(eventChannelName(), std::move(eventBudget)) {}

std::shared_ptr<FlutterEventChannel> FlutterDataChannel::eventChannel() const {
  std::lock_guard lock(mutex_);
  return event_channel_;
}

void FlutterDataChannel::setEventChannel(std::shared_ptr<FlutterEventChannel> eventChannel) {
  std::lock_guard lock(mutex_);
  event_channel_ = std::move(eventChannel);
}

// The handler is unset after the lock is released, since this object's own listen callbacks take
// mutex_ through setEventSink.
void FlutterDataChannel::detachEventChannel() {
  std::shared_ptr<FlutterEventChannel> detached;
  {
    std::lock_guard lock(mutex_);
    detached = std::exchange(event_channel_, nullptr);
  }
  if (detached) detached->setStreamHandler(nullptr);
}

// The queue is switched first; then, under the lock, a listener arriving after the close triggers
// did_close_. A null sink clears listening_, so a close noted afterwards does not trigger it.
void FlutterDataChannel::setEventSink(FlutterEventSink sink) {
  const bool listening = sink != nullptr;
  if (listening) {
    events_.listen(std::move(sink));
  } else {
    events_.cancel();
  }
  bool heard_closing = false;
  {
    std::lock_guard lock(mutex_);
    listening_ = listening;
    heard_closing = closed_ && listening_;
  }
  if (heard_closing && did_close_) did_close_();
}

void FlutterDataChannel::setClosed() {
  bool heard_closing = false;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    heard_closing = listening_;
  }
  if (heard_closing && did_close_) did_close_();
}

void FlutterDataChannel::sendEvent(flutter::Value event, QueuedEventSink::Kind kind) {
  events_.send(std::move(event), kind);
}

std::optional<FlutterError> FlutterDataChannel::onListenWithArguments(
    const flutter::Value& /*arguments*/, FlutterEventSink events) {
  setEventSink(std::move(events));
  return std::nullopt;
}

std::optional<FlutterError> FlutterDataChannel::onCancelWithArguments(
    const flutter::Value& /*arguments*/) {
  setEventSink(nullptr);
  return std::nullopt;
}

void FlutterDataChannel::dataChannelDidChangeState(RTCDataChannel& /*dataChannel*/) {
  // Holding the locked owner keeps it alive for the rest of the callback.
  auto owner = owner_.lock();
  if (!owner) return;
  const int ready_state = channel_->readyState();
  {
    // A notification reads the state as it is when it runs: one that comes after the channel
    // moved on again finds the state the next one tells.
    std::lock_guard lock(mutex_);
    // States are told in rising order only: with the open state told, a late notification that
    // reads connecting, a lower value, is dropped, and a state read twice is told once.
    if (ready_state <= told_state_) return;
    told_state_ = ready_state;
  }
  // A state with no name is sent as a null "state".
  const char* state = RTCDataChannelStateName(ready_state);
  sendEvent(ValueMap{{"event", "dataChannelStateChanged"},
                     {"id", int32_t{channel_->channelId()}},
                     {"state", state != nullptr ? Value(std::string(state)) : Value()}},
            // A channel changes state a few times in its life; the Dart side needs each.
            QueuedEventSink::Kind::kEssential);
  // Only the first notification that reads closed gets here, since told_state_ stops repeats.
  if (ready_state == RTCDataChannelStateClosed) setClosed();
}

void FlutterDataChannel::dataChannelDidReceiveMessageWithBuffer(RTCDataChannel& /*dataChannel*/,
                                                                const RTCDataBuffer& buffer) {
  auto owner = owner_.lock();
  if (!owner) return;
  Value data;
  // Binary payloads go as bytes; text goes as a string only if it is valid UTF-8, otherwise "data"
  // is null while "type" still says text.
  if (buffer.isBinary()) {
    data = Value(buffer.data());
  } else {
    std::string text(buffer.data().begin(), buffer.data().end());
    if (foundation::isValidUtf8(text)) data = Value(std::move(text));
  }
  // Messages take the default droppable kind, unlike state changes.
  sendEvent(ValueMap{{"event", "dataChannelReceiveMessage"},
                     {"id", int32_t{channel_->channelId()}},
                     {"type", buffer.isBinary() ? "binary" : "text"},
                     {"data", std::move(data)}});
}

void FlutterDataChannel::dataChannelDidChangeBufferedAmount(RTCDataChannel& /*dataChannel*/,
                                                            uint64_t amount) {
  auto owner = owner_.lock();
  if (!owner) return;
  // bufferedAmount is read fresh from the channel, while changedAmount is the value the callback
  // was given.
  sendEvent(ValueMap{{"event", "dataChannelBufferedAmountChange"},
                     {"id", int32_t{channel_->channelId()}},
                     {"bufferedAmount", static_cast<int64_t>(channel_->bufferedAmount())},
                     {"changedAmount", static_cast<int64_t>(amount)}});
}

}  // namespace webrtc_host
