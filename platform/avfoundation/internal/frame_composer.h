// What a video composition does to the pictures a video output hands out: each decoded picture
// is drawn through its layer's transform into a frame of the composition's render size (as a
// phone's video is turned upright), sampling the nearest pixel, black where the picture does not
// reach. One layer is drawn: the one for the picture's track in the instruction in force at the
// picture's time. A composition with no layer for the track, or a render size no picture has,
// leaves the pictures as decoded. Immutable once made; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/avfoundation/cm_time.h"
#include "platform/avfoundation/cv_pixel_buffer.h"
#include "platform/coregraphics/cg_affine_transform.h"

// Declared only: the decoders include FFmpeg's headers, which name AVMediaType themselves.
struct AVMutableVideoComposition;

namespace avfoundation::internal {

// `picture` drawn through `transform` (picture coordinates, y downward, to frame coordinates)
// into a BGRA frame of `width` x `height`. Null when its memory cannot be had (`status` tells
// kCVReturnAllocationFailed) or the picture is not 32-bit BGRA.
CVPixelBufferRef drawTransformed(const CVPixelBuffer& picture, const CGAffineTransform& transform,
                                 size_t width, size_t height, CVReturn* status = nullptr);

class FrameComposer {
 public:
  // Leaves the pictures as decoded.
  FrameComposer() = default;
  // Draws pictures as `composition` says.
  explicit FrameComposer(const AVMutableVideoComposition& composition);

  // The frame to hand out for the picture of track `trackID` at `time`: `picture` itself when
  // nothing is to be drawn; null (with `status`) when the drawn frame's memory cannot be had.
  CVPixelBufferRef compose(CVPixelBufferRef picture, int32_t trackID, CMTime time,
                           CVReturn* status = nullptr) const;

 private:
  // The transform in force for the track at `time`; nullopt when nothing is to be drawn.
  std::optional<CGAffineTransform> transformAt(int32_t trackID, CMTime time) const;

  std::shared_ptr<const AVMutableVideoComposition> composition_;
  size_t width_ = 0;
  size_t height_ = 0;
};

}  // namespace avfoundation::internal
