// The one lookup of the connection a call's "peerConnectionId" names, shared by every method set
// that works on a connection, so an unknown id is answered the same way before any other argument
// is read.
#pragma once

#include <memory>
#include <string>

#include "platform/flutter/flutter.h"
#include "plugins/webrtc_host/peer_connection_registry.h"

namespace webrtc_host {

// The named connection; null after answering that none is, under `failureCode` or else
// "<method>Failed".
std::shared_ptr<FlutterPeerConnection> peerConnectionFor(const PeerConnectionRegistry& registry,
                                                         const FlutterMethodCall& call,
                                                         FlutterResult& result,
                                                         const std::string& failureCode = {});

// The transceiver "transceiverId" names on the call's connection; null after answering that
// either is missing, under `failureCode` or else "<method>Failed".
std::shared_ptr<RTCRtpTransceiver> transceiverFor(const PeerConnectionRegistry& registry,
                                                  const FlutterMethodCall& call,
                                                  FlutterResult& result,
                                                  const std::string& failureCode = {});

}  // namespace webrtc_host
