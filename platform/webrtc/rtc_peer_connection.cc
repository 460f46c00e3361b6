/*
 * Implements the model peer connection's locked state getters, its stream, track, transceiver and
 * data-channel bookkeeping, and its negotiation-needed tracking. Each mutating call takes mutex_,
 * collects delegate callbacks in a local Notifications vector, and posts them to the signaling
 * queue only after the lock is released, so no delegate code runs under the lock. The helpers
 * noteNegotiationNeeded, negotiationNeeded and the change*State methods expect mutex_ to be held
 * and only append to the caller's vector. In this file, a transceiver's own mutex_ is taken only
 * while the connection's mutex_ is already held, and its fields are read and written directly.
 * close flips the states, then stops transceivers and channels and tells the transport peer
 * outside the lock.
 */
#include "platform/webrtc/rtc_peer_connection.h"

#include <algorithm>

#include "platform/foundation/ns_uuid.h"
#include "platform/webrtc/framework_log.h"
#include "platform/webrtc/framework_registry.h"
#include "platform/webrtc/media_kind.h"
#include "platform/webrtc/rtc_peer_connection_factory.h"

using webrtc_model::kindOf;

namespace {

// Builds exactly `length` characters from UUID strings with the dashes dropped, drawing another
// UUID while it is still short. Once the token is full, the inner loop keeps running but appends
// nothing. For example, with length 8 only the first 8 non-dash characters of one UUID are kept. A
// length of 0 returns an empty string without making any UUID.
std::string randomToken(size_t length) {
  std::string token;
  while (token.size() < length) {
    for (char c : NSUUID().UUIDString()) {
      if (c != '-' && token.size() < length) token += c;
    }
  }
  return token;
}

}  // namespace

// Members initialize in declaration order, so session_id_ (a freshly allocated port with "0000"
// appended) calls allocatePort before port_ does. The random tokens are 16 characters for the
// CNAME, 8 for the ICE ufrag and 24 for the ICE password.
RTCPeerConnection::RTCPeerConnection(std::shared_ptr<RTCPeerConnectionFactory> factory,
                                     RTCConfiguration configuration,
                                     RTCMediaConstraints constraints,
                                     std::weak_ptr<RTCPeerConnectionDelegate> delegate,
                                     dispatch_queue_t signalingQueue)
    : factory_(std::move(factory)),
      queue_(std::move(signalingQueue)),
      delegate_(std::move(delegate)),
      configuration_(std::move(configuration)),
      constraints_(std::move(constraints)),
      session_id_(std::to_string(webrtc_model::allocatePort()) + "0000"),
      cname_(randomToken(16)),
      ice_ufrag_(randomToken(8)),
      ice_pwd_(randomToken(24)),
      port_(webrtc_model::allocatePort()) {
  webrtc_model::frameworkLog(RTCLoggingSeverityInfo, "PeerConnection created");
}

RTCPeerConnection::~RTCPeerConnection() = default;

// Returns null once the delegate has been destroyed, because only a weak reference is held.
std::shared_ptr<RTCPeerConnectionDelegate> RTCPeerConnection::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void RTCPeerConnection::setDelegate(std::weak_ptr<RTCPeerConnectionDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

RTCConfiguration RTCPeerConnection::configuration() const {
  std::lock_guard lock(mutex_);
  return configuration_;
}

// A closed connection refuses every change. Otherwise the whole configuration is replaced, but
// only when the four listed fields are equal to the current ones.
bool RTCPeerConnection::setConfiguration(const RTCConfiguration& configuration) {
  std::lock_guard lock(mutex_);
  if (closed_ || configuration.bundlePolicy != configuration_.bundlePolicy ||
      configuration.rtcpMuxPolicy != configuration_.rtcpMuxPolicy ||
      configuration.keyType != configuration_.keyType ||
      configuration.sdpSemantics != configuration_.sdpSemantics) {
    return false;
  }
  configuration_ = configuration;
  return true;
}

RTCSignalingState RTCPeerConnection::signalingState() const {
  std::lock_guard lock(mutex_);
  return signaling_state_;
}

RTCIceConnectionState RTCPeerConnection::iceConnectionState() const {
  std::lock_guard lock(mutex_);
  return ice_connection_state_;
}

RTCIceGatheringState RTCPeerConnection::iceGatheringState() const {
  std::lock_guard lock(mutex_);
  return ice_gathering_state_;
}

RTCPeerConnectionState RTCPeerConnection::connectionState() const {
  std::lock_guard lock(mutex_);
  return connection_state_;
}

std::optional<RTCSessionDescription> RTCPeerConnection::localDescription() const {
  std::lock_guard lock(mutex_);
  return local_description_;
}

std::optional<RTCSessionDescription> RTCPeerConnection::remoteDescription() const {
  std::lock_guard lock(mutex_);
  return remote_description_;
}

std::vector<std::shared_ptr<RTCMediaStream>> RTCPeerConnection::localStreams() const {
  std::lock_guard lock(mutex_);
  return local_streams_;
}

// Senders and receivers of stopped transceivers are left out, whereas transceivers() returns
// stopped ones too.
std::vector<std::shared_ptr<RTCRtpSender>> RTCPeerConnection::senders() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<RTCRtpSender>> senders;
  for (const auto& transceiver : transceivers_) {
    if (!transceiver->isStopped()) senders.push_back(transceiver->sender());
  }
  return senders;
}

