// Candidates, gathering and the in-memory network between peer connections of this process,
// and the data channels that open over it.
#include <algorithm>

#include "platform/webrtc/framework_log.h"
#include "platform/webrtc/framework_registry.h"
#include "platform/webrtc/rtc_peer_connection.h"

namespace {

constexpr const char* kLoopbackAddress = "127.0.0.1";
// Remote candidates kept per connection; a real exchange brings a few dozen at most.
constexpr size_t kMaxRemoteCandidates = 1000;

// Builds a UDP candidate line on the loopback address for the given port and user fragment, filed
// under the given section index and mid. The type defaults to host; any other type gets foundation
// "2" and the other priority.
RTCIceCandidate hostCandidate(uint32_t port, const std::string& ufrag, int mLineIndex,
                              const std::string& mid, const char* type = "host") {
  webrtc_model::SdpCandidate candidate;
  // type is a const char*, so it is wrapped in std::string to compare the text rather than the
  // pointer.
  candidate.foundation = type == std::string("host") ? "1" : "2";
  candidate.transport = "udp";
  candidate.priority = type == std::string("host") ? 2122260223 : 1686052607;
  candidate.address = kLoopbackAddress;
  candidate.port = port;
  candidate.type = type;
  candidate.ufrag = ufrag;
  return RTCIceCandidate(webrtc_model::writeCandidate(candidate), mLineIndex, mid);
}

}  // namespace

void RTCPeerConnection::addIceCandidate(const RTCIceCandidate& candidate,
                                        ErrorHandler completionHandler) {
  // Runs on the signaling thread, and the checks run in a fixed order. A closed connection wins
  // over an injected failure, which in turn wins over a missing remote description, the size cap,
  // a parse error and an unknown section.
  onSignalingThread([candidate, handler = std::move(completionHandler)](RTCPeerConnection& self) {
    std::optional<NSError> failure;
    {
      std::lock_guard lock(self.mutex_);
      if (self.closed_) {
        failure = self.error("The peer connection is closed");
      } else if (auto injected = self.takeInjectedFailure(Operation::addIceCandidate)) {
        failure = injected;
      } else if (!self.remote_session_) {
        failure = self.error("The remote description was null");
      } else if (self.remote_candidates_.size() >= kMaxRemoteCandidates) {
        failure = self.error("Too many remote ICE candidates");
      } else if (auto parsed = webrtc_model::parseCandidate(candidate.sdp()); !parsed) {
        failure = self.error("Failed to parse the ICE candidate");
      } else {
        const auto& media = self.remote_session_->media;
        // With an empty mid, the m-line index alone must fall inside the remote media list; with a
        // mid, only the mid is looked up and the index is ignored. Example: two remote sections,
        // empty mid and index 2, is refused.
        const bool known_section =
            candidate.sdpMid().empty()
                ? candidate.sdpMLineIndex() >= 0 &&
                      static_cast<size_t>(candidate.sdpMLineIndex()) < media.size()
                : self.remote_session_->section(candidate.sdpMid()) != nullptr;
        if (!known_section) {
          failure =
              self.error("The ICE candidate's media section is not in the remote description");
        } else {
          // The index is taken before the push, so it is exactly the new candidate's position. A
          // candidate without a ufrag is filed under the empty string, and a later candidate with
          // the same ufrag replaces the stored index.
          self.latest_remote_candidate_[parsed->ufrag] = self.remote_candidates_.size();
          self.remote_candidates_.push_back(candidate);
        }
      }
    }
    // The handler sees nullopt on success and runs after the lock is released.
    if (handler) handler(failure);
    // tryConnect takes mutex_ itself, so it must run outside the block above; the non-recursive
    // std::mutex would otherwise block.
    if (!failure) self.tryConnect();
  });
}

// Gathers at most once per local ufrag, so a description with a new ufrag gathers again.
// Notifications are collected under the lock and delivered only after it is released.
void RTCPeerConnection::gatherIfNeeded() {
  Notifications notifications;
  {
    std::lock_guard lock(mutex_);
    if (closed_ || !local_session_ || local_session_->ice_ufrag.empty()) return;
    const auto& media = local_session_->media;
    auto first = std::find_if(media.begin(), media.end(),
                              [](const auto& section) { return !section.rejected; });
    // Nothing to gather for until a section needs a transport.
    if (first == media.end() || local_session_->ice_ufrag == gathered_ufrag_) return;
    gathered_ufrag_ = local_session_->ice_ufrag;
    // The connection is registered under its fragment before the policy check, so peers that look
    // it up through endpointForUfrag find it even when the policy is none.
    webrtc_model::registerEndpoint(gathered_ufrag_, shared_from_this());
    if (configuration_.iceTransportPolicy == RTCIceTransportPolicyNone) return;
    // Gathering and complete are queued within one lock, so the delegate never observes a
    // half-finished gather.
    changeIceGatheringState(RTCIceGatheringStateGathering, notifications);
    // Relay-only gathering finds nothing: the model has no TURN servers.
    if (configuration_.iceTransportPolicy != RTCIceTransportPolicyRelay) {
      // The one candidate belongs to the first non-rejected section, with that section's index and
      // mid. Example: the first section rejected and the second not gives index 1.
      auto candidate = hostCandidate(port_, gathered_ufrag_,
                                     static_cast<int>(first - media.begin()), first->mid);
      local_candidates_.push_back(candidate);
      notifications.push_back(
          [candidate](RTCPeerConnectionDelegate& delegate, RTCPeerConnection& self) {
            delegate.peerConnectionDidGenerateIceCandidate(self, candidate);
          });
    }
    changeIceGatheringState(RTCIceGatheringStateComplete, notifications);
  }
  deliver(notifications);
}

