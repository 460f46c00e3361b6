// Applying local and remote descriptions: mids, receivers, remote streams and the negotiated
// directions and codecs.
#include <algorithm>

#include "platform/webrtc/framework_log.h"
#include "platform/webrtc/media_kind.h"
#include "platform/webrtc/rtc_peer_connection.h"

using webrtc_model::kindOf;
using webrtc_model::SdpMediaSection;
using webrtc_model::SdpSession;

namespace {

RTCRtpCodecParameters toCodecParameters(const webrtc_model::SdpCodec& codec,
                                        const std::string& kind) {
  RTCRtpCodecParameters parameters;
  parameters.name = codec.name;
  parameters.payloadType = codec.payload_type;
  parameters.clockRate = codec.clock_rate;
  parameters.numChannels = codec.channels;
  parameters.parameters = codec.parameters;
  parameters.kind = kind;
  return parameters;
}

void addTrackToStream(RTCMediaStream& stream, const std::shared_ptr<RTCMediaStreamTrack>& track) {
  if (auto audio = std::dynamic_pointer_cast<RTCAudioTrack>(track)) stream.addAudioTrack(audio);
  if (auto video = std::dynamic_pointer_cast<RTCVideoTrack>(track)) stream.addVideoTrack(video);
}

void removeTrackFromStream(RTCMediaStream& stream,
                           const std::shared_ptr<RTCMediaStreamTrack>& track) {
  if (auto audio = std::dynamic_pointer_cast<RTCAudioTrack>(track)) stream.removeAudioTrack(audio);
  if (auto video = std::dynamic_pointer_cast<RTCVideoTrack>(track)) stream.removeVideoTrack(video);
}

}  // namespace

void RTCPeerConnection::setLocalDescription(const RTCSessionDescription& sdp,
                                            ErrorHandler completionHandler) {
  setDescription(DescriptionSide::local, sdp, std::move(completionHandler));
}

void RTCPeerConnection::setRemoteDescription(const RTCSessionDescription& sdp,
                                             ErrorHandler completionHandler) {
  setDescription(DescriptionSide::remote, sdp, std::move(completionHandler));
}

// Both sides follow one state machine, mirrored: what is "own" for a local description is
// "other" for a remote one.
void RTCPeerConnection::setDescription(DescriptionSide side, const RTCSessionDescription& sdp,
                                       ErrorHandler completionHandler) {
  // The work is queued on the signaling thread; the lambda keeps its own copy of the description
  // and the moved handler, so the caller's objects need not outlive the call.
  onSignalingThread([side, sdp, handler = std::move(completionHandler)](RTCPeerConnection& self) {
    const bool local = side == DescriptionSide::local;
    // States are named from this side's view: for a local description own_offer is
    // have-local-offer and other_offer is have-remote-offer, and a remote description swaps them.
    const RTCSignalingState own_offer =
        local ? RTCSignalingStateHaveLocalOffer : RTCSignalingStateHaveRemoteOffer;
    const RTCSignalingState other_offer =
        local ? RTCSignalingStateHaveRemoteOffer : RTCSignalingStateHaveLocalOffer;
    // For a local description this is have-local-pranswer, so a final local answer may follow this
    // side's own provisional answer as well as a remote offer; the remote case mirrors it.
    const RTCSignalingState other_provisional_answer =
        local ? RTCSignalingStateHaveLocalPrAnswer : RTCSignalingStateHaveRemotePrAnswer;
    auto apply = [&](RTCSdpType type, const SdpSession& session, Notifications& out) {
      local ? self.applyLocal(type, session, out) : self.applyRemote(type, session, out);
    };
    // Errors and delegate notifications are only collected while mutex_ is held, so neither the
    // delegate nor the completion handler runs under the lock.
    std::optional<NSError> failure;
    Notifications notifications;
    {
      std::lock_guard lock(self.mutex_);
      std::string reason;
      std::optional<SdpSession> session;
      // Checks run in order: closed, an injected failure for this operation, rollback, parsing,
      // then signaling state; the first that fails decides the error.
      if (self.closed_) {
        failure = self.error("The peer connection is closed");
      } else if (auto injected = self.takeInjectedFailure(
                     local ? Operation::setLocalDescription : Operation::setRemoteDescription)) {
        failure = injected;
      } else if (sdp.type() == RTCSdpTypeRollback) {
        // Rollback is accepted only while this side's offer is pending, and its text is never
        // parsed; the apply functions ignore the empty session and restore their stable copies.
        if (self.signaling_state_ != own_offer) {
          failure = self.error("Called in wrong state: " + self.stateName());
        } else {
          apply(RTCSdpTypeRollback, SdpSession(), notifications);
        }
      } else if (session = webrtc_model::parseSdp(sdp.sdp(), &reason); !session) {
        failure = self.error(std::string("Failed to parse the ") + (local ? "local" : "remote") +
                             " description: " + reason);
      } else {
        // An offer is allowed in stable or as a re-offer over this side's pending offer; any other
        // type is handled as an answer. Example: a remote answer in have-local-offer matches
        // other_offer and is accepted.
        const bool offer = sdp.type() == RTCSdpTypeOffer;
        const bool allowed = offer ? (self.signaling_state_ == RTCSignalingStateStable ||
                                      self.signaling_state_ == own_offer)
                                   : (self.signaling_state_ == other_offer ||
                                      self.signaling_state_ == other_provisional_answer);
        if (!allowed) {
          failure = self.error("Called in wrong state: " + self.stateName());
        } else {
          (local ? self.local_description_ : self.remote_description_) = sdp;
          apply(sdp.type(), *session, notifications);
        }
      }
    }
    // Notifications reach the delegate before the completion handler runs; on failure nothing was
    // applied, so the list is empty.
    self.deliver(notifications);
    if (handler) handler(failure);
    if (failure) return;
    // Gathering starts only after a local description; tryConnect runs after either side succeeds.
    if (local) self.gatherIfNeeded();
    self.tryConnect();
  });
}

