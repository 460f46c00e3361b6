/*
 * Bridges one frame cryptor to the Dart side. The delegate callback turns each state change into
 * an event map for a QueuedEventSink, which holds events under its own kFrameCryptorEventBytes
 * budget until onListen hands it a sink. dispose tears down in order: the cryptor is switched off
 * and its delegate cleared, then the queue is cleared, then the event channel is unregistered
 * outside the lock.
 */
#include "plugins/webrtc_host/flutter_frame_cryptor.h"

namespace webrtc_host {
namespace {

// Any state value not listed is sent as "unknown".
std::string stringForFrameCryptorState(int state) {
  switch (state) {
    case RTCFrameCryptorStateNew:
      return "new";
    case RTCFrameCryptorStateOk:
      return "ok";
    case RTCFrameCryptorStateEncryptionFailed:
      return "encryptionFailed";
    case RTCFrameCryptorStateDecryptionFailed:
      return "decryptionFailed";
    case RTCFrameCryptorStateMissingKey:
      return "missingKey";
    case RTCFrameCryptorStateKeyRatcheted:
      return "keyRatcheted";
    case RTCFrameCryptorStateInternalError:
      return "internalError";
    default:
      return "unknown";
  }
}

}  // namespace

FlutterFrameCryptor::FlutterFrameCryptor(std::shared_ptr<RTCFrameCryptor> cryptor,
                                         std::weak_ptr<const void> owner,
                                         const std::string& eventChannelName)
    : cryptor_(std::move(cryptor)),
      owner_(std::move(owner)),
      events_(eventChannelName, std::make_shared<EventByteBudget>(kFrameCryptorEventBytes)) {}

void FlutterFrameCryptor::setEventChannel(std::shared_ptr<FlutterEventChannel> eventChannel) {
  std::lock_guard lock(mutex_);
  event_channel_ = std::move(eventChannel);
}

void FlutterFrameCryptor::sendEvent(flutter::Value event) { events_.send(std::move(event)); }

void FlutterFrameCryptor::dispose() {
  // The cryptor is disabled and its delegate cleared before the queue is cleared, so later state
  // changes no longer reach this object to refill it.
  cryptor_->setEnabled(false);
  cryptor_->setDelegate({});
  std::shared_ptr<FlutterEventChannel> event_channel;
  {
    std::lock_guard lock(mutex_);
    // Moved out under the lock, leaving the field empty, so a second dispose finds nothing to
    // unregister.
    event_channel = std::move(event_channel_);
  }
  events_.clear();
  // Outside the lock: the messenger may call back into this handler.
  if (event_channel) event_channel->setStreamHandler(nullptr);
}

std::optional<FlutterError> FlutterFrameCryptor::onListenWithArguments(
    const flutter::Value& /*arguments*/, FlutterEventSink events) {
  events_.listen(std::move(events));
  return std::nullopt;
}

std::optional<FlutterError> FlutterFrameCryptor::onCancelWithArguments(
    const flutter::Value& /*arguments*/) {
  events_.cancel();
  return std::nullopt;
}

void FlutterFrameCryptor::frameCryptorDidStateChangeWithParticipantId(
    RTCFrameCryptor& /*frameCryptor*/, const std::string& participantId, int state) {
  // Once the owner has expired, state changes are dropped without being queued.
  if (auto owner = owner_.lock()) {
    sendEvent(flutter::ValueMap{{"event", "frameCryptionStateChanged"},
                                {"participantId", participantId},
                                {"state", stringForFrameCryptorState(state)}});
  }
}

}  // namespace webrtc_host