void RTCPeerConnection::tryConnect() {
  std::string local_ufrag;
  std::string remote_ufrag;
  std::optional<RTCIceCandidate> remote_candidate;
  {
    std::lock_guard lock(mutex_);
    // Connecting needs both descriptions, a stable signaling state and a policy that allows host
    // candidates; otherwise nothing happens.
    if (closed_ || connected_ || !local_session_ || !remote_session_ ||
        signaling_state_ != RTCSignalingStateStable ||
        configuration_.iceTransportPolicy == RTCIceTransportPolicyNone ||
        configuration_.iceTransportPolicy == RTCIceTransportPolicyRelay) {
      return;
    }
    local_ufrag = local_session_->ice_ufrag;
    remote_ufrag = remote_session_->ice_ufrag;
    // The latest candidate that names this generation's fragment or none at all.
    std::optional<size_t> latest;
    // Takes the highest stored position among candidates without a ufrag and candidates of the
    // current remote ufrag. Example: position 0 with no ufrag and position 3 with ufrag "abc",
    // remote ufrag "abc", gives 3.
    for (const std::string& ufrag : {std::string(), remote_ufrag}) {
      auto found = latest_remote_candidate_.find(ufrag);
      if (found != latest_remote_candidate_.end()) {
        latest = std::max(latest.value_or(0), found->second);
      }
    }
    if (latest) remote_candidate = remote_candidates_[*latest];
    // With no usable candidate, connecting goes ahead only if the peer already reported this
    // connection reachable under the same remote ufrag.
    if (!remote_candidate && reachable_peer_ufrag_ != remote_ufrag) return;
  }
  auto peer = webrtc_model::endpointForUfrag(remote_ufrag);
  // A connection whose remote ufrag names itself is never paired with itself.
  if (!peer || peer.get() == this) return;
  uint32_t peer_port;
  {
    // Only the peer's lock is held here, never both locks at once. Two connections that connect to
    // each other therefore cannot block on opposite lock orders.
    std::lock_guard lock(peer->mutex_);
    // The peer must have applied this side's current ufrag as its remote one, so both ends agree
    // on the same generation.
    if (peer->closed_ || !peer->remote_session_ ||
        peer->remote_session_->ice_ufrag != local_ufrag) {
      return;
    }
    peer_port = peer->port_;
  }
  Notifications notifications;
  {
    std::lock_guard lock(mutex_);
    // State is checked again because the lock was dropped while the peer was inspected.
    if (closed_ || connected_) return;
    connected_ = true;
    ++selected_pair_changes_;
    transport_peer_ = peer;
    changeIceConnectionState(RTCIceConnectionStateChecking, notifications);
    changeConnectionState(RTCPeerConnectionStateConnecting, notifications);
    changeIceConnectionState(RTCIceConnectionStateConnected, notifications);
    changeConnectionState(RTCPeerConnectionStateConnected, notifications);
    // Uses the first gathered candidate, or else builds one on index 0 and mid "0"; the remote end
    // is the received candidate, or else a prflx one on the peer's port.
    RTCIceCandidate local = local_candidates_.empty() ? hostCandidate(port_, local_ufrag, 0, "0")
                                                      : local_candidates_.front();
    RTCIceCandidate remote =
        remote_candidate.value_or(hostCandidate(peer_port, remote_ufrag, 0, "0", "prflx"));
    notifications.push_back(
        [local, remote](RTCPeerConnectionDelegate& delegate, RTCPeerConnection& self) {
          delegate.peerConnectionDidChangeLocalCandidate(self, local, remote, 0,
                                                         "connectivity check succeeded");
        });
  }
  webrtc_model::frameworkLog(RTCLoggingSeverityInfo, "ICE connected to " + remote_ufrag);
  deliver(notifications);
  // Tells the peer under this side's ufrag, which lets the peer connect even if it never received
  // a remote candidate.
  peer->onSignalingThread(
      [local_ufrag](RTCPeerConnection& self) { self.peerReachable(local_ufrag); });
  openDataChannels();
}

