// Texture renderers, platform-view renderers and frame capture: the methods that bind video
// tracks to what shows or saves them.
#include "plugins/webrtc_host/video_renderer_methods.h"

#include "platform/flutter/argument_reader.h"
#include "platform/foundation/ns_log.h"
#include "plugins/webrtc_host/local_media_methods.h"
#include "plugins/webrtc_host/media_lookup.h"
#include "plugins/webrtc_host/peer_connection_methods.h"

namespace webrtc_host {
namespace {

using flutter::Value;
using flutter::ValueMap;

// The error both set-source calls answer when no texture renderer or platform view has the given
// id; it carries a code alone and names the texture call even when the platform-view call sends
// it.
FlutterError renderIsNil() {
  return FlutterError{"videoRendererSetSrcObject: render is nil", std::nullopt, nullptr};
}

// Why a capture may not write at `path`, if it may not. Only absolute paths: a relative one
// would land in whatever the host's working directory happens to be.
std::optional<std::string> capturePathProblem(const std::optional<std::string>& path) {
  // Checks run in this order, so the empty test guards the `front()` call below; for example,
  // "frames/a.png" passes the first two checks and fails here as "The path must be absolute".
  if (!path || path->empty()) return "A file path is required";
  // An embedded NUL is turned away even though a std::string can hold one.
  if (path->find('\0') != std::string::npos) return "The path must not hold a NUL character";
  if (path->front() != '/') return "The path must be absolute";
  return std::nullopt;
}

}  // namespace

// The platform-view factory is given the member `messenger_`, not the moved-from parameter; this
// works because `messenger_` is declared before `platform_view_factory_`, so it is already set.
VideoRendererMethods::VideoRendererMethods(const PeerConnectionMethods& peerConnections,
                                           const LocalMediaMethods& localMedia,
                                           std::shared_ptr<FlutterTextureRegistry> textures,
                                           std::shared_ptr<FlutterBinaryMessenger> messenger)
    : peer_connections_(peerConnections),
      local_media_(localMedia),
      textures_(std::move(textures)),
      messenger_(std::move(messenger)),
      platform_view_factory_(std::make_shared<HostRTCVideoPlatformViewFactory>(messenger_)) {}

// Hands the lookup to the shared free function, over the connections and the local media registry.
std::shared_ptr<RTCMediaStream> VideoRendererMethods::streamForId(
    const std::string& streamId, const std::string& peerConnectionId) const {
  return webrtc_host::streamForId(peer_connections_.connections(), local_media_.registry(),
                                  streamId, peerConnectionId);
}

std::shared_ptr<RTCMediaStreamTrack> VideoRendererMethods::trackForId(
    const std::string& trackId, const std::optional<std::string>& peerConnectionId) const {
  return webrtc_host::trackForId(peer_connections_.connections(), local_media_.registry(), trackId,
                                 peerConnectionId);
}

// Missing "streamId" or "ownerTag" read as "". With owner "local" the local registry is asked
// first; otherwise the owner tag serves as the peer-connection id. The first video track is the
// default, and a "trackId" that matches replaces it. With tracks [a, b], "b" yields b and "z"
// yields a. With duplicate ids the last match wins. An unknown stream returns null without a log;
// a stream with no video tracks logs and returns null.
std::shared_ptr<RTCVideoTrack> VideoRendererMethods::videoTrackForSrcObject(
    const FlutterMethodCall& call) const {
  const flutter::ArgumentReader arguments(call.arguments);
  const std::string stream_id = arguments.string("streamId").value_or("");
  const std::string owner_tag = arguments.string("ownerTag").value_or("");
  std::shared_ptr<RTCMediaStream> stream;
  if (owner_tag == "local") {
    stream = local_media_.registry().stream(stream_id);
  }
  if (!stream) stream = streamForId(stream_id, owner_tag);
  if (!stream) return nullptr;
  std::shared_ptr<RTCVideoTrack> track;
  const auto tracks = stream->videoTracks();
  if (!tracks.empty()) track = tracks.front();
  if (const auto wanted = arguments.string("trackId")) {
    for (const auto& candidate : tracks) {
      if (candidate->trackId() == *wanted) track = candidate;
    }
  }
  if (!track) NSLog("Not found video track for RTCMediaStream: %s", stream_id.c_str());
  return track;
}

// The call's arguments are ignored; each call makes a new renderer, keeps it under its texture id
// and answers {"textureId": id}.
void VideoRendererMethods::handleCreateVideoRenderer(const FlutterMethodCall& /*call*/,
                                                     FlutterResult result) {
  auto renderer = HostRTCVideoRenderer::initWithTextureRegistry(textures_, messenger_);
  const int64_t texture_id = renderer->textureId();
  renderers_.add(texture_id, renderer);
  result(ValueMap{{"textureId", texture_id}});
}

// A missing or unknown "textureId" is an error, but an unfound stream or track is not. The
// renderer is then given null and the call still answers success.
void VideoRendererMethods::handleVideoRendererSetSrcObject(const FlutterMethodCall& call,
                                                           FlutterResult result) {
  const auto texture_id = flutter::ArgumentReader(call.arguments).integer("textureId");
  auto renderer = texture_id ? renderers_.find(*texture_id) : nullptr;
  if (!renderer) {
    result(renderIsNil());
    return;
  }
  renderer->setVideoTrack(videoTrackForSrcObject(call));
  result(nullptr);
}

// Removing first means a second dispose of the same id finds nothing and still answers success.
// The track is detached before `dispose()`.
void VideoRendererMethods::handleVideoRendererDispose(const FlutterMethodCall& call,
                                                      FlutterResult result) {
  const auto texture_id = flutter::ArgumentReader(call.arguments).integer("textureId");
  if (auto renderer = texture_id ? renderers_.remove(*texture_id) : nullptr) {
    renderer->setVideoTrack(nullptr);
    renderer->dispose();
  }
  result(nullptr);
}

// Same rules as the texture call, keyed by "viewId" through the factory's controllers.
void VideoRendererMethods::handleVideoPlatformViewRendererSetSrcObject(
    const FlutterMethodCall& call, FlutterResult result) {
  const auto view_id = flutter::ArgumentReader(call.arguments).integer("viewId");
  auto controller = view_id ? platform_view_factory_->controllerForViewId(*view_id) : nullptr;
  if (!controller) {
    result(renderIsNil());
    return;
  }
  controller->setVideoTrack(videoTrackForSrcObject(call));
  result(nullptr);
}

// The controller is detached from its track before the factory drops it; an unknown or missing id
// still answers success.
void VideoRendererMethods::handleVideoPlatformViewRendererDispose(const FlutterMethodCall& call,
                                                                  FlutterResult result) {
  const auto view_id = flutter::ArgumentReader(call.arguments).integer("viewId");
  if (auto controller = view_id ? platform_view_factory_->controllerForViewId(*view_id) : nullptr) {
    controller->setVideoTrack(nullptr);
    platform_view_factory_->removeController(*view_id);
  }
  result(nullptr);
}

// Errors come in order: unknown track, then a track that is not video (its class named in the
// message), then a bad path. So a nil track with a bad path reports "Track is nil".
void VideoRendererMethods::handleCaptureFrame(const FlutterMethodCall& call, FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  const auto track_id = arguments.string("trackId");
  const auto path = arguments.string("path");
  auto track = track_id ? trackForId(*track_id, arguments.string("peerConnectionId")) : nullptr;
  if (!track) {
    result(FlutterError{"Track is nil", std::nullopt, nullptr});
    return;
  }
  auto video = std::dynamic_pointer_cast<RTCVideoTrack>(track);
  if (!video) {
    const char* name =
        dynamic_cast<RTCAudioTrack*>(track.get()) ? "RTCAudioTrack" : "RTCMediaStreamTrack";
    result(FlutterError{std::string("Track is class of ") + name, std::nullopt, nullptr});
    return;
  }
  if (auto problem = capturePathProblem(path)) {
    result(FlutterError{"CaptureFrameFailed", *problem, nullptr});
    return;
  }
  // Every capture is kept until it has answered, so overlapping ones all answer.
  std::weak_ptr<VideoRendererMethods> weak = weak_self_.get();
  // The capturer takes over `result` and answers it itself. When it finishes, the callback removes
  // it from the list only if this object still exists, since the weak reference expires with
  // `weak_self_`. Encoding and writing go to the serial save queue.
  auto capturer = HostRTCFrameCapturer::initWithTrack(
      video, *path, std::move(result),
      [weak](HostRTCFrameCapturer& done) {
        auto self = weak.lock();
        if (!self) return;
        self->frame_captures_.remove(done);
      },
      capture_save_queue_);
  frame_captures_.add(std::move(capturer));
}

// Renderers are detached only for the ids given, but every pending capture is checked. A capture
// is abandoned when its track no longer resolves through any connection or local media, so an
// empty list still sweeps the captures.
void VideoRendererMethods::tracksDisposed(const std::vector<std::string>& trackIds) {
  for (const auto& track_id : trackIds) {
    if (auto renderer = renderers_.rendererOfTrack(track_id)) renderer->setVideoTrack(nullptr);
  }
  for (const auto& capturer : frame_captures_.pending()) {
    if (trackForId(capturer->trackId(), std::nullopt)) continue;
    capturer->abandon(FlutterError{"CaptureFrameFailed",
                                   "The track was disposed before a frame arrived", nullptr});
  }
}

// Pending frame captures are left alone here; only `closeAll` answers them.
void VideoRendererMethods::disposeAll() {
  renderers_.disposeAll();
  platform_view_factory_->removeAll();
}

// Captures are answered before the renderers go.
void VideoRendererMethods::closeAll(const FlutterError& error) {
  frame_captures_.abandonAll(error);
  disposeAll();
}

}  // namespace webrtc_host
