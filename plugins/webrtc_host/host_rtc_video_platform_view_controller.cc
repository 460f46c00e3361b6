/*
 * Shows one video track in a platform view and reports changes in size and rotation, and the first
 * frame, on an event channel named after the view id. setVideoTrack, on the main thread, swaps the
 * track and resets the reporting state. renderFrame, on the frame thread, compares each frame with
 * that state under the mutex before drawing it. Events raised while nobody listens are kept, only
 * the newest of each kind, and onListenWithArguments posts them in the order size, rotation, first
 * frame.
 */
#include "plugins/webrtc_host/host_rtc_video_platform_view_controller.h"

#include "plugins/webrtc_host/post_event.h"
#include "plugins/webrtc_host/weak_stream_handler.h"

namespace webrtc_host {

std::shared_ptr<HostRTCVideoPlatformViewController>
HostRTCVideoPlatformViewController::initWithMessenger(
    const std::shared_ptr<FlutterBinaryMessenger>& messenger, int64_t viewId, NSRect frame) {
  auto controller = std::make_shared<HostRTCVideoPlatformViewController>(viewId, frame);
  // For view id 7 the channel is "WebRTCHost/PlatformViewId7".
  controller->event_channel_ = FlutterEventChannel::eventChannelWithName(
      "WebRTCHost/PlatformViewId" + std::to_string(viewId), messenger);
  // The handler is made after the controller exists, because it takes the controller's shared_ptr.
  controller->event_channel_->setStreamHandler(std::make_shared<WeakStreamHandler>(controller));
  return controller;
}

HostRTCVideoPlatformViewController::HostRTCVideoPlatformViewController(int64_t viewId,
                                                                       NSRect frame)
    : video_view_(std::make_shared<HostRTCVideoPlatformView>(frame)), view_id_(viewId) {}

std::shared_ptr<RTCVideoTrack> HostRTCVideoPlatformViewController::videoTrack() const {
  std::lock_guard lock(mutex_);
  return video_track_;
}

void HostRTCVideoPlatformViewController::setVideoTrack(
    const std::shared_ptr<RTCVideoTrack>& track) {
  std::shared_ptr<RTCVideoTrack> old;
  {
    std::lock_guard lock(mutex_);
    // Setting the same track again changes nothing: no reset and no second registration.
    if (track == video_track_) return;
    old = std::exchange(video_track_, track);
    is_first_frame_rendered_ = false;
    render_size_ = CGSize{};
    // With the first-frame flag cleared, the next frame of the new track reports size, rotation
    // and first frame again.
    rotation_ = -1;
    // What waited described the old track.
    waiting_size_.reset();
    waiting_rotation_.reset();
    waiting_first_frame_.reset();
  }
  // Renderer registration is changed only after the lock has been released.
  if (old) old->removeRenderer(shared_from_this());
  if (track) track->addRenderer(shared_from_this());
}

void HostRTCVideoPlatformViewController::stop() {
  // Detaching first makes frames still in flight return at the missing-track check; clearing the
  // sink afterwards stops all further posting.
  setVideoTrack(nullptr);
  std::lock_guard lock(mutex_);
  event_sink_ = nullptr;
}

void HostRTCVideoPlatformViewController::post(flutter::Value event) {
  // Called with the lock held; the sink is only handed over to the main queue.
  postEvent(event_sink_, std::move(event));
}

void HostRTCVideoPlatformViewController::tell(flutter::Value event,
                                              std::optional<flutter::Value>& waiting) {
  if (event_sink_) {
    post(std::move(event));
  } else {
    waiting = std::move(event);
  }
}

void HostRTCVideoPlatformViewController::renderFrame(const std::shared_ptr<RTCVideoFrame>& frame) {
  // Frames with a zero or negative size are dropped before they touch any state.
  if (!frame || frame->width() <= 0 || frame->height() <= 0) return;
  {
    std::lock_guard lock(mutex_);
    // Detached: a frame the track handed over before it let go is not shown.
    if (!video_track_) return;
    const CGSize size{double(frame->width()), double(frame->height())};
    // At 640x480 followed by 1280x720 the size is reported again; a second 640x480 frame after the
    // first is not.
    if (render_size_ != size || !is_first_frame_rendered_) {
      tell(flutter::ValueMap{{"event", "didPlatformViewChangeVideoSize"},
                             {"id", view_id_},
                             {"width", int32_t(frame->width())},
                             {"height", int32_t(frame->height())}},
           waiting_size_);
      render_size_ = size;
    }
    if (frame->rotation() != rotation_ || !is_first_frame_rendered_) {
      tell(flutter::ValueMap{{"event", "didPlatformViewChangeRotation"},
                             {"id", view_id_},
                             {"rotation", int32_t(frame->rotation())}},
           waiting_rotation_);
      rotation_ = frame->rotation();
    }
    if (!is_first_frame_rendered_) {
      tell(flutter::ValueMap{{"event", "didFirstFrameRendered"}}, waiting_first_frame_);
      is_first_frame_rendered_ = true;
    }
  }
  // Drawn after the lock is released, so the view draws without holding the mutex.
  video_view_->renderFrame(frame);
}

std::optional<FlutterError> HostRTCVideoPlatformViewController::onListenWithArguments(
    const flutter::Value& /*arguments*/, FlutterEventSink events) {
  std::lock_guard lock(mutex_);
  event_sink_ = std::move(events);
  for (auto* waiting : {&waiting_size_, &waiting_rotation_, &waiting_first_frame_}) {
    // With a null sink nothing is posted, and the reset still discards what waited.
    if (*waiting && event_sink_) post(std::move(**waiting));
    waiting->reset();
  }
  return std::nullopt;
}

std::optional<FlutterError> HostRTCVideoPlatformViewController::onCancelWithArguments(
    const flutter::Value& /*arguments*/) {
  std::lock_guard lock(mutex_);
  event_sink_ = nullptr;
  return std::nullopt;
}

}  // namespace webrtc_host