// Records the ufrag that tryConnect accepts without a candidate. openDataChannels also runs
// directly, because tryConnect returns early when the connection is already up.
void RTCPeerConnection::peerReachable(const std::string& peerUfrag) {
  {
    std::lock_guard lock(mutex_);
    reachable_peer_ufrag_ = peerUfrag;
  }
  tryConnect();
  openDataChannels();
}

// Only a connected, open connection moves to disconnected. The peer reference is dropped, so
// openDataChannels stops until a new connect.
void RTCPeerConnection::peerClosed() {
  Notifications notifications;
  {
    std::lock_guard lock(mutex_);
    if (!connected_ || closed_) return;
    connected_ = false;
    transport_peer_.reset();
    changeIceConnectionState(RTCIceConnectionStateDisconnected, notifications);
    changeConnectionState(RTCPeerConnectionStateDisconnected, notifications);
  }
  deliver(notifications);
}

// Both descriptions must hold a non-rejected application section.
bool RTCPeerConnection::dataSectionNegotiated() const {
  return local_session_ && remote_session_ && local_session_->dataSection() != nullptr &&
         remote_session_->dataSection() != nullptr;
}

void RTCPeerConnection::openDataChannels() {
  std::shared_ptr<RTCPeerConnection> peer;
  std::vector<std::shared_ptr<RTCDataChannel>> to_open;
  {
    std::lock_guard lock(mutex_);
    // Channels are collected under the lock, but pairing happens after it is released, so the
    // peer's lock is never taken while this one is held.
    if (closed_ || !connected_ || !dataSectionNegotiated()) return;
    peer = transport_peer_.lock();
    if (!peer) return;
    // The offerer takes odd stream ids and the answerer even ones, so the two never collide.
    if (next_data_channel_id_ < 0) next_data_channel_id_ = was_offerer_ ? 1 : 0;
    // Only channels still connecting and not yet announced are handled; announced_channels_ holds
    // raw pointers purely for identity.
    for (const auto& channel : data_channels_.held()) {
      if (channel->readyState() != RTCDataChannelStateConnecting ||
          std::find(announced_channels_.begin(), announced_channels_.end(), channel.get()) !=
              announced_channels_.end()) {
        continue;
      }
      if (channel->channelId() < 0) {
        auto used = [&](int id) {
          return std::any_of(data_channels_.held().begin(), data_channels_.held().end(),
                             [id](const auto& entry) { return entry->channelId() == id; });
        };
        while (used(next_data_channel_id_)) next_data_channel_id_ += 2;
        channel->setChannelId(next_data_channel_id_);
        next_data_channel_id_ += 2;
      }
      announced_channels_.push_back(channel.get());
      to_open.push_back(channel);
    }
  }
  for (const auto& channel : to_open) {
    if (channel->isNegotiated()) {
      std::shared_ptr<RTCDataChannel> match;
      {
        std::lock_guard lock(peer->mutex_);
        // A peer channel matches when it is negotiated, has the same id and is still connecting;
        // if several match, the last one wins.
        for (const auto& candidate : peer->data_channels_.held()) {
          if (candidate->isNegotiated() && candidate->channelId() == channel->channelId() &&
              candidate->readyState() == RTCDataChannelStateConnecting) {
            match = candidate;
          }
        }
      }
      if (match) {
        channel->connect(match);
        match->connect(channel);
      } else {
        // The peer's own channel of this id finds this one when it opens.
        std::lock_guard lock(mutex_);
        // Removing the channel from the announced list lets a later call pick it up again.
        std::erase(announced_channels_, channel.get());
      }
      continue;
    }
    // An in-band channel sends its settings and a weak pointer to the peer's signaling thread,
    // where the peer builds the matching end.
    RTCDataChannelConfiguration configuration;
    configuration.isOrdered = channel->isOrdered();
    configuration.maxRetransmits = channel->maxRetransmits();
    configuration.protocol = channel->protocol();
    configuration.channelId = channel->channelId();
    std::weak_ptr<RTCDataChannel> weak = channel;
    peer->onSignalingThread(
        [label = channel->label(), configuration, weak](RTCPeerConnection& self) {
          self.acceptRemoteDataChannel(label, configuration, weak);
        });
  }
}

void RTCPeerConnection::acceptRemoteDataChannel(const std::string& label,
                                                RTCDataChannelConfiguration configuration,
                                                const std::weak_ptr<RTCDataChannel>& remote) {
  // If the announcing channel is gone by now, nothing is created.
  auto origin = remote.lock();
  if (!origin) return;
  auto channel = std::make_shared<RTCDataChannel>(label, configuration, queue_);
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    adoptDataChannel(channel);
    // Marked as announced so this side's openDataChannels does not announce it back to its origin.
    announced_channels_.push_back(channel.get());
  }
  // Both ends are open before anybody hears of the channel.
  channel->connect(origin);
  origin->connect(channel);
  deliver({[channel](RTCPeerConnectionDelegate& delegate, RTCPeerConnection& self) {
    delegate.peerConnectionDidOpenDataChannel(self, channel);
  }});
}