std::vector<std::shared_ptr<RTCRtpReceiver>> RTCPeerConnection::receivers() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<RTCRtpReceiver>> receivers;
  for (const auto& transceiver : transceivers_) {
    if (!transceiver->isStopped()) receivers.push_back(transceiver->receiver());
  }
  return receivers;
}

std::vector<std::shared_ptr<RTCRtpTransceiver>> RTCPeerConnection::transceivers() const {
  std::lock_guard lock(mutex_);
  return transceivers_;
}

// The stream is recorded under the lock, and the tracks are added after it is released because
// addTrack takes the same non-recursive mutex. This still returns true when some addTrack calls
// yield null, for example for a track that is already being sent.
bool RTCPeerConnection::addStream(const std::shared_ptr<RTCMediaStream>& stream) {
  if (!stream) return false;
  {
    std::lock_guard lock(mutex_);
    if (closed_ ||
        std::find(local_streams_.begin(), local_streams_.end(), stream) != local_streams_.end()) {
      return false;
    }
    local_streams_.push_back(stream);
  }
  for (const auto& track : stream->audioTracks()) addTrack(track, {stream->streamId()});
  for (const auto& track : stream->videoTracks()) addTrack(track, {stream->streamId()});
  return true;
}

// Works on the senders() snapshot, which skips stopped transceivers. Every sender with a track
// whose stream ids include this stream's id is removed, including a sender that was added under
// the same id by another stream.
void RTCPeerConnection::removeStream(const std::shared_ptr<RTCMediaStream>& stream) {
  if (!stream) return;
  {
    std::lock_guard lock(mutex_);
    auto found = std::find(local_streams_.begin(), local_streams_.end(), stream);
    if (found == local_streams_.end()) return;
    local_streams_.erase(found);
  }
  for (const auto& sender : senders()) {
    auto track = sender->track();
    if (!track) continue;
    auto ids = sender->streamIds();
    if (std::find(ids.begin(), ids.end(), stream->streamId()) != ids.end()) removeTrack(sender);
  }
}

// A track is rejected while any live sender already carries it. It first tries to reuse a
// remote-made idle transceiver; failing that, it creates a new one. Negotiation-needed is then
// checked and posted after unlocking.
std::shared_ptr<RTCRtpSender> RTCPeerConnection::addTrack(
    const std::shared_ptr<RTCMediaStreamTrack>& track, const std::vector<std::string>& streamIds) {
  if (!track) return nullptr;
  Notifications notifications;
  std::shared_ptr<RTCRtpSender> sender;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return nullptr;
    // Only the connection's senders count: a stopped transceiver's sender sends nothing.
    for (const auto& transceiver : transceivers_) {
      if (!transceiver->isStopped() && transceiver->sender()->track() == track) return nullptr;
    }
    // Any kind other than video is treated as audio.
    const RTCRtpMediaType media_type = track->kind() == kRTCMediaStreamTrackKindVideo
                                           ? RTCRtpMediaTypeVideo
                                           : RTCRtpMediaTypeAudio;
    // A transceiver the remote side made, that never sent, takes the track.
    for (const auto& transceiver : transceivers_) {
      std::lock_guard transceiver_lock(transceiver->mutex_);
      if (transceiver->media_type_ != media_type || transceiver->stopped_ ||
          !transceiver->negotiation_.created_by_remote || transceiver->sender_->track() ||
          webrtc_model::directionSends(transceiver->direction_)) {
        continue;
      }
      transceiver->sender_->setTrack(track);
      transceiver->sender_->setStreamIds(streamIds);
      // Adds sending to the direction: recvonly becomes sendrecv, and any other non-sending
      // direction (such as inactive) becomes sendonly.
      transceiver->direction_ = transceiver->direction_ == RTCRtpTransceiverDirectionRecvOnly
                                    ? RTCRtpTransceiverDirectionSendRecv
                                    : RTCRtpTransceiverDirectionSendOnly;
      sender = transceiver->sender_;
      break;
    }
    if (!sender) {
      RTCRtpTransceiverInit init;
      init.streamIds = streamIds;
      auto transceiver = makeTransceiver(media_type, track, init, "");
      // The flag marks transceivers made here rather than through addTransceiver*.
      transceiver->negotiation_.created_by_add_track = true;
      transceivers_.push_back(transceiver);
      sender = transceiver->sender();
    }
    noteNegotiationNeeded(notifications);
  }
  for (auto& notification : notifications) post(std::move(notification));
  return sender;
}

