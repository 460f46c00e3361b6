/*
 * Captures one frame of a video track into an image file. initWithTrack makes the capturer the
 * track's renderer and arms a main-queue timeout. Whichever comes first, the first frame in
 * renderFrame or the timeout in abandon, takes the stored result under the mutex, so the result is
 * answered only once. A captured frame is detached from the track on the main queue and saved on
 * the save queue: encodeUpright turns it upright and encodes it as JPEG or PNG, and
 * writeRegularFile writes those bytes only to a regular file. detach moves the track and the
 * finished callback out under the lock, so each is acted on at most once.
 */
#include "plugins/webrtc_host/host_rtc_frame_capturer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_log.h"
#include "platform/system/unique_fd.h"
#include "platform/webrtc/ci_image.h"
#include "platform/webrtc/ns_bitmap_image_rep.h"
#include "platform/webrtc/rtc_cv_pixel_buffer.h"
#include "plugins/webrtc_host/i420_pixel_buffer_writer.h"

namespace webrtc_host {
namespace {

// Rotations of 90, 180 and 270 get matching orientations; 0 and any other value leave the image
// upright.
webrtc::CGImagePropertyOrientation orientationFor(int rotation) {
  switch (rotation) {
    case 90:
      return webrtc::kCGImagePropertyOrientationRight;
    case 270:
      return webrtc::kCGImagePropertyOrientationLeft;
    case 180:
      return webrtc::kCGImagePropertyOrientationDown;
    default:
      return webrtc::kCGImagePropertyOrientationUp;
  }
}

std::optional<std::vector<uint8_t>> encodeUpright(const RTCVideoFrame& frame,
                                                  const std::string& path) {
  CVPixelBufferRef pixel_buffer;
  // A frame already backed by a CVPixelBuffer is used as is; any other buffer is converted through
  // I420 to a 32BGRA pixel buffer.
  if (auto* wrapped = dynamic_cast<const RTCCVPixelBuffer*>(frame.buffer().get())) {
    pixel_buffer = wrapped->pixelBuffer();
  } else {
    pixel_buffer = HostRTCFrameCapturer::convertToCVPixelBuffer(frame);
  }
  auto image = webrtc::CIImage::imageWithCVPixelBuffer(pixel_buffer);
  // A null image yields no bytes, which save reports as a failed write.
  if (!image) return std::nullopt;
  const int rotation = frame.rotation();
  if (rotation == 90 || rotation == 270 || rotation == 180) {
    image = image->imageByApplyingCGOrientation(orientationFor(rotation));
  }
  const auto [width, height] = rotatedSize(frame.width(), frame.height(), rotation);
  const CGSize size{double(width), double(height)};
  webrtc::NSBitmapImageRep bitmap(*image, CGRect{CGPointZero, size});
  bitmap.setSize(size);
  // Only the exact extension ".jpg" selects JPEG: "shot.jpeg", "shot.JPG" or "shot" all produce
  // PNG. Either way the quality is 1.0.
  const bool jpeg = std::filesystem::path(path).extension() == ".jpg";
  return bitmap.representationUsingType(
      jpeg ? webrtc::NSBitmapImageFileTypeJPEG : webrtc::NSBitmapImageFileTypePNG, 1.0);
}

enum class WriteOutcome { kWritten, kNotRegular, kFailed };

// Writes only a regular file, and never waits to open one: the frame thread must not stop on a
// FIFO nobody reads, and a device or a directory is not an image file.
WriteOutcome writeRegularFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  struct stat status {};
  // A failed stat, such as for a file that does not exist yet, falls through to open, which
  // creates the file.
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    return WriteOutcome::kNotRegular;
  }
  libsystem::UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd) {
    // What replaced the file since it was looked at: a directory, or a FIFO nobody reads.
    return errno == EISDIR || errno == ENXIO ? WriteOutcome::kNotRegular : WriteOutcome::kFailed;
  }
  // Checks the opened descriptor itself, because the path may have been replaced between stat and
  // open.
  if (::fstat(fd.get(), &status) != 0) return WriteOutcome::kFailed;
  if (!S_ISREG(status.st_mode)) return WriteOutcome::kNotRegular;
  // Truncation happens only after the check; without it, writing 4 KB over a 10 KB file would
  // leave the old tail after the new image.
  if (::ftruncate(fd.get(), 0) != 0) return WriteOutcome::kFailed;
  for (size_t written = 0; written < bytes.size();) {
    // Writes can be partial: of 10000 bytes, if 4096 go out, the next write starts at offset 4096
    // with 5904 left.
    const ssize_t count = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    // A zero count, or any error other than EINTR, ends the loop as a failure rather than retrying
    // forever.
    if (count <= 0) return WriteOutcome::kFailed;
    written += static_cast<size_t>(count);
  }
  // A failed close can mean the bytes never reached the file.
  return fd.close() ? WriteOutcome::kWritten : WriteOutcome::kFailed;
}

}  // namespace

