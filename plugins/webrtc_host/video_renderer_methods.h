// The video-renderer methods: texture and platform-view renderers bound to video tracks, and
// frames captured from a track into a file. The set keeps the renderers, the platform-view
// factory and the pending captures; told of tracks that went, it lets go of them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch.h"
#include "platform/flutter/flutter.h"
#include "platform/webrtc/rtc_media_stream.h"
#include "plugins/webrtc_host/frame_capture_list.h"
#include "plugins/webrtc_host/host_rtc_video_platform_view_factory.h"
#include "plugins/webrtc_host/track_disposal_listener.h"
#include "plugins/webrtc_host/video_renderer_registry.h"
#include "plugins/webrtc_host/weak_self.h"

namespace webrtc_host {

class LocalMediaMethods;
class PeerConnectionMethods;

class VideoRendererMethods : public TrackDisposalListener {
 public:
  VideoRendererMethods(const PeerConnectionMethods& peerConnections,
                       const LocalMediaMethods& localMedia,
                       std::shared_ptr<FlutterTextureRegistry> textures,
                       std::shared_ptr<FlutterBinaryMessenger> messenger);

  // The methods this set answers; the plug-in's method table names the call each one takes.
  void handleCreateVideoRenderer(const FlutterMethodCall& call, FlutterResult result);
  void handleVideoRendererSetSrcObject(const FlutterMethodCall& call, FlutterResult result);
  void handleVideoRendererDispose(const FlutterMethodCall& call, FlutterResult result);
  void handleVideoPlatformViewRendererSetSrcObject(const FlutterMethodCall& call,
                                                   FlutterResult result);
  void handleVideoPlatformViewRendererDispose(const FlutterMethodCall& call, FlutterResult result);
  void handleCaptureFrame(const FlutterMethodCall& call, FlutterResult result);

  // Renderers of the tracks show nothing more; captures whose track nobody knows any more are
  // answered.
  void tracksDisposed(const std::vector<std::string>& trackIds) override;
  // Disposes every renderer and platform view.
  void disposeAll();
  // Answers every pending capture with `error`, then disposes everything.
  void closeAll(const FlutterError& error);

  const VideoRendererRegistry& renderers() const { return renderers_; }
  const FrameCaptureList& frameCaptures() const { return frame_captures_; }
  const std::shared_ptr<HostRTCVideoPlatformViewFactory>& platformViewFactory() const {
    return platform_view_factory_;
  }

 private:
  std::shared_ptr<RTCVideoTrack> videoTrackForSrcObject(const FlutterMethodCall& call) const;
  // Local first, else remote: the lookups over local media and the connections.
  std::shared_ptr<RTCMediaStream> streamForId(const std::string& streamId,
                                              const std::string& peerConnectionId) const;
  std::shared_ptr<RTCMediaStreamTrack> trackForId(
      const std::string& trackId, const std::optional<std::string>& peerConnectionId) const;

  const PeerConnectionMethods& peer_connections_;
  const LocalMediaMethods& local_media_;
  const std::shared_ptr<FlutterTextureRegistry> textures_;
  const std::shared_ptr<FlutterBinaryMessenger> messenger_;

  // Main thread only.
  VideoRendererRegistry renderers_;
  const std::shared_ptr<HostRTCVideoPlatformViewFactory> platform_view_factory_;
  FrameCaptureList frame_captures_;
  // Captured frames are encoded and written here, one at a time, in the order they were taken.
  dispatch_queue_t capture_save_queue_ =
      dispatch_queue_create("com.velmora.host.webrtc.capture", DISPATCH_QUEUE_SERIAL);
  // Held by the captures, which finish on the main thread.
  WeakSelf<VideoRendererMethods> weak_self_{this};
};

}  // namespace webrtc_host