// Searches all transceivers, stopped ones included, by sender identity. Returns true even when the
// sender had no track.
bool RTCPeerConnection::removeTrack(const std::shared_ptr<RTCRtpSender>& sender) {
  if (!sender) return false;
  Notifications notifications;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    auto found = std::find_if(transceivers_.begin(), transceivers_.end(),
                              [&](const auto& entry) { return entry->sender() == sender; });
    if (found == transceivers_.end()) return false;
    auto& transceiver = *found;
    // Only the sending half is dropped: sendrecv becomes recvonly and sendonly becomes inactive,
    // while other directions stay as they are.
    sender->setTrack(nullptr);
    {
      std::lock_guard transceiver_lock(transceiver->mutex_);
      if (transceiver->direction_ == RTCRtpTransceiverDirectionSendRecv) {
        transceiver->direction_ = RTCRtpTransceiverDirectionRecvOnly;
      } else if (transceiver->direction_ == RTCRtpTransceiverDirectionSendOnly) {
        transceiver->direction_ = RTCRtpTransceiverDirectionInactive;
      }
    }
    noteNegotiationNeeded(notifications);
  }
  for (auto& notification : notifications) post(std::move(notification));
  return true;
}

// Unlike addTrack, this neither rejects a track that is already sent nor reuses a remote-made
// transceiver; it always appends a new one.
std::shared_ptr<RTCRtpTransceiver> RTCPeerConnection::addTransceiverWithTrack(
    const std::shared_ptr<RTCMediaStreamTrack>& track, const RTCRtpTransceiverInit& init) {
  if (!track) return nullptr;
  Notifications notifications;
  std::shared_ptr<RTCRtpTransceiver> transceiver;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return nullptr;
    const RTCRtpMediaType media_type = track->kind() == kRTCMediaStreamTrackKindVideo
                                           ? RTCRtpMediaTypeVideo
                                           : RTCRtpMediaTypeAudio;
    transceiver = makeTransceiver(media_type, track, init, "");
    transceivers_.push_back(transceiver);
    noteNegotiationNeeded(notifications);
  }
  for (auto& notification : notifications) post(std::move(notification));
  return transceiver;
}

std::shared_ptr<RTCRtpTransceiver> RTCPeerConnection::addTransceiverOfType(
    RTCRtpMediaType mediaType, const RTCRtpTransceiverInit& init) {
  if (mediaType != RTCRtpMediaTypeAudio && mediaType != RTCRtpMediaTypeVideo) return nullptr;
  Notifications notifications;
  std::shared_ptr<RTCRtpTransceiver> transceiver;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return nullptr;
    // The sender starts with no track; its id is a fresh UUID, because unique() replaces an empty
    // wanted id.
    transceiver = makeTransceiver(mediaType, nullptr, init, "");
    transceivers_.push_back(transceiver);
    noteNegotiationNeeded(notifications);
  }
  for (auto& notification : notifications) post(std::move(notification));
  return transceiver;
}

