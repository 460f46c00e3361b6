// The kinds of stream an item plays, each through a decoder of its own.
#pragma once

namespace avfoundation::internal {

enum class StreamKind { kVideo, kAudio };

}  // namespace avfoundation::internal
