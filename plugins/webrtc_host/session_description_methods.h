// The session-description methods: offers and answers, the local and remote descriptions, remote
// candidates and statistics. They reach only the connections they are given; the operations that
// complete later answer from the framework's completion handlers, on its signaling thread.
#pragma once

#include <string>

#include "platform/flutter/flutter.h"
#include "platform/webrtc/rtc_peer_connection.h"
#include "plugins/webrtc_host/peer_connection_registry.h"

namespace webrtc_host {

class SessionDescriptionMethods {
 public:
  explicit SessionDescriptionMethods(const PeerConnectionRegistry& peerConnections)
      : peer_connections_(peerConnections) {}

  // The methods this set answers; the plug-in's method table names the call each one takes.
  void createOffer(const FlutterMethodCall& call, FlutterResult result);
  void createAnswer(const FlutterMethodCall& call, FlutterResult result);
  // "setLocalDescription" and "setRemoteDescription".
  void setDescription(const FlutterMethodCall& call, FlutterResult result);
  void addCandidate(const FlutterMethodCall& call, FlutterResult result);
  void getLocalDescription(const FlutterMethodCall& call, FlutterResult result);
  void getRemoteDescription(const FlutterMethodCall& call, FlutterResult result);
  void getStats(const FlutterMethodCall& call, FlutterResult result);

 private:
  static void getStatsForTrackId(const std::string& trackId, RTCPeerConnection& peerConnection,
                                 FlutterResult result);

  const PeerConnectionRegistry& peer_connections_;
};

}  // namespace webrtc_host
