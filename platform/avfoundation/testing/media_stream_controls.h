// Test controls for the streams of library-backed items: the order in which their decoders join
// the item's clock, and how many of them have reached the end of their stream.
#pragma once

#include <string>

class AVPlayerItem;

namespace avfoundation::testing {

// While held, the decoders of `mediaType` (AVMediaTypeVideo or AVMediaTypeAudio) that would
// join an item's clock wait; released, those waiting join at once, in the order they came.
void holdStreamsOfType(const std::string& mediaType);
void releaseStreamsOfType(const std::string& mediaType);
// The decoders following the item's clock that have reached the end of their stream.
int endedStreams(const AVPlayerItem& item);

}  // namespace avfoundation::testing
