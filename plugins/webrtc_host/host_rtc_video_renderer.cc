/*
 * Shows one video track in a Flutter texture through a single output pixel buffer. A frame is
 * converted into that buffer only while no earlier frame waits there; copyPixelBuffer hands the
 * buffer to the engine and clears the flag, which lets the next frame in. setVideoTrack resets the
 * size, rotation and first-frame state and bumps a generation counter, so first-frame work queued
 * for a replaced track is dropped. Events go through tell, which sends them or parks the newest of
 * each kind until onListenWithArguments flushes them.
 */
#include "plugins/webrtc_host/host_rtc_video_renderer.h"

#include "platform/dispatch/dispatch.h"
#include "plugins/webrtc_host/i420_pixel_buffer_writer.h"
#include "plugins/webrtc_host/weak_stream_handler.h"

namespace webrtc_host {

std::shared_ptr<HostRTCVideoRenderer> HostRTCVideoRenderer::initWithTextureRegistry(
    const std::shared_ptr<FlutterTextureRegistry>& registry,
    const std::shared_ptr<FlutterBinaryMessenger>& messenger) {
  // The texture id is unknown until registration, so it is filled in afterwards under lock_, where
  // textureId reads it from other threads.
  auto renderer = std::make_shared<HostRTCVideoRenderer>(registry);
  const int64_t id = registry->registerTexture(renderer);
  {
    std::lock_guard lock(renderer->lock_);
    renderer->texture_id_ = id;
  }
  // The channel name carries the id: texture id 7 gives "WebRTCHost/Texture7".
  renderer->event_channel_ = FlutterEventChannel::eventChannelWithName(
      "WebRTCHost/Texture" + std::to_string(id), messenger);
  renderer->event_channel_->setStreamHandler(std::make_shared<WeakStreamHandler>(renderer));
  return renderer;
}

int64_t HostRTCVideoRenderer::textureId() const {
  std::lock_guard lock(lock_);
  return texture_id_;
}

std::shared_ptr<RTCVideoTrack> HostRTCVideoRenderer::videoTrack() const {
  std::lock_guard lock(lock_);
  return video_track_;
}

void HostRTCVideoRenderer::setVideoTrack(const std::shared_ptr<RTCVideoTrack>& track) {
  std::shared_ptr<RTCVideoTrack> old;
  {
    std::lock_guard lock(lock_);
    // Setting the same track again returns here and leaves the events, the first-frame flag and
    // the generation as they were.
    if (track == video_track_) return;
    old = std::exchange(video_track_, track);
    frame_size_ = CGSize{};
    render_size_ = CGSize{};
    // Zeroed sizes and rotation -1 mean the new track's first frame compares unequal and sends
    // fresh size and rotation events.
    rotation_ = -1;
    ++generation_;
  }
  // What waited described the old track.
  is_first_frame_rendered_ = false;
  waiting_size_.reset();
  waiting_rotation_.reset();
  waiting_first_frame_.reset();
  // The track calls run after lock_ is released, because renderFrame takes lock_ too.
  if (old) old->removeRenderer(shared_from_this());
  if (track) track->addRenderer(shared_from_this());
}

void HostRTCVideoRenderer::dispose() {
  std::lock_guard lock(lock_);
  // The texture is unregistered only once: after this texture_id_ is -1, and renderFrame and a
  // later dispose skip the registry.
  if (auto registry = registry_.lock(); registry && texture_id_ != -1) {
    registry->unregisterTexture(texture_id_);
  }
  texture_id_ = -1;
  pixel_buffer_.reset();
  frame_available_ = false;
}

void HostRTCVideoRenderer::setSize(CGSize size) {
  std::lock_guard lock(lock_);
  if (size == frame_size_) return;
  // Any old buffer goes first, so the engine never receives a buffer of the previous size.
  pixel_buffer_.reset();
  // A failed creation leaves no buffer: frames are skipped until the next size change.
  CVPixelBufferCreate(static_cast<size_t>(size.width > 0 ? size.width : 0),
                      static_cast<size_t>(size.height > 0 ? size.height : 0),
                      kCVPixelFormatType_32BGRA, &pixel_buffer_);
  // The new buffer is empty, so it is not offered until a frame has been written into it.
  frame_available_ = false;
  frame_size_ = size;
}

void HostRTCVideoRenderer::renderFrame(const std::shared_ptr<RTCVideoFrame>& frame) {
  if (!frame) return;
  const CGSize size{static_cast<double>(frame->width()), static_cast<double>(frame->height())};
  bool size_changed = false;
  bool rotation_changed = false;
  uint64_t generation;
  {
    std::lock_guard lock(lock_);
    if (!video_track_) return;
    // One frame at a time: while a converted frame still waits for copyPixelBuffer, later frames
    // are not written. For example, frames 1 and 2 arrive, the engine pulls, then frame 3 arrives:
    // only 1 and 3 reach the buffer.
    if (!frame_available_ && pixel_buffer_) {
      if (frame->buffer()) {
        writeI420ToPixelBuffer(*rotatedI420(*frame->buffer(), frame->rotation()), *pixel_buffer_);
      }
      if (auto registry = registry_.lock(); registry && texture_id_ != -1) {
        registry->textureFrameAvailable(texture_id_);
      }
      frame_available_ = true;
    }
    if (render_size_ != size) {
      size_changed = true;
      render_size_ = size;
    }
    if (frame->rotation() != rotation_) {
      rotation_changed = true;
      rotation_ = frame->rotation();
    }
    // The generation is read under the same lock as the track check, so it matches the track this
    // frame came from.
    generation = generation_;
  }
  std::weak_ptr<HostRTCVideoRenderer> weak = weak_from_this();
  // The size and rotation events capture the frame itself and read their values from it on the
  // main queue.
  if (size_changed) {
    dispatch_async(dispatch_get_main_queue(), [weak, frame] {
      auto self = weak.lock();
      if (!self) return;
      self->tell(flutter::ValueMap{{"event", "didTextureChangeVideoSize"},
                                   {"id", self->textureId()},
                                   {"width", int32_t(frame->width())},
                                   {"height", int32_t(frame->height())}},
                 self->waiting_size_);
    });
  }
  if (rotation_changed) {
    dispatch_async(dispatch_get_main_queue(), [weak, frame] {
      auto self = weak.lock();
      if (!self) return;
      self->tell(flutter::ValueMap{{"event", "didTextureChangeRotation"},
                                   {"id", self->textureId()},
                                   {"rotation", int32_t(frame->rotation())}},
                 self->waiting_rotation_);
    });
  }
  dispatch_async(dispatch_get_main_queue(), [weak, generation] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard lock(self->lock_);
      // A frame of a track that has since been replaced says nothing about the new one.
      if (generation != self->generation_) return;
    }
    self->sendFirstFrameEvent();
  });
}

