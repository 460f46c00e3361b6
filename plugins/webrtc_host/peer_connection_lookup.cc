/*
 * Resolves the connection a call names, and the transceiver on that connection, for every handler
 * that needs them. On failure each function answers the call itself and returns null, so the
 * caller only checks for null and returns. The error code is `failureCode`, or the method name
 * plus "Failed" when that is empty, so "getSenders" fails as "getSendersFailed".
 */
#include "plugins/webrtc_host/peer_connection_lookup.h"

#include "platform/flutter/argument_reader.h"
#include "plugins/webrtc_host/rtp_maps.h"

namespace webrtc_host {

std::shared_ptr<FlutterPeerConnection> peerConnectionFor(const PeerConnectionRegistry& registry,
                                                         const FlutterMethodCall& call,
                                                         FlutterResult& result,
                                                         const std::string& failureCode) {
  // A missing or non-string "peerConnectionId" becomes the empty string, which is looked up like
  // any other id.
  auto peer = registry.find(
      flutter::ArgumentReader(call.arguments).string("peerConnectionId").value_or(""));
  if (!peer) {
    result(FlutterError{failureCode.empty() ? call.method + "Failed" : failureCode,
                        "Error: peerConnection not found!", nullptr});
  }
  return peer;
}

std::shared_ptr<RTCRtpTransceiver> transceiverFor(const PeerConnectionRegistry& registry,
                                                  const FlutterMethodCall& call,
                                                  FlutterResult& result,
                                                  const std::string& failureCode) {
  auto peer = peerConnectionFor(registry, call, result, failureCode);
  if (!peer) return nullptr;
  // The transceiver is matched by its mid, the same value transceiverToMap reports as
  // "transceiverId".
  auto transceiver = rtpTransceiverForId(
      *peer->peerConnection(),
      flutter::ArgumentReader(call.arguments).string("transceiverId").value_or(""));
  if (!transceiver) {
    result(FlutterError{failureCode.empty() ? call.method + "Failed" : failureCode,
                        "Error: transcevier not found!", nullptr});
  }
  return transceiver;
}

}  // namespace webrtc_host