std::shared_ptr<RTCRtpTransceiver> RTCPeerConnection::makeTransceiver(
    RTCRtpMediaType mediaType, const std::shared_ptr<RTCMediaStreamTrack>& track,
    const RTCRtpTransceiverInit& init, const std::string& remoteTrackId) {
  // kindOf maps the media type to the kind string given to the sender.
  const std::string kind = kindOf(mediaType);
  // A sender is named after its track unless a sender of this connection was already (the same
  // track sent again, or replaced and added anew): then it gets a name of its own. A remote
  // track likewise keeps the id its peer gave only while no other track of this connection had it.
  auto unique = [](std::set<std::string>& given, const std::string& wanted) {
    std::string id = wanted;
    while (id.empty() || given.contains(id)) id = NSUUID().UUIDString();
    given.insert(id);
    return id;
  };
  std::string sender_id = unique(sender_ids_, track ? track->trackId() : "");
  auto sender = std::make_shared<RTCRtpSender>(std::move(sender_id), kind, track, init.streamIds,
                                               init.sendEncodings, cname_);
  const std::string track_id = unique(remote_track_ids_, remoteTrackId);
  // Every transceiver gets a receiving track up front, built on a fresh source under the unique
  // remote track id.
  std::shared_ptr<RTCMediaStreamTrack> remote_track;
  if (mediaType == RTCRtpMediaTypeVideo) {
    remote_track = RTCVideoTrack::create(std::make_shared<RTCVideoSource>(), track_id);
  } else {
    remote_track = std::make_shared<RTCAudioTrack>(std::make_shared<RTCAudioSource>(), track_id);
  }
  auto receiver = std::make_shared<RTCRtpReceiver>(NSUUID().UUIDString(), std::move(remote_track));
  // A new transceiver never starts stopped: a stopped init direction is turned into inactive.
  RTCRtpTransceiverDirection direction = init.direction;
  if (direction == RTCRtpTransceiverDirectionStopped)
    direction = RTCRtpTransceiverDirectionInactive;
  // The transceiver holds only a weak reference back, which avoids an ownership cycle;
  // weak_from_this is empty unless the connection is owned by a shared_ptr.
  return std::make_shared<RTCRtpTransceiver>(mediaType, std::move(sender), std::move(receiver),
                                             direction, weak_from_this());
}

void RTCPeerConnection::restartIce() {
  Notifications notifications;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // negotiationNeeded reports true while this flag stays set. Outside the stable state nothing
    // is announced now.
    ice_restart_pending_ = true;
    noteNegotiationNeeded(notifications);
  }
  for (auto& notification : notifications) post(std::move(notification));
}

// Only the first call does anything. Signaling, ICE connection and connection states become
// closed, but the gathering state is left unchanged.
void RTCPeerConnection::close() {
  Notifications notifications;
  std::vector<std::shared_ptr<RTCDataChannel>> channels;
  std::vector<std::shared_ptr<RTCRtpTransceiver>> transceivers;
  std::shared_ptr<RTCPeerConnection> peer;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    changeSignalingState(RTCSignalingStateClosed, notifications);
    changeIceConnectionState(RTCIceConnectionStateClosed, notifications);
    changeConnectionState(RTCPeerConnectionStateClosed, notifications);
    // Snapshots are taken under the lock and acted on after it. The onClosed callback installed in
    // adoptDataChannel takes mutex_, so channels must be closed with the lock released.
    channels = data_channels_.held();
    transceivers = transceivers_;
    peer = transport_peer_.lock();
    connected_ = false;
  }
  for (const auto& transceiver : transceivers) transceiver->stopInternal();
  for (const auto& channel : channels) channel->close();
  for (auto& notification : notifications) post(std::move(notification));
  // The transport peer learns of the close on its own signaling queue, and only if it is still
  // alive.
  if (peer) peer->onSignalingThread([](RTCPeerConnection& self) { self.peerClosed(); });
  webrtc_model::frameworkLog(RTCLoggingSeverityInfo, "PeerConnection closed");
}

std::shared_ptr<RTCDataChannel> RTCPeerConnection::dataChannelForLabel(
    const std::string& label, const RTCDataChannelConfiguration& configuration) {
  Notifications notifications;
  std::shared_ptr<RTCDataChannel> channel;
  bool open_now = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return nullptr;
    // Ids above 65534 are refused. A negative id is accepted only for channels that are not
    // negotiated.
    if (configuration.channelId > 65534 ||
        (configuration.isNegotiated && configuration.channelId < 0)) {
      return nullptr;
    }
    // A stream id names one open channel of the connection.
    if (configuration.channelId >= 0 &&
        std::any_of(data_channels_.held().begin(), data_channels_.held().end(),
                    [&](const auto& open) {
                      return open->channelId() == configuration.channelId &&
                             open->readyState() != RTCDataChannelStateClosed;
                    })) {
      return nullptr;
    }
    channel = std::make_shared<RTCDataChannel>(label, configuration, queue_);
    adoptDataChannel(channel);
    noteNegotiationNeeded(notifications);
    // If the transport is already connected, opening is queued on the signaling thread rather than
    // waiting for a later connect.
    open_now = connected_;
  }
  for (auto& notification : notifications) post(std::move(notification));
  if (open_now) onSignalingThread([](RTCPeerConnection& self) { self.openDataChannels(); });
  std::function<void(const std::shared_ptr<RTCDataChannel>&)> made;
  {
    std::lock_guard lock(mutex_);
    // The test hook is copied under the lock and called outside it, so the hook may call back into
    // the connection.
    made = data_channel_made_;
  }
  if (made) made(channel);
  return channel;
}

