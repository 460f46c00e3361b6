/*
 * Drives desktop capture from a timer owned by each capturer. startCaptureWithFPS registers the
 * capturer in the shared desktop model and starts a timer. On each tick the timer looks up the
 * source's current picture, converts it to a 32BGRA pixel buffer and hands a frame to the video
 * capturer delegate. stopCapture unregisters the capturer and cancels the timer, and the
 * destructor cancels it too. running_, fps_ and frame_timer_ are guarded by mutex_, while the
 * model's mutex guards its entries and its list of running capturers. Start and stop notices reach
 * the capturer delegate on a global queue.
 */
#include "platform/webrtc/rtc_desktop_capturer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/dispatch/dispatch.h"
#include "platform/webrtc/desktop_model.h"
#include "platform/webrtc/rtc_cv_pixel_buffer.h"

namespace {

// Upper bound of the timer rate; startFrames clamps requested rates to 1 through this.
constexpr long kMostFramesPerSecond = 60;

// The source's picture, or the first screen's when capturing the default screen.
std::shared_ptr<NSImage> pictureOf(const std::shared_ptr<RTCDesktopSource>& source) {
  if (source) {
    // With a source, the picture is the model entry for its id; the result is null when there is
    // no entry.
    auto entry = webrtc_model::desktopEntry(source->sourceId());
    return entry ? entry->image : nullptr;
  }
  auto& model = webrtc_model::desktopModel();
  std::lock_guard lock(model.mutex);
  // For the default screen, the first entry of screen type in model order is used, read under the
  // model's mutex.
  for (const auto& entry : model.entries) {
    if (entry.type == RTCDesktopSourceTypeScreen) return entry.image;
  }
  return nullptr;
}

// RGBA rows to a 32BGRA pixel buffer; null when no buffer of that size can be made.
CVPixelBufferRef toPixelBuffer(const NSImage& image) {
  CVPixelBufferRef buffer;
  if (CVPixelBufferCreate(image.pixelsWide(), image.pixelsHigh(), kCVPixelFormatType_32BGRA,
                          &buffer) != kCVReturnSuccess) {
    return nullptr;
  }
  // Rows are addressed through each side's own bytesPerRow, since the row padding of the two can
  // differ.
  for (size_t y = 0; y < image.pixelsHigh(); ++y) {
    const uint8_t* from = image.bitmapData() + y * image.bytesPerRow();
    uint8_t* to = buffer->baseAddress() + y * buffer->bytesPerRow();
    for (size_t x = 0; x < image.pixelsWide(); ++x, from += 4, to += 4) {
      // Channels are swapped from R,G,B,A to B,G,R,A; alpha keeps its place.
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = from[3];
    }
  }
  return buffer;
}

int64_t hostTimeNs() {
  // steady_clock is monotonic, so frame timestamps never go backwards when the wall clock changes.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

RTCDesktopCapturer::RTCDesktopCapturer(std::shared_ptr<RTCDesktopSource> source,
                                       std::weak_ptr<RTCDesktopCapturerDelegate> delegate,
                                       std::weak_ptr<RTCVideoCapturerDelegate> captureDelegate)
    : RTCVideoCapturer(std::move(captureDelegate)),
      source_(std::move(source)),
      capturer_delegate_(std::move(delegate)) {}

RTCDesktopCapturer::RTCDesktopCapturer(std::weak_ptr<RTCDesktopCapturerDelegate> delegate,
                                       std::weak_ptr<RTCVideoCapturerDelegate> captureDelegate)
    : RTCDesktopCapturer(nullptr, std::move(delegate), std::move(captureDelegate)) {}

RTCDesktopCapturer::~RTCDesktopCapturer() { stopFrames(); }

void RTCDesktopCapturer::startCaptureWithFPS(long fps) {
  {
    std::lock_guard lock(mutex_);
    // A start while already running is ignored, and the first call's fps is kept.
    if (running_) return;
    running_ = true;
    fps_ = fps;
  }
  {
    auto& model = webrtc_model::desktopModel();
    std::lock_guard lock(model.mutex);
    // Expired entries are pruned before this capturer is added.
    std::erase_if(model.running_capturers, [](const auto& entry) { return entry.expired(); });
    model.running_capturers.push_back(weak_from_this());
  }
  startFrames(fps);
  notify(&RTCDesktopCapturerDelegate::didStartSourceCapture);
}

void RTCDesktopCapturer::stopCapture() {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_ = false;
  }
  {
    auto& model = webrtc_model::desktopModel();
    std::lock_guard lock(model.mutex);
    // Removes this capturer along with any expired entries.
    std::erase_if(model.running_capturers, [this](const auto& entry) {
      auto capturer = entry.lock();
      return !capturer || capturer.get() == this;
    });
  }
  stopFrames();
  notify(&RTCDesktopCapturerDelegate::didStopSourceCapture);
}

void RTCDesktopCapturer::startFrames(long fps) {
  auto& model = webrtc_model::desktopModel();
  {
    std::lock_guard lock(model.mutex);
    // While the model holds frames, the capturer counts as running but gets no timer, so it
    // delivers no frames on its own.
    if (model.hold_frames) return;
  }
  // Example: fps 0 becomes 1, giving an interval of 1000000000 ns. fps 120 becomes 60, giving
  // 16666666 ns by integer division.
  const long rate = std::clamp(fps, 1L, kMostFramesPerSecond);
  auto timer =
      dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0,
                             dispatch_queue_create("webrtc.desktop.frames", DISPATCH_QUEUE_SERIAL));
  // The timer holds the capturer weakly, so that dropping the capturer ends it.
  std::weak_ptr<RTCDesktopCapturer> weak = weak_from_this();
  auto picture = std::make_shared<Picture>();
  dispatch_source_set_event_handler(timer, [weak, picture] {
    if (auto self = weak.lock()) self->captureFrame(*picture);
  });
  dispatch_source_set_timer(timer, dispatch_time(DISPATCH_TIME_NOW, 0),
                            static_cast<uint64_t>(NSEC_PER_SEC / rate), 0);
  {
    std::lock_guard lock(mutex_);
    // A stop that came first leaves no timer behind.
    if (!running_) return;
    frame_timer_ = timer;
    ++model.frame_timers;
  }
  dispatch_resume(timer);
}

