/*
 * Draws decoded pictures through a video composition's layer transform into frames of the
 * composition's render size. FrameComposer copies the composition and checks its render size once,
 * when it is built. compose first asks transformAt for the transform in force, using instructionAt
 * and the layer's transform ramps. It then calls drawTransformed, which maps each frame pixel back
 * into the picture. A null picture is returned as it is. So is any picture when there is no usable
 * render size, no instruction or no layer for the track.
 */
#include "platform/avfoundation/internal/frame_composer.h"

#include <cmath>
#include <cstring>

#include "platform/avfoundation/av_video_composition.h"
#include "platform/avfoundation/internal/media_file.h"

namespace avfoundation::internal {
namespace {

constexpr uint8_t kOpaqueBlack[4] = {0, 0, 0, 0xFF};

// A render size a frame can have: whole pixels, within what any picture may measure.
std::optional<std::pair<size_t, size_t>> frameSizeOf(CGSize size) {
  // The negated test also rejects NaN sizes; a width of 1919.6 rounds to 1920 before the
  // allowed-size check.
  if (!(size.width >= 1 && size.height >= 1) ||
      !isPictureSizeAllowed(std::lround(size.width), std::lround(size.height))) {
    return std::nullopt;
  }
  return std::make_pair(static_cast<size_t>(std::lround(size.width)),
                        static_cast<size_t>(std::lround(size.height)));
}

// The instruction in force at `time`: the first whose range holds it, else the last that starts
// before it, else the first.
const AVMutableVideoCompositionInstruction* instructionAt(
    const AVMutableVideoComposition& composition, CMTime time) {
  const AVMutableVideoCompositionInstruction* before = nullptr;
  for (const auto& instruction : composition.instructions) {
    const CMTimeRange& range = instruction.timeRange;
    // An instruction with a non-numeric start is never in force.
    if (!CMTIME_IS_NUMERIC(range.start)) continue;
    if (CMTimeCompare(range.start, time) > 0) continue;
    // An instruction with a non-numeric duration never holds the time, but it can still be the
    // last one that starts before it.
    if (CMTIME_IS_NUMERIC(range.duration) &&
        CMTimeCompare(time, CMTimeAdd(range.start, range.duration)) < 0) {
      return &instruction;
    }
    before = &instruction;
  }
  if (before != nullptr) return before;
  return composition.instructions.empty() ? nullptr : &composition.instructions.front();
}

}  // namespace

CVPixelBufferRef drawTransformed(const CVPixelBuffer& picture, const CGAffineTransform& transform,
                                 size_t width, size_t height, CVReturn* status) {
  CVReturn ignored;
  CVReturn& answer = status != nullptr ? *status : ignored;
  // The status stays invalid-argument unless the picture is BGRA with pixels; after that it is
  // whatever CVPixelBufferCreate reports.
  answer = kCVReturnInvalidArgument;
  if (picture.pixelFormatType() != kCVPixelFormatType_32BGRA || picture.baseAddress() == nullptr) {
    return nullptr;
  }
  CVPixelBufferRef frame;
  answer = CVPixelBufferCreate(width, height, kCVPixelFormatType_32BGRA, &frame);
  if (answer != kCVReturnSuccess) return nullptr;
  // The frame is sampled through the inverse transform, which exists only when the determinant is
  // finite and non-zero; otherwise the whole frame is black.
  const double det = transform.a * transform.d - transform.b * transform.c;
  const bool drawable =
      std::isfinite(det) && det != 0 && std::isfinite(transform.tx) && std::isfinite(transform.ty);
  // Each frame pixel shows the picture's pixel under its centre, carried back through the
  // transform; quarter turns and flips land on pixel centres exactly.
  const double stepXAlongRow = drawable ? transform.d / det : 0;
  // These steps and the origin below invert X = a x + c y + tx, Y = b x + d y + ty. For a
  // horizontal flip (a = -1, d = 1, tx = W), frame column 0 has its centre at 0.5, which maps to x
  // = W - 0.5, the picture's last column.
  const double stepYAlongRow = drawable ? -transform.b / det : 0;
  const double stepXDownRows = drawable ? -transform.c / det : 0;
  const double stepYDownRows = drawable ? transform.a / det : 0;
  const double originX =
      drawable ? (-transform.d * transform.tx + transform.c * transform.ty) / det : 0;
  const double originY =
      drawable ? (transform.b * transform.tx - transform.a * transform.ty) / det : 0;
  const auto sourceWidth = static_cast<double>(picture.width());
  const auto sourceHeight = static_cast<double>(picture.height());
  for (size_t row = 0; row < height; ++row) {
    uint8_t* out = frame->baseAddress() + row * frame->bytesPerRow();
    const double centreY = static_cast<double>(row) + 0.5;
    for (size_t column = 0; column < width; ++column, out += 4) {
      const double centreX = static_cast<double>(column) + 0.5;
      const double x = originX + centreX * stepXAlongRow + centreY * stepXDownRows;
      const double y = originY + centreX * stepYAlongRow + centreY * stepYDownRows;
      // The negated range test also sends NaN coordinates to black.
      if (!drawable || !(x >= 0 && x < sourceWidth && y >= 0 && y < sourceHeight)) {
        std::memcpy(out, kOpaqueBlack, 4);
        continue;
      }
      // Truncation picks the pixel under the point; x is known to be at least 0 here.
      const auto sourceColumn = static_cast<size_t>(x);
      const auto sourceRow = static_cast<size_t>(y);
      std::memcpy(out, picture.baseAddress() + sourceRow * picture.bytesPerRow() + sourceColumn * 4,
                  4);
    }
  }
  return frame;
}

FrameComposer::FrameComposer(const AVMutableVideoComposition& composition) {
  auto size = frameSizeOf(composition.renderSize);
  // With no usable render size, composition_ stays null and every picture is handed out as
  // decoded.
  if (!size) return;
  composition_ = std::make_shared<const AVMutableVideoComposition>(composition);
  width_ = size->first;
  height_ = size->second;
}

std::optional<CGAffineTransform> FrameComposer::transformAt(int32_t trackID, CMTime time) const {
  if (!composition_) return std::nullopt;
  const auto* instruction = instructionAt(*composition_, time);
  if (instruction == nullptr) return std::nullopt;
  for (const auto& layer : instruction->layerInstructions) {
    if (layer.trackID() != trackID) continue;
    // The transform set latest at or before the time; before any, none.
    const AVMutableVideoCompositionLayerInstruction::TransformRamp* inForce = nullptr;
    for (const auto& ramp : layer.transforms()) {
      if (CMTIME_IS_NUMERIC(ramp.time) && CMTimeCompare(ramp.time, time) <= 0 &&
          (inForce == nullptr || CMTimeCompare(ramp.time, inForce->time) >= 0)) {
        inForce = &ramp;
      }
    }
    // A layer whose ramps all lie after the time uses the identity, so the picture is still placed
    // into a frame of the render size.
    return inForce != nullptr ? inForce->transform : CGAffineTransformIdentity;
  }
  // No layer for the track in the instruction means the picture is left as decoded.
  return std::nullopt;
}

CVPixelBufferRef FrameComposer::compose(CVPixelBufferRef picture, int32_t trackID, CMTime time,
                                        CVReturn* status) const {
  // Success is set first, so the paths that return the picture unchanged report success too.
  if (status != nullptr) *status = kCVReturnSuccess;
  if (!picture) return picture;
  auto transform = transformAt(trackID, time);
  if (!transform) return picture;
  return drawTransformed(*picture, *transform, width_, height_, status);
}

}  // namespace avfoundation::internal