// Transceivers that never finished a negotiation, having no current direction, lose the mid and
// m-line index they were given so the next offer assigns them afresh; negotiated ones keep theirs.
void RTCPeerConnection::rolledBack(Notifications& out) {
  for (const auto& transceiver : transceivers_) {
    std::lock_guard lock(transceiver->mutex_);
    if (!transceiver->negotiation_.current_direction) {
      transceiver->negotiation_.mid.clear();
      transceiver->negotiation_.mline_index.reset();
    }
  }
  changeSignalingState(RTCSignalingStateStable, out);
  returnedToStable(out);
}

// An application section records the data mid and m-line index and marks the mid applied so
// nextMid never reuses it; true tells callers to skip transceiver matching.
bool RTCPeerConnection::noteDataSection(const webrtc_model::SdpMediaSection& section,
                                        size_t index) {
  if (section.kind != webrtc_model::kApplicationKind) return false;
  data_mid_ = section.mid;
  applied_mids_.insert(section.mid);
  data_mline_index_ = index;
  return true;
}

// When several transceivers share the mid the last one wins; the result is null when none matches.
std::shared_ptr<RTCRtpTransceiver> RTCPeerConnection::transceiverForMid(
    const std::string& mid) const {
  std::shared_ptr<RTCRtpTransceiver> found;
  for (const auto& transceiver : transceivers_) {
    if (transceiver->mid() == mid) found = transceiver;
  }
  return found;
}

// Rollback restores the description and session saved at the last stable point.
void RTCPeerConnection::applyLocal(RTCSdpType type, const SdpSession& session, Notifications& out) {
  if (type == RTCSdpTypeRollback) {
    local_description_ = stable_local_description_;
    local_session_ = stable_local_session_;
    rolledBack(out);
    return;
  }
  local_session_ = session;
  // Credentials are adopted only when a non-empty ufrag differs from the current one; this is how
  // the fresh ufrag of a restart offer takes effect and clears the pending restart.
  if (!session.ice_ufrag.empty() && session.ice_ufrag != ice_ufrag_) {
    ice_ufrag_ = session.ice_ufrag;
    ice_pwd_ = session.ice_pwd;
    ice_restart_pending_ = false;
  }
  for (size_t index = 0; index < session.media.size(); ++index) {
    const auto& section = session.media[index];
    if (noteDataSection(section, index)) continue;
    // Matching is by mid first; only in an offer does an unmatched section claim the first
    // transceiver, in creation order, that has no mid, is not stopped and has the section's kind.
    auto match = transceiverForMid(section.mid);
    if (!match && type == RTCSdpTypeOffer) {
      for (const auto& transceiver : transceivers_) {
        if (transceiver->mid().empty() && !transceiver->isStopped() &&
            kindOf(transceiver->mediaType()) == section.kind) {
          match = transceiver;
          break;
        }
      }
    }
    if (!match) continue;
    std::lock_guard lock(match->mutex_);
    match->negotiation_.mid = section.mid;
    match->negotiation_.mline_index = index;
    applied_mids_.insert(section.mid);
  }
  // Any type other than offer or provisional answer is a final answer: back to stable, then
  // directions and codecs are settled.
  if (type == RTCSdpTypeOffer) {
    was_offerer_ = true;
    changeSignalingState(RTCSignalingStateHaveLocalOffer, out);
  } else if (type == RTCSdpTypePrAnswer) {
    changeSignalingState(RTCSignalingStateHaveLocalPrAnswer, out);
  } else {
    changeSignalingState(RTCSignalingStateStable, out);
    finishNegotiation(out);
  }
}

