// The capability methods: the codecs the factory "initialize" makes can send or receive, and a
// transceiver's codec preferences, which name codecs among the sending ones. They reach only that
// factory and the connections they are given.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/flutter/flutter.h"
#include "platform/webrtc/rtc_peer_connection_factory.h"
#include "plugins/webrtc_host/peer_connection_registry.h"

namespace webrtc_host {

class CapabilitiesMethods {
 public:
  // `factory` is the plug-in's slot, read at each call: it stays null until "initialize".
  CapabilitiesMethods(const std::shared_ptr<RTCPeerConnectionFactory>& factory,
                      const PeerConnectionRegistry& peerConnections)
      : factory_(factory), peer_connections_(peerConnections) {}

  // The methods this set answers; the plug-in's method table names the call each one takes.
  void getRtpReceiverCapabilities(const FlutterMethodCall& call, FlutterResult result);
  void getRtpSenderCapabilities(const FlutterMethodCall& call, FlutterResult result);
  void setCodecPreferences(const FlutterMethodCall& call, FlutterResult result);

 private:
  std::optional<RTCRtpCodecCapability> findCodecCapability(
      const std::string& kind, const std::string& name,
      const std::optional<std::map<std::string, std::string>>& parameters) const;

  const std::shared_ptr<RTCPeerConnectionFactory>& factory_;
  const PeerConnectionRegistry& peer_connections_;
};

}  // namespace webrtc_host