void RTCPeerConnection::adoptDataChannel(const std::shared_ptr<RTCDataChannel>& channel) {
  data_channels_.add(channel);
  // Once closed, nothing the connection does uses it: only its figures stay.
  channel->setOnClosed([weak = weak_from_this(), closed = channel.get()] {
    if (auto self = weak.lock()) self->releaseDataChannel(closed);
  });
}

void RTCPeerConnection::releaseDataChannel(const RTCDataChannel* channel) {
  // Declared before the lock_guard so that it is destroyed after the unlock; the channel's
  // destructor therefore runs without mutex_ held.
  std::shared_ptr<RTCDataChannel> released;  // let go of once the lock is
  std::lock_guard lock(mutex_);
  released = data_channels_.release(channel);
  std::erase(announced_channels_, channel);
}

void RTCPeerConnection::onSignalingThread(std::function<void(RTCPeerConnection&)> block) {
  auto self = shared_from_this();
  // The captured shared_ptr keeps the connection alive until the block has run.
  dispatch_async(queue_, [self, block = std::move(block)] { block(*self); });
}

void RTCPeerConnection::deliver(const Notifications& notifications) {
  if (notifications.empty()) return;
  // Runs synchronously on the caller's thread, with the delegate resolved once for the whole
  // batch.
  auto target = delegate();
  if (!target) return;
  for (const auto& notification : notifications) notification(*target, *this);
}

void RTCPeerConnection::post(Notification notification) {
  // The delegate is resolved now, not when the block runs: with no delegate at this moment, the
  // notification is dropped. The closure keeps both the delegate and the connection alive.
  auto target = delegate();
  if (!target) return;
  auto self = shared_from_this();
  dispatch_async(queue_, [self, target, notification = std::move(notification)] {
    notification(*target, *self);
  });
}

std::optional<NSError> RTCPeerConnection::takeInjectedFailure(Operation operation) {
  // A failure is one-shot: taking it removes it, so only the next call of that operation fails.
  auto found = injected_failures_.find(operation);
  if (found == injected_failures_.end()) return std::nullopt;
  NSError failure = found->second;
  injected_failures_.erase(found);
  return failure;
}

NSError RTCPeerConnection::error(const std::string& description) const {
  // Every error of this connection uses code -1 in the connection's error domain.
  return NSError{kRTCPeerConnectionErrorDomain, -1, description};
}

std::string RTCPeerConnection::stateName() const {
  switch (signaling_state_) {
    case RTCSignalingStateStable:
      return "stable";
    case RTCSignalingStateHaveLocalOffer:
      return "have-local-offer";
    case RTCSignalingStateHaveLocalPrAnswer:
      return "have-local-pranswer";
    case RTCSignalingStateHaveRemoteOffer:
      return "have-remote-offer";
    case RTCSignalingStateHaveRemotePrAnswer:
      return "have-remote-pranswer";
    // Closed and any unlisted value both print as "closed".
    default:
      return "closed";
  }
}

// Negotiation needed is announced once; it is announced again only after the connection has
// been stable with nothing left to negotiate, or when it becomes stable with changes the round
// did not cover.
void RTCPeerConnection::noteNegotiationNeeded(Notifications& out) {
  // Outside the stable state the flag is left as it is, so an announcement already made stays in
  // force through the round.
  if (closed_ || signaling_state_ != RTCSignalingStateStable) return;
  if (!negotiationNeeded()) {
    // Clearing the flag re-arms the announcement for the next change.
    negotiation_needed_ = false;
    return;
  }
  // A need that was already announced is not repeated.
  if (negotiation_needed_) return;
  negotiation_needed_ = true;
  announceNegotiationNeeded(out);
}

void RTCPeerConnection::returnedToStable(Notifications& out) {
  // Example: the flag was true before the round and the round left something uncovered.
  // noteNegotiationNeeded sees the flag still set and stays silent, so this announces it again. If
  // nothing is needed, the flag is cleared and nothing is sent.
  const bool needed_before = negotiation_needed_;
  noteNegotiationNeeded(out);
  if (needed_before && negotiation_needed_) announceNegotiationNeeded(out);
}

