/*
 * Handles the calls about a connection's RTP pieces: adding and removing tracks and transceivers,
 * changing a transceiver's direction, changing a sender's parameters, track and streams, and
 * listing senders, receivers and transceivers. Each handler first resolves its connection, sender
 * or transceiver through the shared lookups, which answer the call themselves on failure. Tracks
 * are found across all connections and local media through the shared trackForId. Results are
 * shaped by rtp_maps, and failures go out as "<method>Failed" errors.
 */
#include "plugins/webrtc_host/rtp_methods.h"

#include "platform/flutter/argument_reader.h"
#include "plugins/webrtc_host/media_lookup.h"
#include "plugins/webrtc_host/peer_connection_lookup.h"
#include "plugins/webrtc_host/rtp_maps.h"
#include "plugins/webrtc_host/rtp_parameters_conversion.h"
#include "plugins/webrtc_host/webrtc_errors.h"

namespace webrtc_host {
namespace {

constexpr const char* kTrackNotFound = "Error: track not found!";

// The maps of a connection's senders, receivers or transceivers, in its order.
template <typename Item>
flutter::ValueList mapsOf(const std::vector<std::shared_ptr<Item>>& items,
                          flutter::Value (*toMap)(const Item&)) {
  flutter::ValueList maps;
  for (const auto& item : items) maps.push_back(toMap(*item));
  return maps;
}

}  // namespace

// Resolves the connection first, then looks up the sender under `key` on that connection. A
// missing connection is answered by peerConnectionFor, a missing sender here; either way both
// returned pointers are null.
std::pair<std::shared_ptr<FlutterPeerConnection>, std::shared_ptr<RTCRtpSender>>
RtpMethods::rtpSenderFor(const FlutterMethodCall& call, FlutterResult& result,
                               std::string_view key) const {
  auto peer = peerConnectionFor(peer_connections_, call, result);
  if (!peer) return {};
  auto sender = rtpSenderForId(*peer->peerConnection(),
                               flutter::ArgumentReader(call.arguments).string(key).value_or(""));
  if (!sender) {
    result(failedError(call.method, "Error: sender not found!"));
    return {};
  }
  return {std::move(peer), std::move(sender)};
}

std::shared_ptr<RTCMediaStreamTrack> RtpMethods::trackForId(const std::string& trackId) const {
  // Searches by id with no particular connection given, so a track from any registered connection
  // or from local media can be used.
  return webrtc_host::trackForId(peer_connections_, local_media_, trackId, std::nullopt);
}

void RtpMethods::addTrack(const FlutterMethodCall& call, FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  auto peer = peerConnectionFor(peer_connections_, call, result);
  if (!peer) return;
  auto track = trackForId(arguments.string("trackId").value_or(""));
  if (!track) {
    result(failedError(call.method, kTrackNotFound));
    return;
  }
  // A missing "streamIds" argument is passed through as whatever stringElements yields for it.
  auto sender = peer->peerConnection()->addTrack(track, arguments.stringElements("streamIds"));
  if (!sender) {
    result(failedError(call.method, "Error: peerConnection.addTrack failed!"));
    return;
  }
  result(rtpSenderToMap(*sender));
}

void RtpMethods::removeTrack(const FlutterMethodCall& call, FlutterResult result) {
  auto [peer, sender] = rtpSenderFor(call, result, "senderId");
  if (!sender) return;
  // The framework's boolean outcome is the answer under "result"; a false result is not turned
  // into an error.
  result(flutter::ValueMap{{"result", peer->peerConnection()->removeTrack(sender)}});
}

void RtpMethods::addTransceiver(const FlutterMethodCall& call, FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  auto peer = peerConnectionFor(peer_connections_, call, result);
  if (!peer) return;
  const auto& connection = peer->peerConnection();
  // The init map is optional; without it each add* overload is called with the track or media type
  // alone.
  const flutter::ValueMap* init_map = arguments.map("transceiverInit");
  std::shared_ptr<RTCRtpTransceiver> transceiver;
  // "trackId" is checked first, so a call carrying both keys adds a transceiver for the track and
  // ignores "mediaType".
  if (arguments.has("trackId")) {
    auto track = trackForId(arguments.string("trackId").value_or(""));
    transceiver = init_map
                      ? connection->addTransceiverWithTrack(track, mapToTransceiverInit(*init_map))
                      : connection->addTransceiverWithTrack(track);
  } else if (arguments.has("mediaType")) {
    // An unrecognised media type string is taken as audio.
    const auto media_type = stringToRtpMediaType(arguments.string("mediaType").value_or(""));
    transceiver =
        init_map ? connection->addTransceiverOfType(media_type, mapToTransceiverInit(*init_map))
                 : connection->addTransceiverOfType(media_type);
  } else {
    result(failedError(call.method, "Error: Incomplete parameters!"));
    return;
  }
  if (!transceiver) {
    result(failedError(call.method, "Error: can't addTransceiver!"));
    return;
  }
  result(transceiverToMap(*transceiver));
}

void RtpMethods::rtpTransceiverSetDirection(const FlutterMethodCall& call,
                                                        FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  auto transceiver = transceiverFor(peer_connections_, call, result);
  if (!transceiver) return;
  // Filled by setDirection when it refuses, so the error can carry the framework's description.
  std::optional<NSError> refusal;
  if (!transceiver->setDirection(
          stringToTransceiverDirection(arguments.string("direction").value_or("")), &refusal)) {
    result(failedError(call.method,
                       "Error: " + (refusal ? refusal->localizedDescription : "refused")));
    return;
  }
  result(nullptr);
}

void RtpMethods::rtpTransceiverGetDirection(const FlutterMethodCall& call,
                                                        FlutterResult result) {
  auto transceiver = transceiverFor(peer_connections_, call, result);
  if (!transceiver) return;
  auto reply = [](const std::optional<std::string>& direction) {
    return flutter::ValueMap{{"result", flutter::valueOrNull(direction)}};
  };
  // Serves two method names: this one reads the preferred direction, and any other name routed
  // here reads the current direction.
  if (call.method == "rtpTransceiverGetDirection") {
    result(reply(transceiverDirectionString(transceiver->direction())));
    return;
  }
  // Seeded with the preferred direction; currentDirection overwrites it only when the transceiver
  // has a current one.
  RTCRtpTransceiverDirection current = transceiver->direction();
  if (transceiver->currentDirection(&current)) {
    result(reply(transceiverDirectionString(current)));
  } else {
    // With no current direction yet, the call is answered with null instead of a map.
    result(nullptr);
  }
}

void RtpMethods::rtpTransceiverStop(const FlutterMethodCall& call,
                                                FlutterResult result) {
  auto transceiver = transceiverFor(peer_connections_, call, result);
  if (!transceiver) return;
  // The transceiver remains on the connection, so later listings and lookups by mid still return
  // it.
  transceiver->stopInternal();
  result(nullptr);
}

void RtpMethods::rtpSenderSetParameters(const FlutterMethodCall& call,
                                                    FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  auto [peer, sender] = rtpSenderFor(call, result);
  if (!sender) return;
  // The update is applied to a copy of the current parameters, so fields the call does not mention
  // keep their values, and without a "parameters" map the current ones are set back unchanged.
  auto parameters = sender->parameters();
  if (const flutter::ValueMap* update = arguments.map("parameters")) {
    updateRtpParameters(parameters, *update);
  }
  // Like removeTrack, the setter's boolean outcome is the answer under "result", not an error.
  result(flutter::ValueMap{{"result", sender->setParameters(parameters)}});
}

void RtpMethods::rtpSenderReplaceTrack(const FlutterMethodCall& call,
                                                   FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  auto [peer, sender] = rtpSenderFor(call, result);
  if (!sender) return;
  std::shared_ptr<RTCMediaStreamTrack> track;
  const flutter::Value* given = arguments.find("trackId");
  // Only an absent, null or empty id detaches; any other value must name a track.
  if (given != nullptr && !given->isNull() && given->asString() == nullptr) {
    result(failedError(call.method, kTrackNotFound));
    return;
  }
  const std::string track_id = arguments.string("trackId").value_or("");
  // An empty id leaves `track` null, so setTrack below detaches the current track.
  if (!track_id.empty()) {
    track = trackForId(track_id);
    if (!track) {
      result(failedError(call.method, kTrackNotFound));
      return;
    }
  }
  // A sender sends tracks of its own kind only: the framework refuses another, and the sender
  // keeps what it had.
  if (!sender->setTrack(track)) {
    result(failedError(call.method, "Error: the track is not of the sender's kind"));
    return;
  }
  result(nullptr);
}

void RtpMethods::rtpSenderSetStreams(const FlutterMethodCall& call,
                                                 FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  auto [peer, sender] = rtpSenderFor(call, result);
  if (!sender) return;
  // The list replaces the sender's stream ids; an absent list is passed through as is.
  sender->setStreamIds(arguments.stringElements("streamIds"));
  result(nullptr);
}

void RtpMethods::getSenders(const FlutterMethodCall& call, FlutterResult result) {
  // On a missing connection peerConnectionFor has already answered, so nothing further is sent
  // here.
  if (auto peer = peerConnectionFor(peer_connections_, call, result)) {
    result(
        flutter::ValueMap{{"senders", mapsOf(peer->peerConnection()->senders(), rtpSenderToMap)}});
  }
}

void RtpMethods::getReceivers(const FlutterMethodCall& call, FlutterResult result) {
  if (auto peer = peerConnectionFor(peer_connections_, call, result)) {
    result(flutter::ValueMap{
        {"receivers", mapsOf(peer->peerConnection()->receivers(), receiverToMap)}});
  }
}

void RtpMethods::getTransceivers(const FlutterMethodCall& call, FlutterResult result) {
  if (auto peer = peerConnectionFor(peer_connections_, call, result)) {
    // Each transceiver's map nests full sender and receiver maps, so this answer repeats what
    // getSenders and getReceivers return.
    result(flutter::ValueMap{
        {"transceivers", mapsOf(peer->peerConnection()->transceivers(), transceiverToMap)}});
  }
}

}  // namespace webrtc_host