void RTCPeerConnection::applyRemote(RTCSdpType type, const SdpSession& session,
                                    Notifications& out) {
  // A remote rollback also removes transceivers its offer created that never reached a current
  // direction.
  if (type == RTCSdpTypeRollback) {
    remote_description_ = stable_remote_description_;
    remote_session_ = stable_remote_session_;
    std::erase_if(transceivers_, [](const auto& transceiver) {
      std::lock_guard lock(transceiver->mutex_);
      return transceiver->negotiation_.created_by_remote &&
             !transceiver->negotiation_.current_direction;
    });
    rolledBack(out);
    return;
  }
  remote_session_ = session;
  // The state change is reported before the tracks the description brings.
  if (type == RTCSdpTypeOffer) {
    was_offerer_ = false;
    changeSignalingState(RTCSignalingStateHaveRemoteOffer, out);
  } else if (type == RTCSdpTypePrAnswer) {
    changeSignalingState(RTCSignalingStateHaveRemotePrAnswer, out);
  } else {
    changeSignalingState(RTCSignalingStateStable, out);
  }
  applyRemoteSections(session, type == RTCSdpTypeOffer, out);
  // Provisional answers leave negotiation open; only a final answer settles directions and codecs.
  if (type == RTCSdpTypeAnswer) finishNegotiation(out);
}

// Creates and stores the stream on first use, so every section naming the same id shares one
// stream object.
std::shared_ptr<RTCMediaStream> RTCPeerConnection::remoteStream(const std::string& streamId) {
  auto& stream = remote_streams_[streamId];
  if (!stream) stream = std::make_shared<RTCMediaStream>(streamId);
  return stream;
}

void RTCPeerConnection::applyRemoteSections(const SdpSession& session, bool isOffer,
                                            Notifications& out) {
  const bool plan_b = configuration_.sdpSemantics == RTCSdpSemanticsPlanB;
  for (size_t index = 0; index < session.media.size(); ++index) {
    const auto& section = session.media[index];
    if (noteDataSection(section, index)) continue;
    auto transceiver = transceiverForMid(section.mid);
    // An offered section with an unknown mid first reuses an unnegotiated, unstopped addTrack
    // transceiver of its kind; failing that, unless rejected, a receive-only transceiver is made
    // and flagged so a remote rollback can drop it.
    if (!transceiver && isOffer) {
      for (const auto& entry : transceivers_) {
        std::lock_guard lock(entry->mutex_);
        if (entry->negotiation_.mid.empty() && !entry->stopped_ &&
            entry->negotiation_.created_by_add_track &&
            kindOf(entry->media_type_) == section.kind) {
          transceiver = entry;
          break;
        }
      }
      if (!transceiver && !section.rejected) {
        RTCRtpTransceiverInit init;
        init.direction = RTCRtpTransceiverDirectionRecvOnly;
        const auto media_type = section.kind == kRTCMediaStreamTrackKindVideo
                                    ? RTCRtpMediaTypeVideo
                                    : RTCRtpMediaTypeAudio;
        transceiver = makeTransceiver(media_type, nullptr, init, section.track_id);
        transceiver->negotiation_.created_by_remote = true;
        transceivers_.push_back(transceiver);
      }
    }
    // Reached for an answer naming an unknown mid, or a rejected offered section with no reusable
    // transceiver.
    if (!transceiver) continue;

    // A rejected section counts as inactive whatever direction it states.
    const auto remote_direction =
        section.rejected ? RTCRtpTransceiverDirectionInactive : section.direction;
    bool starts = false;
    bool stops = false;
    {
      std::lock_guard lock(transceiver->mutex_);
      auto& negotiation = transceiver->negotiation_;
      negotiation.mid = section.mid;
      negotiation.mline_index = index;
      applied_mids_.insert(section.mid);
      negotiation.remote_direction = remote_direction;
      negotiation.remote_stream_ids = section.stream_ids;
      // The remote side sending means this side receives; a stopped transceiver never receives.
      // starts and stops fire only on change: receiving false with remote sendrecv gives starts,
      // receiving true with remote recvonly gives stops, and an unchanged direction gives neither,
      // so a repeated offer announces nothing again.
      const bool sends = webrtc_model::directionSends(remote_direction) && !transceiver->stopped_;
      starts = sends && !negotiation.receiving;
      stops = !sends && negotiation.receiving;
      negotiation.receiving = sends;
    }
    const auto& receiver = transceiver->receiver();
    const auto& track = receiver->track();
    if (starts) {
      std::vector<std::shared_ptr<RTCMediaStream>> streams;
      // The track joins each listed stream, created on demand; under Plan B only a stream new to
      // this section is announced.
      for (const auto& stream_id : section.stream_ids) {
        const bool is_new = remote_streams_.find(stream_id) == remote_streams_.end();
        auto stream = remoteStream(stream_id);
        addTrackToStream(*stream, track);
        streams.push_back(stream);
        if (plan_b && is_new) {
          out.push_back([stream](RTCPeerConnectionDelegate& delegate, RTCPeerConnection& self) {
            delegate.peerConnectionDidAddStream(self, stream);
          });
        }
      }
      // The receiver is announced once per start with the streams just joined, an empty list when
      // the section names no stream ids.
      out.push_back(
          [receiver, streams](RTCPeerConnectionDelegate& delegate, RTCPeerConnection& self) {
            delegate.peerConnectionDidAddReceiver(self, receiver, streams);
          });
      if (!plan_b) {
        out.push_back([transceiver](RTCPeerConnectionDelegate& delegate, RTCPeerConnection& self) {
          delegate.peerConnectionDidStartReceivingOnTransceiver(self, transceiver);
        });
      }
    } else if (stops) {
      // On a stop the track leaves every remote stream, not only listed ones; under Plan B a
      // stream left with no tracks is announced and erased, otherwise it stays in the map.
      for (auto entry = remote_streams_.begin(); entry != remote_streams_.end();) {
        auto stream = entry->second;
        removeTrackFromStream(*stream, track);
        if (plan_b && stream->audioTracks().empty() && stream->videoTracks().empty()) {
          out.push_back([stream](RTCPeerConnectionDelegate& delegate, RTCPeerConnection& self) {
            delegate.peerConnectionDidRemoveStream(self, stream);
          });
          entry = remote_streams_.erase(entry);
        } else {
          ++entry;
        }
      }
      out.push_back([receiver](RTCPeerConnectionDelegate& delegate, RTCPeerConnection& self) {
        delegate.peerConnectionDidRemoveReceiver(self, receiver);
      });
    }
  }
}