void RTCDesktopCapturer::stopFrames() {
  dispatch_source_t timer;
  {
    std::lock_guard lock(mutex_);
    // Exchanging under the lock means only one caller cancels the timer and decrements the count.
    // A capturer that never got a timer returns here.
    timer = std::exchange(frame_timer_, nullptr);
    if (!timer) return;
    --webrtc_model::desktopModel().frame_timers;
  }
  dispatch_source_cancel(timer);
}

void RTCDesktopCapturer::captureFrame(Picture& last) {
  // Covers ticks that fire after a stop but before the cancel takes effect.
  if (!isRunning()) return;
  auto image = pictureOf(source_);
  if (!image) return;
  // The desktop's pictures are replaced, never drawn into, so one conversion serves each.
  if (image != last.image) {
    // If conversion fails, the image is still recorded with a null buffer, so it is not retried
    // until the picture changes.
    last.buffer = toPixelBuffer(*image);
    last.image = image;
  }
  if (!last.buffer) return;
  auto delegate = this->delegate();
  if (!delegate) return;
  auto frame = std::make_shared<RTCVideoFrame>(std::make_shared<RTCCVPixelBuffer>(last.buffer),
                                               RTCVideoRotation_0, hostTimeNs());
  // The frame has rotation 0 and a host timestamp taken at delivery.
  delegate->capturer(*this, frame);
}

bool RTCDesktopCapturer::isRunning() const {
  std::lock_guard lock(mutex_);
  return running_;
}

long RTCDesktopCapturer::fps() const {
  std::lock_guard lock(mutex_);
  return fps_;
}

void RTCDesktopCapturer::notify(void (RTCDesktopCapturerDelegate::*callback)(RTCDesktopCapturer&)) {
  // The delegate is resolved at call time; if it is gone, the notice is lost.
  auto delegate = capturer_delegate_.lock();
  if (!delegate) return;
  auto self = shared_from_this();
  // self keeps the capturer alive until the callback runs. The global queue is concurrent, so a
  // start and a stop posted close together may run in either order.
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [self, delegate, callback] { ((*delegate).*callback)(*self); });
}
