#include "plugins/webrtc_host/peer_connection_lookup.h"

#include "platform/flutter/argument_reader.h"

namespace webrtc_host {

std::shared_ptr<FlutterPeerConnection> peerConnectionFor(const PeerConnectionRegistry& registry,
                                                         const FlutterMethodCall& call,
                                                         FlutterResult& result,
                                                         const std::string& failureCode) {
  auto peer = registry.find(
      flutter::ArgumentReader(call.arguments).string("peerConnectionId").value_or(""));
  if (!peer) {
    result(FlutterError{failureCode.empty() ? call.method + "Failed" : failureCode,
                        "Error: peerConnection not found!", nullptr});
  }
  return peer;
}

}  // namespace webrtc_host