void RTCPeerConnection::announceNegotiationNeeded(Notifications& out) {
  out.push_back([](RTCPeerConnectionDelegate& delegate, RTCPeerConnection& connection) {
    {
      // State is re-checked at delivery, and the lock is released before the delegate runs so that
      // it may call back into the connection.
      std::lock_guard lock(connection.mutex_);
      // A round that began before this was delivered covers it already.
      if (connection.closed_ || !connection.negotiation_needed_ ||
          connection.signaling_state_ != RTCSignalingStateStable) {
        return;
      }
    }
    delegate.peerConnectionShouldNegotiate(connection);
  });
}

bool RTCPeerConnection::negotiationNeeded() const {
  if (ice_restart_pending_) return true;
  const auto* local = local_session_ ? &*local_session_ : nullptr;
  // Once any data channel has existed, the local description must carry an application section.
  if (data_channels_.everHadChannels()) {
    const bool has_data_section =
        local != nullptr &&
        std::any_of(local->media.begin(), local->media.end(),
                    [](const auto& m) { return m.kind == webrtc_model::kApplicationKind; });
    if (!has_data_section) return true;
  }
  for (const auto& transceiver : transceivers_) {
    std::lock_guard lock(transceiver->mutex_);
    const auto& negotiation = transceiver->negotiation_;
    const webrtc_model::SdpMediaSection* section =
        local != nullptr && !negotiation.mid.empty() ? local->section(negotiation.mid) : nullptr;
    // A stopped transceiver needs negotiation only while its section is still present and not
    // rejected.
    if (transceiver->stopped_) {
      if (section != nullptr && !section->rejected) return true;
      continue;
    }
    // A transceiver with no mid, or whose mid is absent from the local description, is new and
    // needs an offer.
    if (section == nullptr) return true;
    // A section the answer refused cannot be negotiated again.
    if (section->rejected) continue;
    // The offerer compares its own direction. The answerer compares the intersectDirections result
    // of its direction and the reverse of the remote direction, which defaults to sendrecv when
    // none is recorded.
    const auto agreed =
        was_offerer_ ? transceiver->direction_
                     : webrtc_model::intersectDirections(
                           transceiver->direction_,
                           webrtc_model::reverseDirection(negotiation.remote_direction.value_or(
                               RTCRtpTransceiverDirectionSendRecv)));
    if (section->direction != agreed) return true;
  }
  return false;
}

void RTCPeerConnection::changeSignalingState(RTCSignalingState state, Notifications& out) {
  // An unchanged state queues nothing, so the delegate sees each transition once; the lambda
  // captures the new value at the moment of the change.
  if (signaling_state_ == state) return;
  signaling_state_ = state;
  out.push_back([state](RTCPeerConnectionDelegate& delegate, RTCPeerConnection& connection) {
    delegate.peerConnectionDidChangeSignalingState(connection, state);
  });
}

void RTCPeerConnection::changeIceConnectionState(RTCIceConnectionState state, Notifications& out) {
  if (ice_connection_state_ == state) return;
  ice_connection_state_ = state;
  out.push_back([state](RTCPeerConnectionDelegate& delegate, RTCPeerConnection& connection) {
    delegate.peerConnectionDidChangeIceConnectionState(connection, state);
  });
}

void RTCPeerConnection::changeConnectionState(RTCPeerConnectionState state, Notifications& out) {
  if (connection_state_ == state) return;
  connection_state_ = state;
  out.push_back([state](RTCPeerConnectionDelegate& delegate, RTCPeerConnection& connection) {
    delegate.peerConnectionDidChangeConnectionState(connection, state);
  });
}

// Called by transceivers, outside the connection's lock, when their direction or state changes.
void RTCPeerConnection::transceiverChanged() {
  Notifications notifications;
  {
    std::lock_guard lock(mutex_);
    noteNegotiationNeeded(notifications);
  }
  for (auto& notification : notifications) post(std::move(notification));
}

void RTCPeerConnection::changeIceGatheringState(RTCIceGatheringState state, Notifications& out) {
  // As with the other change helpers, only a real transition queues a notification.
  if (ice_gathering_state_ == state) return;
  ice_gathering_state_ = state;
  out.push_back([state](RTCPeerConnectionDelegate& delegate, RTCPeerConnection& connection) {
    delegate.peerConnectionDidChangeIceGatheringState(connection, state);
  });
}