// Both sessions are needed; the answer is the remote session when this side offered and the local
// one otherwise, and its codecs are the negotiated ones.
void RTCPeerConnection::finishNegotiation(Notifications& out) {
  if (!local_session_ || !remote_session_) return;
  const SdpSession& answer = was_offerer_ ? *remote_session_ : *local_session_;
  for (const auto& transceiver : transceivers_) {
    const std::string mid = transceiver->mid();
    const SdpMediaSection* local = local_session_->section(mid);
    const SdpMediaSection* remote = remote_session_->section(mid);
    // Transceivers without a mid, or whose mid is missing from either session, get no direction or
    // codecs.
    if (mid.empty() || local == nullptr || remote == nullptr) continue;
    const auto local_direction =
        local->rejected ? RTCRtpTransceiverDirectionInactive : local->direction;
    const auto remote_direction =
        remote->rejected ? RTCRtpTransceiverDirectionInactive : remote->direction;
    {
      std::lock_guard lock(transceiver->mutex_);
      if (!transceiver->stopped_) {
        // The direction combines the local direction with the reversed remote one, rejected
        // sections counting as inactive; a stopped transceiver keeps its previous value.
        transceiver->negotiation_.current_direction = webrtc_model::intersectDirections(
            local_direction, webrtc_model::reverseDirection(remote_direction));
      }
    }
    // Sender and receiver get one list, in the answer's order with its payload types; it is empty
    // when the answer lacks the mid.
    std::vector<RTCRtpCodecParameters> codecs;
    if (const SdpMediaSection* negotiated = answer.section(mid)) {
      for (const auto& codec : negotiated->codecs) {
        codecs.push_back(toCodecParameters(codec, kindOf(transceiver->mediaType())));
      }
    }
    transceiver->sender()->setNegotiatedCodecs(codecs);
    transceiver->receiver()->setNegotiatedCodecs(std::move(codecs));
  }
  // These copies are what a later rollback restores on either side.
  stable_local_description_ = local_description_;
  stable_remote_description_ = remote_description_;
  stable_local_session_ = local_session_;
  stable_remote_session_ = remote_session_;
  returnedToStable(out);
}
