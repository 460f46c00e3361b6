// The lookups of streams and tracks by id across what the Dart side made and what connections
// received, shared by the plug-in and the method sets that take a stream or track by id.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/webrtc/rtc_media_stream.h"
#include "plugins/webrtc_host/local_media_registry.h"
#include "plugins/webrtc_host/peer_connection_registry.h"

namespace webrtc_host {

// A stream received by the named connection (any, when the id is empty), else a local one; null
// when nothing matches.
std::shared_ptr<RTCMediaStream> streamForId(const PeerConnectionRegistry& peerConnections,
                                            const LocalMediaRegistry& localMedia,
                                            const std::string& streamId,
                                            const std::string& peerConnectionId);
// A local track, else a remote one; null when nothing matches.
std::shared_ptr<RTCMediaStreamTrack> trackForId(const PeerConnectionRegistry& peerConnections,
                                                const LocalMediaRegistry& localMedia,
                                                const std::string& trackId,
                                                const std::optional<std::string>& peerConnectionId);

}  // namespace webrtc_host
