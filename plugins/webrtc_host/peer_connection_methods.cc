/*
 * Runs the calls that create, configure, query and close peer connections, and keeps each live
 * connection in a registry under a fresh UUID. A connection enters the registry only once the
 * factory has made it and its per-connection event channel is attached. Later calls find it by
 * "peerConnectionId", either through peerConnectionFor or directly. Closing removes it from the
 * registry first, then closes the framework connection and detaches its data channels' delegates
 * and event channels. The DTMF reply arrives asynchronously on the main queue.
 */
#include "plugins/webrtc_host/peer_connection_methods.h"

#include "platform/dispatch/dispatch.h"
#include "platform/flutter/argument_reader.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_uuid.h"
#include "plugins/webrtc_host/configuration_conversion.h"
#include "plugins/webrtc_host/local_media_methods.h"
#include "plugins/webrtc_host/peer_connection_lookup.h"
#include "plugins/webrtc_host/state_strings.h"
#include "plugins/webrtc_host/weak_stream_handler.h"
#include "plugins/webrtc_host/webrtc_errors.h"

namespace webrtc_host {
namespace {

// What each state query reads of the connection.
using StateReader = std::optional<std::string> (*)(const RTCPeerConnection&);
// Maps each state-query method name to the function that reads that state from the connection.
const std::map<std::string, StateReader>& stateReaders() {
  // The map is built on first use and never destroyed, so it stays valid even during static
  // destruction.
  static const auto* const readers = new std::map<std::string, StateReader>{
      {"getSignalingState",
       [](const RTCPeerConnection& c) { return stringForSignalingState(c.signalingState()); }},
      {"getIceGatheringState",
       [](const RTCPeerConnection& c) {
         return stringForICEGatheringState(c.iceGatheringState());
       }},
      {"getIceConnectionState",
       [](const RTCPeerConnection& c) {
         return stringForICEConnectionState(c.iceConnectionState());
       }},
      {"getConnectionState",
       [](const RTCPeerConnection& c) {
         return stringForPeerConnectionState(c.connectionState());
       }},
  };
  return *readers;
}

}  // namespace

void PeerConnectionMethods::handleCreatePeerConnection(const FlutterMethodCall& call,
                                                       FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  // `factory_` refers to the plug-in's slot, so this reads whatever "initialize" has stored by
  // now; before that it is null.
  if (!factory_) {
    result(failedError(call.method, "Error: call initialize before createPeerConnection"));
    return;
  }
  auto configuration = toRTCConfiguration(arguments.find("configuration"));
  auto constraints = parseMediaConstraints(arguments.find("constraints"));
  // The id names both the registry entry and the event channel, so each connection gets its own
  // channel.
  const std::string id = NSUUID().UUIDString();
  // The wrapper exists before the framework connection, because the factory is handed it along
  // with the configuration.
  auto peer = std::make_shared<FlutterPeerConnection>(id, messenger_, owner_);
  auto connection = factory_->peerConnectionWithConfiguration(configuration, constraints, peer);
  // On failure nothing has been registered and no channel has been created, so a retry starts
  // clean.
  if (!connection) {
    result(failedError(call.method, "Error: the peer connection could not be created"));
    return;
  }
  auto event_channel =
      FlutterEventChannel::eventChannelWithName("WebRTCHost/peerConnectionEvent" + id, messenger_);
  event_channel->setStreamHandler(std::make_shared<WeakStreamHandler>(peer));
  peer->attach(std::move(connection), std::move(event_channel));
  // The connection is added only after attach, so any lookup by id finds it with its connection
  // and channel already set.
  peer_connections_.add(id, std::move(peer));
  result(flutter::ValueMap{{"peerConnectionId", id}});
}

// Closes the framework connection, then drops the remote state and detaches every data channel and
// the event channel's handler. The caller must already have removed `peer` from the registry.
void PeerConnectionMethods::peerConnectionClose(FlutterPeerConnection& peer) {
  peer.peerConnection()->close();
  peer.clearRemote();
  // A closed connection hears nothing more: its channels and its data channels' go.
  for (const auto& channel : peer.takeDataChannels()) {
    channel->channel()->setDelegate({});
    channel->detachEventChannel();
  }
  if (const auto& events = peer.eventChannel()) events->setStreamHandler(nullptr);
}

void PeerConnectionMethods::handlePeerConnectionClose(const FlutterMethodCall& call,
                                                      FlutterResult result) {
  const std::string id =
      flutter::ArgumentReader(call.arguments).string("peerConnectionId").value_or("");
  // An unknown id is not an error: the call is still answered with null. Removing before closing
  // means no other call can find a connection that is half closed.
  if (auto peer = peer_connections_.remove(id)) {
    peerConnectionClose(*peer);
    // The track-disposal listener is told with an empty argument only when a connection was
    // actually closed.
    tracks_gone_.tracksDisposed({});
  }
  result(nullptr);
}

void PeerConnectionMethods::handleRestartIce(const FlutterMethodCall& call, FlutterResult result) {
  // This looks the connection up itself rather than through peerConnectionFor, so a missing
  // connection is answered with a code-only error, not "<method>Failed".
  auto peer = peer_connections_.find(
      flutter::ArgumentReader(call.arguments).string("peerConnectionId").value_or(""));
  if (!peer) {
    result(codeOnly("restartIce: peerConnection is nil"));
    return;
  }
  peer->peerConnection()->restartIce();
  result(nullptr);
}

void PeerConnectionMethods::handleSetConfiguration(const FlutterMethodCall& call,
                                                   FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  auto peer = peerConnectionFor(peer_connections_, call, result);
  if (!peer) return;
  if (!peer->peerConnection()->setConfiguration(
          toRTCConfiguration(arguments.find("configuration")))) {
    result(failedError(call.method, "Error: the configuration could not be applied"));
    return;
  }
  result(nullptr);
}

std::pair<std::shared_ptr<FlutterPeerConnection>, std::shared_ptr<RTCMediaStream>>
PeerConnectionMethods::peerConnectionAndStreamFor(const FlutterMethodCall& call,
                                                  FlutterResult& result) const {
  const flutter::ArgumentReader arguments(call.arguments);
  // Both are looked up before either is checked, so a single error covers a missing stream, a
  // missing connection, or both.
  auto stream = local_media_.registry().stream(arguments.string("streamId").value_or(""));
  auto peer = peer_connections_.find(arguments.string("peerConnectionId").value_or(""));
  if (!peer || !stream) {
    result(failedError(call.method, "Error: peerConnection or mediaStream not found!"));
    // The empty pair has a null connection, so callers check only the first element.
    return {};
  }
  return {std::move(peer), std::move(stream)};
}

void PeerConnectionMethods::handleAddStream(const FlutterMethodCall& call, FlutterResult result) {
  auto [peer, stream] = peerConnectionAndStreamFor(call, result);
  if (!peer) return;
  if (!peer->peerConnection()->addStream(stream)) {
    result(failedError(call.method, "Error: peerConnection.addStream failed!"));
    return;
  }
  // Success is answered with an empty string rather than null.
  result(flutter::Value(""));
}

void PeerConnectionMethods::handleRemoveStream(const FlutterMethodCall& call,
                                               FlutterResult result) {
  auto [peer, stream] = peerConnectionAndStreamFor(call, result);
  if (!peer) return;
  peer->peerConnection()->removeStream(stream);
  result(nullptr);
}

void PeerConnectionMethods::handleGetState(const FlutterMethodCall& call, FlutterResult result) {
  auto peer = peerConnectionFor(peer_connections_, call, result);
  if (!peer) return;
  // The method table routes only the names listed here.
  const auto read_state = stateReaders().at(call.method);
  // A state with no string form is sent as null under "state".
  result(flutter::ValueMap{{"state", flutter::valueOrNull(read_state(*peer->peerConnection()))}});
}

void PeerConnectionMethods::handleSendDtmf(const FlutterMethodCall& call, FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  auto peer = peerConnectionFor(peer_connections_, call, result);
  if (!peer) return;
  const std::string tone = arguments.string("tone").value_or("");
  // A missing "duration" or "gap" becomes 0.
  const int duration = arguments.int32Value("duration").value_or(0);
  const int gap = arguments.int32Value("gap").value_or(0);
  std::shared_ptr<RTCRtpSender> audio_sender;
  // Every sender is scanned, so when several carry audio tracks the last one in the connection's
  // order is used.
  for (const auto& sender : peer->peerConnection()->senders()) {
    auto track = sender->track();
    if (track && track->kind() == kRTCMediaStreamTrackKindAudio) audio_sender = sender;
  }
  if (!audio_sender || !audio_sender->dtmfSender()) {
    result(flutter::ValueMap{{"result", "success"}});
    return;
  }
  // The tone is queued on a queue of its own; the answer says whether the sender took it.
  auto queue = dispatch_queue_create("webrtc_host.dtmf", DISPATCH_QUEUE_SERIAL);
  // The lambda copies `result`, so the call stays open until the inner block answers it on the
  // main queue.
  dispatch_async(queue, [dtmf = audio_sender->dtmfSender(), tone, duration, gap, result] {
    // The integer arguments are divided by 1000 for insertDtmf, so a duration of 100 is passed as
    // 0.1.
    const bool queued = dtmf->insertDtmf(tone, duration / 1000.0, gap / 1000.0);
    if (queued) NSLog("DTMF Tone played ");
    dispatch_async(dispatch_get_main_queue(), [queued, result] {
      if (queued) {
        result(flutter::ValueMap{{"result", "success"}});
      } else {
        result(FlutterError{"sendDtmfFailed", "Error: the tones could not be sent", nullptr});
      }
    });
  });
}

void PeerConnectionMethods::clearEventSinks() {
  // Connections stay registered and open; only their event sinks and their data channels' sinks
  // are cleared.
  for (const auto& [id, peer] : peer_connections_) {
    for (const auto& channel : peer->dataChannels()) channel->setEventSink(nullptr);
    peer->clearEvents();
  }
}

void PeerConnectionMethods::closeAll() {
  // takeAll empties the registry up front, so nothing can find a connection while it is being
  // closed.
  for (auto& [id, peer] : peer_connections_.takeAll()) {
    // The delegate is cleared first, so the close that follows has no delegate to report to.
    if (const auto& connection = peer->peerConnection()) connection->setDelegate({});
    peerConnectionClose(*peer);
  }
}

void PeerConnectionMethods::closeAllSilently() {
  // Unlike closeAll, this skips peerConnectionClose: data channels and event channels are left as
  // they are, and remote state is not cleared.
  for (auto& [id, peer] : peer_connections_.takeAll()) {
    if (const auto& connection = peer->peerConnection()) {
      connection->setDelegate({});
      connection->close();
    }
  }
}

}  // namespace webrtc_host