std::shared_ptr<HostRTCFrameCapturer> HostRTCFrameCapturer::initWithTrack(
    std::shared_ptr<RTCVideoTrack> track, std::string path, FlutterResult result, Finished finished,
    dispatch_queue_t saveQueue, std::chrono::milliseconds frameWait) {
  auto capturer = std::make_shared<HostRTCFrameCapturer>(track, std::move(path), std::move(result),
                                                         std::move(finished), std::move(saveQueue));
  // With a null track nothing ever renders, so only the timeout answers the call.
  if (track) track->addRenderer(capturer);
  std::weak_ptr<HostRTCFrameCapturer> weak = capturer;
  // The wait is converted to nanoseconds, the unit dispatch_time takes.
  dispatch_after(
      dispatch_time(DISPATCH_TIME_NOW, std::chrono::nanoseconds(frameWait).count()),
      dispatch_get_main_queue(), [weak] {
        // The weak pointer keeps the timer from keeping the capturer alive; once it is gone, or a
        // frame has arrived, the timeout does nothing.
        auto self = weak.lock();
        if (!self || self->got_frame_) return;
        self->abandon(FlutterError{"CaptureFrameFailed", "No frame arrived in time", nullptr});
      });
  return capturer;
}

HostRTCFrameCapturer::HostRTCFrameCapturer(std::shared_ptr<RTCVideoTrack> track, std::string path,
                                           FlutterResult result, Finished finished,
                                           dispatch_queue_t saveQueue)
    : track_(std::move(track)),
      track_id_(track_ ? track_->trackId() : std::string()),
      path_(std::move(path)),
      save_queue_(std::move(saveQueue)),
      result_(std::move(result)),
      finished_(std::move(finished)) {}

void HostRTCFrameCapturer::renderFrame(const std::shared_ptr<RTCVideoFrame>& frame) {
  // The exchange lets only the first frame through. abandon also sets the flag, so frames arriving
  // after a timeout are dropped here.
  if (!frame || got_frame_.exchange(true)) return;
  FlutterResult result;
  {
    std::lock_guard lock(mutex_);
    // Taking the result under the lock races cleanly with abandon: whichever takes it answers, and
    // the other finds it empty.
    result = std::exchange(result_, FlutterResult());
  }
  // Abandoned already.
  if (!result) return;
  // The frame thread only takes the frame: encoding waits on the capture queue, so many
  // captures of one track neither hold up its video nor each other's first frame.
  auto self = shared_from_this();
  // Removing the renderer is left to the main queue rather than done on the frame thread that is
  // delivering this frame.
  dispatch_async(dispatch_get_main_queue(), [self] { self->detach(); });
  // The captured `self` and `frame` keep the capturer and the frame alive until the save finishes.
  dispatch_async(save_queue_,
                 [self, frame, result = std::move(result)] { self->save(*frame, result); });
}

void HostRTCFrameCapturer::save(const RTCVideoFrame& frame, const FlutterResult& result) const {
  // A frame without a buffer gets no bytes and ends as a failed write.
  const auto data = frame.buffer() ? encodeUpright(frame, path_) : std::nullopt;
  const auto directory = std::filesystem::path(path_).parent_path();
  std::error_code error;
  // A failure to create the directory is only logged; the write that follows then fails and is
  // what gets reported.
  if (!directory.empty() && !std::filesystem::exists(directory, error)) {
    std::filesystem::create_directories(directory, error);
    if (error) {
      NSLog("[CaptureFrame] Failed to create directory: %s, error: %s", directory.c_str(),
            error.message().c_str());
    }
  }
  const auto outcome = data ? writeRegularFile(path_, *data) : WriteOutcome::kFailed;
  if (outcome == WriteOutcome::kWritten) {
    // Success is answered with a null value.
    result(nullptr);
    return;
  }
  NSLog("[CaptureFrame] Failed to write file - imageData=%s, path=%s", data ? "not nil" : "nil",
        path_.c_str());
  result(FlutterError{"CaptureFrameFailed",
                      outcome == WriteOutcome::kNotRegular ? "The path does not name a regular file"
                                                           : "Failed to write image data to file",
                      nullptr});
}

void HostRTCFrameCapturer::abandon(const FlutterError& error) {
  // Set before the result is taken, so a frame arriving after the timeout stops at renderFrame's
  // exchange.
  got_frame_ = true;
  FlutterResult result;
  {
    std::lock_guard lock(mutex_);
    result = std::exchange(result_, FlutterResult());
  }
  if (result) result(error);
  // Runs even if renderFrame already took the result and queued its own detach; the second call
  // finds the track and callback already moved out and does nothing.
  detach();
}

void HostRTCFrameCapturer::detach() {
  std::shared_ptr<RTCVideoTrack> track;
  Finished finished;
  {
    std::lock_guard lock(mutex_);
    track = std::move(track_);
    finished = std::move(finished_);
  }
  // shared_from_this requires the capturer to be owned by a shared_ptr, as initWithTrack makes it.
  if (track) track->removeRenderer(shared_from_this());
  if (finished) finished(*this);
}

CVPixelBufferRef HostRTCFrameCapturer::convertToCVPixelBuffer(const RTCVideoFrame& frame) {
  auto i420 = frame.buffer()->toI420();
  CVPixelBufferRef output;
  // A failed allocation returns null to encodeUpright instead of a buffer.
  if (CVPixelBufferCreate(static_cast<size_t>(i420->width()), static_cast<size_t>(i420->height()),
                          kCVPixelFormatType_32BGRA, &output) != kCVReturnSuccess) {
    return nullptr;
  }
  writeI420ToPixelBuffer(*i420, *output);
  return output;
}

}  // namespace webrtc_host
