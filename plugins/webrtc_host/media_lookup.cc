/*
 * Resolves stream and track ids across two registries. Streams are looked up among the
 * connections' remote streams first, then the local ones; tracks among the local ones first, then
 * the remote ones.
 */
#include "plugins/webrtc_host/media_lookup.h"

namespace webrtc_host {

std::shared_ptr<RTCMediaStream> streamForId(const PeerConnectionRegistry& peerConnections,
                                            const LocalMediaRegistry& localMedia,
                                            const std::string& streamId,
                                            const std::string& peerConnectionId) {
  if (auto remote = peerConnections.remoteStream(streamId, peerConnectionId)) return remote;
  return localMedia.stream(streamId);
}

std::shared_ptr<RTCMediaStreamTrack> trackForId(
    const PeerConnectionRegistry& peerConnections, const LocalMediaRegistry& localMedia,
    const std::string& trackId, const std::optional<std::string>& peerConnectionId) {
  // A local entry is a wrapper, so its inner track is returned.
  if (auto local = localMedia.track(trackId)) return local->track();
  return peerConnections.remoteTrack(trackId, peerConnectionId);
}

}  // namespace webrtc_host
