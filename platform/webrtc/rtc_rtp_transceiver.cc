/*
 * Holds a transceiver's wanted direction, stopped flag, codec preferences and the negotiation
 * state its owning peer connection writes, all guarded by one mutex. setDirection and stopInternal
 * change state under that mutex, then tell the owner through transceiverChanged after releasing
 * it. Codec preferences are checked against what the owner's factory can send or receive before
 * they are stored. The direction name table serves the SDP writer.
 */
#include "platform/webrtc/rtc_rtp_transceiver.h"

#include <algorithm>
#include <iterator>

#include "platform/webrtc/rtc_peer_connection.h"
#include "platform/webrtc/rtc_peer_connection_factory.h"

const char* RTCRtpTransceiverDirectionName(int direction) {
  // By value: send-receive 0 to stopped 4.
  static constexpr const char* kNames[] = {"sendrecv", "sendonly", "recvonly", "inactive",
                                           "stopped"};
  // Indexes by enum value; example: 4 gives "stopped" and 5 or -1 gives null.
  if (direction < 0 || direction >= static_cast<int>(std::size(kNames))) return nullptr;
  return kNames[direction];
}

namespace {

NSError transceiverError(const std::string& description) {
  // Every transceiver error uses code -1 in the peer connection error domain.
  return NSError{kRTCPeerConnectionErrorDomain, -1, description};
}

bool sameCodec(const RTCRtpCodecCapability& a, const RTCRtpCodecCapability& b) {
  // All five fields must match, including the whole parameter map.
  return a.name == b.name && a.kind == b.kind && a.clockRate == b.clockRate &&
         a.numChannels == b.numChannels && a.parameters == b.parameters;
}

}  // namespace

RTCRtpTransceiver::RTCRtpTransceiver(RTCRtpMediaType mediaType,
                                     std::shared_ptr<RTCRtpSender> sender,
                                     std::shared_ptr<RTCRtpReceiver> receiver,
                                     RTCRtpTransceiverDirection direction,
                                     std::weak_ptr<RTCPeerConnection> owner)
    : media_type_(mediaType),
      sender_(std::move(sender)),
      receiver_(std::move(receiver)),
      owner_(std::move(owner)),
      direction_(direction) {}

std::string RTCRtpTransceiver::mid() const {
  std::lock_guard lock(mutex_);
  return negotiation_.mid;
}

bool RTCRtpTransceiver::isStopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

RTCRtpTransceiverDirection RTCRtpTransceiver::direction() const {
  std::lock_guard lock(mutex_);
  return direction_;
}

bool RTCRtpTransceiver::currentDirection(RTCRtpTransceiverDirection* direction) const {
  std::lock_guard lock(mutex_);
  if (!negotiation_.current_direction) return false;
  // A null pointer lets a caller only ask whether a direction was negotiated.
  if (direction != nullptr) *direction = *negotiation_.current_direction;
  return true;
}

bool RTCRtpTransceiver::setDirection(RTCRtpTransceiverDirection direction,
                                     std::optional<NSError>* error) {
  {
    std::lock_guard lock(mutex_);
    // Only values 0 through 3 are accepted, and a stopped transceiver refuses all of them.
    if (stopped_ || direction == RTCRtpTransceiverDirectionStopped ||
        direction < RTCRtpTransceiverDirectionSendRecv ||
        direction > RTCRtpTransceiverDirectionInactive) {
      if (error != nullptr) *error = transceiverError("The transceiver cannot take that direction");
      return false;
    }
    // Setting the same direction succeeds without telling the owner.
    if (direction_ == direction) return true;
    direction_ = direction;
  }
  // The owner is called after mutex_ is released, so a call back into this transceiver's getters
  // does not block. Without an owner the change is kept and nobody is told.
  if (auto owner = owner_.lock()) owner->transceiverChanged();
  return true;
}

void RTCRtpTransceiver::stopInternal() {
  {
    std::lock_guard lock(mutex_);
    // Stopping twice does nothing the second time.
    if (stopped_) return;
    stopped_ = true;
    direction_ = RTCRtpTransceiverDirectionStopped;
    // The current direction is also set to stopped, so currentDirection reports it even before any
    // negotiation.
    negotiation_.current_direction = RTCRtpTransceiverDirectionStopped;
  }
  // The receiver's track is ended outside the lock.
  receiver_->track()->end();
  if (auto owner = owner_.lock()) owner->transceiverChanged();
}

bool RTCRtpTransceiver::setCodecPreferences(std::vector<RTCRtpCodecCapability> codecs,
                                            std::optional<NSError>* error) {
  // Any media type other than video is checked as audio.
  const std::string kind = media_type_ == RTCRtpMediaTypeVideo ? kRTCMediaStreamTrackKindVideo
                                                               : kRTCMediaStreamTrackKindAudio;
  // Checks run only while the owner is alive; without it the list is stored unchecked.
  if (auto owner = owner_.lock()) {
    auto sendable = owner->factory_->rtpSenderCapabilitiesForKind(kind).codecs;
    auto receivable = owner->factory_->rtpReceiverCapabilitiesForKind(kind).codecs;
    // All or nothing: one bad entry refuses the whole list and keeps the old preferences. An empty
    // list passes the loop and is stored.
    for (const auto& codec : codecs) {
      auto matches = [&](const RTCRtpCodecCapability& known) { return sameCodec(known, codec); };
      if (codec.kind != kind) {
        if (error != nullptr)
          *error = transceiverError("Codec kind does not match the transceiver");
        return false;
      }
      if (std::none_of(sendable.begin(), sendable.end(), matches) &&
          std::none_of(receivable.begin(), receivable.end(), matches)) {
        if (error != nullptr)
          *error = transceiverError("Invalid codec preferences: unknown codec " + codec.name);
        return false;
      }
    }
  }
  std::lock_guard lock(mutex_);
  codec_preferences_ = std::move(codecs);
  return true;
}

std::vector<RTCRtpCodecCapability> RTCRtpTransceiver::codecPreferences() const {
  std::lock_guard lock(mutex_);
  return codec_preferences_;
}
