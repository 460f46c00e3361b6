// The notifications of a peer connection: they keep its remote streams, remote tracks and data
// channels up to date and tell the Dart side on its event channel. They run on the framework's
// signaling thread.
#include "platform/dispatch/dispatch.h"
#include "platform/flutter/argument_reader.h"
#include "platform/foundation/ns_log.h"
#include "plugins/webrtc_host/flutter_peer_connection.h"
#include "plugins/webrtc_host/post_event.h"
#include "plugins/webrtc_host/rtp_maps.h"
#include "plugins/webrtc_host/state_strings.h"
#include "plugins/webrtc_host/weak_stream_handler.h"

namespace webrtc_host {
namespace {

using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;

// Builds a state event map with "event" and "state" keys. The "state" key is always present; its
// value goes through flutter::valueOrNull, so a string helper returning no value still produces
// the key.
Value stateEvent(const char* name, const std::optional<std::string>& state) {
  return ValueMap{{"event", name}, {"state", flutter::valueOrNull(state)}};
}

// The braces in int32_t{...} forbid narrowing, so if sdpMLineIndex ever returned a wider type this
// would fail to compile instead of silently truncating. It also pins the map entry to a 32-bit
// integer value.
Value candidateToMap(const RTCIceCandidate& candidate) {
  return ValueMap{{"candidate", candidate.sdp()},
                  {"sdpMLineIndex", int32_t{candidate.sdpMLineIndex()}},
                  {"sdpMid", candidate.sdpMid()}};
}

// The short track form of the stream and track events.
Value remoteTrackToMap(const RTCMediaStreamTrack& track) {
  // "label" repeats the track id, "remote" is always true and "readyState" is always "live",
  // whatever state the track is actually in.
  return ValueMap{{"id", track.trackId()},    {"kind", track.kind()},
                  {"label", track.trackId()}, {"enabled", track.isEnabled()},
                  {"remote", true},           {"readyState", "live"}};
}

}  // namespace

void FlutterPeerConnection::peerConnectionDidChangeSignalingState(
    RTCPeerConnection& /*peerConnection*/, RTCSignalingState state) {
  // Every notification first checks the weak owner. Once the owner has been destroyed, events are
  // dropped without touching the maps or the event sink.
  if (owner_.expired()) return;
  // A connection changes state a few times in its life; the Dart side needs each.
  sendEvent(stateEvent("signalingState", stringForSignalingState(state)),
            QueuedEventSink::Kind::kEssential);
}

void FlutterPeerConnection::peerConnectionDidChangeIceConnectionState(
    RTCPeerConnection& /*peerConnection*/, RTCIceConnectionState state) {
  if (owner_.expired()) return;
  // Like every state-change event in this file, this one is queued as kEssential; candidate,
  // stream, track and data-channel events use sendEvent's default kind.
  sendEvent(stateEvent("iceConnectionState", stringForICEConnectionState(state)),
            QueuedEventSink::Kind::kEssential);
}

void FlutterPeerConnection::peerConnectionDidChangeIceGatheringState(
    RTCPeerConnection& /*peerConnection*/, RTCIceGatheringState state) {
  if (owner_.expired()) return;
  sendEvent(stateEvent("iceGatheringState", stringForICEGatheringState(state)),
            QueuedEventSink::Kind::kEssential);
}

void FlutterPeerConnection::peerConnectionDidChangeConnectionState(
    RTCPeerConnection& /*peerConnection*/, RTCPeerConnectionState state) {
  if (owner_.expired()) return;
  sendEvent(stateEvent("peerConnectionState", stringForPeerConnectionState(state)),
            QueuedEventSink::Kind::kEssential);
}

void FlutterPeerConnection::peerConnectionDidGenerateIceCandidate(
    RTCPeerConnection& /*peerConnection*/, const RTCIceCandidate& candidate) {
  if (owner_.expired()) return;
  // Each candidate is sent as soon as it is generated, with the same three keys that
  // candidateToMap produces for the selected-pair event.
  sendEvent(ValueMap{{"event", "onCandidate"}, {"candidate", candidateToMap(candidate)}});
}

// Records every audio and video track under its id, then records the stream under its id. Only
// after that is onAddStream sent, so a Dart lookup triggered by the event finds all of them.
void FlutterPeerConnection::peerConnectionDidAddStream(
    RTCPeerConnection& /*peerConnection*/, const std::shared_ptr<RTCMediaStream>& stream) {
  if (owner_.expired()) return;
  ValueList audio_tracks;
  for (const auto& track : stream->audioTracks()) {
    setRemoteTrack(track->trackId(), track);
    audio_tracks.push_back(remoteTrackToMap(*track));
  }
  ValueList video_tracks;
  for (const auto& track : stream->videoTracks()) {
    setRemoteTrack(track->trackId(), track);
    video_tracks.push_back(remoteTrackToMap(*track));
  }
  // The stream is recorded after its tracks; its id is read again for the event below.
  setRemoteStream(stream->streamId(), stream);
  sendEvent(ValueMap{{"event", "onAddStream"},
                     {"streamId", stream->streamId()},
                     {"audioTracks", std::move(audio_tracks)},
                     {"videoTracks", std::move(video_tracks)}});
}

void FlutterPeerConnection::peerConnectionDidRemoveStream(
    RTCPeerConnection& /*peerConnection*/, const std::shared_ptr<RTCMediaStream>& stream) {
  if (owner_.expired()) return;
  // Two or more entries for the same stream instance only produce a log line; removal continues as
  // normal.
  if (remoteStreamEntryCount(*stream) >= 2) {
    NSLog("didRemoveStream - more than one stream entry found for stream instance with id: %s",
          stream->streamId().c_str());
  }
  // Only the stream's tracks are dropped from the remote track map here; no remote stream entry is
  // removed in this method.
  for (const auto& track : stream->videoTracks()) removeRemoteTrack(track->trackId());
  for (const auto& track : stream->audioTracks()) removeRemoteTrack(track->trackId());
  sendEvent(ValueMap{{"event", "onRemoveStream"}, {"streamId", stream->streamId()}});
}

void FlutterPeerConnection::peerConnectionMediaStreamDidAddTrack(
    RTCPeerConnection& /*peerConnection*/, const std::shared_ptr<RTCMediaStream>& stream,
    const std::shared_ptr<RTCMediaStreamTrack>& track) {
  if (owner_.expired()) return;
  // The track and its stream are recorded before the event is sent, so a follow-up lookup by
  // either id succeeds.
  setRemoteTrack(track->trackId(), track);
  setRemoteStream(stream->streamId(), stream);
  sendEvent(ValueMap{{"event", "onAddTrack"},
                     {"streamId", stream->streamId()},
                     {"trackId", track->trackId()},
                     {"track", remoteTrackToMap(*track)}});
}

void FlutterPeerConnection::peerConnectionMediaStreamDidRemoveTrack(
    RTCPeerConnection& /*peerConnection*/, const std::shared_ptr<RTCMediaStream>& stream,
    const std::shared_ptr<RTCMediaStreamTrack>& track) {
  if (owner_.expired()) return;
  // The event is built from the track object passed in, so it can still be described after its map
  // entry is gone.
  removeRemoteTrack(track->trackId());
  sendEvent(ValueMap{{"event", "onRemoveTrack"},
                     {"streamId", stream->streamId()},
                     {"trackId", track->trackId()},
                     {"track", remoteTrackToMap(*track)}});
}

// Sends onTrack for a new receiver, with every stream it belongs to. A receiver may have no track;
// in that case nothing is recorded, and mediaTrackToMap receives the empty pointer. When there are
// several streams, only the first is recorded as a remote stream, although all of them appear in
// the event.
void FlutterPeerConnection::peerConnectionDidAddReceiver(
    RTCPeerConnection& /*peerConnection*/, const std::shared_ptr<RTCRtpReceiver>& receiver,
    const std::vector<std::shared_ptr<RTCMediaStream>>& streams) {
  if (owner_.expired()) return;
  const auto& track = receiver->track();
  // The remote track and stream are recorded whether or not anybody listens yet, so that the
  // lookups find them once the Dart side asks.
  if (track) setRemoteTrack(track->trackId(), track);
  if (!streams.empty()) setRemoteStream(streams.front()->streamId(), streams.front());

  ValueList stream_maps;
  for (const auto& stream : streams) stream_maps.push_back(mediaStreamToMap(*stream, flutter_id_));
  ValueMap event{{"event", "onTrack"},
                 {"track", mediaTrackToMap(track)},
                 {"receiver", receiverToMap(*receiver)},
                 {"streams", std::move(stream_maps)}};
  const auto& connection = connection_;
  // The transceiver key is added only under Unified Plan. The receiver is matched by receiverId
  // against every transceiver's receiver; under other semantics the event has no "transceiver"
  // entry.
  if (connection->configuration().sdpSemantics == RTCSdpSemanticsUnifiedPlan) {
    for (const auto& transceiver : connection->transceivers()) {
      if (transceiver->receiver() &&
          transceiver->receiver()->receiverId() == receiver->receiverId()) {
        event.set("transceiver", transceiverToMap(*transceiver));
      }
    }
  }
  sendEvent(std::move(event));
}

// Carries no payload; the Dart side learns only that negotiation is needed.
void FlutterPeerConnection::peerConnectionShouldNegotiate(RTCPeerConnection& /*peerConnection*/) {
  if (owner_.expired()) return;
  sendEvent(ValueMap{{"event", "onRenegotiationNeeded"}});
}

void FlutterPeerConnection::peerConnectionDidOpenDataChannel(
    RTCPeerConnection& /*peerConnection*/, const std::shared_ptr<RTCDataChannel>& dataChannel) {
  if (owner_.expired()) return;
  // A channel that reports id -1 is ignored: nothing is recorded and no event is sent.
  if (dataChannel->channelId() == -1) return;
  // The channel is registered immediately on the signaling thread. The label, id and Flutter id
  // are copied into the block, because it runs on the main queue after this callback has returned.
  auto channel = addDataChannel(dataChannel);
  const std::string flutter_id = channel->flutterChannelId();
  auto event_channel = channel->eventChannel();
  std::weak_ptr<FlutterPeerConnection> weak_peer = weak_from_this();
  dispatch_async(dispatch_get_main_queue(),
                 [event_channel, channel, weak_peer, label = dataChannel->label(),
                  channel_id = dataChannel->channelId(), flutter_id] {
                   auto peer = weak_peer.lock();
                   // Closed in the meantime: its channels' event channels are gone for good.
                   if (!peer || peer->dataChannel(flutter_id) != channel) return;
                   // The stream handler is installed before didOpenDataChannel is sent, so the
                   // channel's event channel already has a handler when the Dart side hears of it.
                   event_channel->setStreamHandler(std::make_shared<WeakStreamHandler>(channel));
                   peer->sendEvent(ValueMap{{"event", "didOpenDataChannel"},
                                            {"id", int32_t{channel_id}},
                                            {"label", label},
                                            {"flutterId", flutter_id}});
                 });
}

void FlutterPeerConnection::peerConnectionDidChangeLocalCandidate(
    RTCPeerConnection& /*peerConnection*/, const RTCIceCandidate& local,
    const RTCIceCandidate& remote, int lastDataReceivedMs, const std::string& reason) {
  if (owner_.expired()) return;
  // lastDataReceivedMs is sent as a 32-bit integer, using the same non-narrowing brace form as
  // sdpMLineIndex.
  sendEvent(ValueMap{{"event", "onSelectedCandidatePairChanged"},
                     {"local", candidateToMap(local)},
                     {"remote", candidateToMap(remote)},
                     {"reason", reason},
                     {"lastDataReceivedMs", int32_t{lastDataReceivedMs}}});
}

// Nothing the Dart side hears of.
void FlutterPeerConnection::peerConnectionDidRemoveIceCandidates(
    RTCPeerConnection& /*peerConnection*/, const std::vector<RTCIceCandidate>& /*candidates*/) {}
void FlutterPeerConnection::peerConnectionDidStartReceivingOnTransceiver(
    RTCPeerConnection& /*peerConnection*/,
    const std::shared_ptr<RTCRtpTransceiver>& /*transceiver*/) {}
// Removing a receiver leaves the remote track map untouched; tracks leave it only through the
// stream and track removal notifications above.
void FlutterPeerConnection::peerConnectionDidRemoveReceiver(
    RTCPeerConnection& /*peerConnection*/, const std::shared_ptr<RTCRtpReceiver>& /*receiver*/) {}

}  // namespace webrtc_host
