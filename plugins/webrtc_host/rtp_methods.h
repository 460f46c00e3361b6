// The RTP methods: what a peer connection sends and receives, its tracks, transceivers, senders
// and receivers. They reach only the connections and the local media they are given, the latter
// to find the tracks a call names.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "platform/flutter/flutter.h"
#include "plugins/webrtc_host/local_media_registry.h"
#include "plugins/webrtc_host/peer_connection_registry.h"

namespace webrtc_host {

class RtpMethods {
 public:
  RtpMethods(const PeerConnectionRegistry& peerConnections, const LocalMediaRegistry& localMedia)
      : peer_connections_(peerConnections), local_media_(localMedia) {}

  // The methods this set answers; the plug-in's method table names the call each one takes.
  void addTrack(const FlutterMethodCall& call, FlutterResult result);
  void removeTrack(const FlutterMethodCall& call, FlutterResult result);
  void addTransceiver(const FlutterMethodCall& call, FlutterResult result);
  void rtpTransceiverSetDirection(const FlutterMethodCall& call, FlutterResult result);
  void rtpTransceiverGetDirection(const FlutterMethodCall& call, FlutterResult result);
  void rtpTransceiverStop(const FlutterMethodCall& call, FlutterResult result);
  void rtpSenderSetParameters(const FlutterMethodCall& call, FlutterResult result);
  void rtpSenderReplaceTrack(const FlutterMethodCall& call, FlutterResult result);
  void rtpSenderSetStreams(const FlutterMethodCall& call, FlutterResult result);
  void getSenders(const FlutterMethodCall& call, FlutterResult result);
  void getReceivers(const FlutterMethodCall& call, FlutterResult result);
  void getTransceivers(const FlutterMethodCall& call, FlutterResult result);

 private:
  // The connection the call names and the sender its `key` names there; nulls after answering
  // that either is missing.
  std::pair<std::shared_ptr<FlutterPeerConnection>, std::shared_ptr<RTCRtpSender>> rtpSenderFor(
      const FlutterMethodCall& call, FlutterResult& result,
      std::string_view key = "rtpSenderId") const;
  // A local track, else a remote one of any connection; null when nothing matches.
  std::shared_ptr<RTCMediaStreamTrack> trackForId(const std::string& trackId) const;

  const PeerConnectionRegistry& peer_connections_;
  const LocalMediaRegistry& local_media_;
};

}  // namespace webrtc_host