void HostRTCVideoRenderer::sendFirstFrameEvent() {
  // Only the first frame after each track change sends this event.
  if (is_first_frame_rendered_) return;
  is_first_frame_rendered_ = true;
  tell(flutter::ValueMap{{"event", "didFirstFrameRendered"}}, waiting_first_frame_);
}

void HostRTCVideoRenderer::tell(flutter::Value event, std::optional<flutter::Value>& waiting) {
  if (event_sink_) {
    event_sink_(std::move(event));
  } else {
    waiting = std::move(event);
  }
}

CVPixelBufferRef HostRTCVideoRenderer::copyPixelBuffer() {
  std::lock_guard lock(lock_);
  // Clearing the flag here is what lets renderFrame write the next frame.
  if (!pixel_buffer_ || !frame_available_) return nullptr;
  frame_available_ = false;
  return pixel_buffer_;
}

std::optional<FlutterError> HostRTCVideoRenderer::onListenWithArguments(
    const flutter::Value& /*arguments*/, FlutterEventSink events) {
  event_sink_ = std::move(events);
  // Waiting events are flushed in a fixed order (size, rotation, first frame) and cleared either
  // way, even when the new sink is empty.
  for (auto* waiting : {&waiting_size_, &waiting_rotation_, &waiting_first_frame_}) {
    if (*waiting && event_sink_) event_sink_(std::move(**waiting));
    waiting->reset();
  }
  return std::nullopt;
}

std::optional<FlutterError> HostRTCVideoRenderer::onCancelWithArguments(
    const flutter::Value& /*arguments*/) {
  // Once the sink is cleared, tell parks events again.
  event_sink_ = nullptr;
  return std::nullopt;
}

}  // namespace webrtc_host
