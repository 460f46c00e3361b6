/*
 * Test controls that turn a media type string into a stream kind and pass hold and release to the
 * shared join gate. The ended-stream count is read from the item's clock, reached through library
 * access.
 */
#include "platform/avfoundation/testing/media_stream_controls.h"

#include "platform/avfoundation/av_media_types.h"
#include "platform/avfoundation/av_player_item.h"
#include "platform/avfoundation/internal/item_clock.h"
#include "platform/avfoundation/internal/library_access.h"
#include "platform/avfoundation/internal/stream_join_gate.h"

namespace avfoundation::testing {
namespace {

using internal::StreamKind;

StreamKind kindOf(const std::string& mediaType) {
  // Any type other than the audio one maps to video, including an unknown or empty string.
  return mediaType == AVMediaTypeAudio ? StreamKind::kAudio : StreamKind::kVideo;
}

}  // namespace

void holdStreamsOfType(const std::string& mediaType) {
  internal::StreamJoinGate::shared().hold(kindOf(mediaType));
}

void releaseStreamsOfType(const std::string& mediaType) {
  internal::StreamJoinGate::shared().release(kindOf(mediaType));
}

int endedStreams(const AVPlayerItem& item) {
  return internal::LibraryAccess::clock(item)->endedStreams();
}

}  // namespace avfoundation::testing
