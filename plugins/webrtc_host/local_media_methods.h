// The local-media methods: streams from the cameras and microphones (with the camera's controls)
// and from screens and windows, streams and tracks made, filled, switched and disposed. The set
// keeps the local streams and tracks, what captures into them and the camera capturer; the other
// sets look them up through registry().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/avfoundation/av_capture_device.h"
#include "platform/flutter/flutter.h"
#include "platform/webrtc/rtc_camera_video_capturer.h"
#include "platform/webrtc/rtc_desktop_capturer.h"
#include "platform/webrtc/rtc_peer_connection_factory.h"
#include "plugins/webrtc_host/local_media_registry.h"
#include "plugins/webrtc_host/track_disposal_listener.h"
#include "plugins/webrtc_host/weak_self.h"

namespace webrtc_host {

class PeerConnectionMethods;

class LocalMediaMethods {
 public:
  // `factory` is the plug-in's slot, read at each call: it stays null until "initialize". Tracks
  // disposed are told to `tracksGone`; desktop capturers report to `desktopCapturerDelegate`.
  LocalMediaMethods(const std::shared_ptr<RTCPeerConnectionFactory>& factory,
                    const PeerConnectionMethods& peerConnections, TrackDisposalListener& tracksGone,
                    std::weak_ptr<RTCDesktopCapturerDelegate> desktopCapturerDelegate)
      : peer_connection_factory_(factory),
        peer_connections_(peerConnections),
        tracks_gone_(tracksGone),
        desktop_capturer_delegate_(std::move(desktopCapturerDelegate)) {}

  // The methods this set answers; the plug-in's method table names the call each one takes.
  // Capture, from cameras and microphones (user_media_methods.cc) or a screen or a window
  // (display_media_methods.cc).
  void handleGetUserMedia(const FlutterMethodCall& call, FlutterResult result);
  void handleGetDisplayMedia(const FlutterMethodCall& call, FlutterResult result);
  // Streams (media_stream_methods.cc).
  void handleCreateLocalMediaStream(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamGetTracks(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamAddTrack(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamRemoveTrack(const FlutterMethodCall& call, FlutterResult result);
  void handleStreamDispose(const FlutterMethodCall& call, FlutterResult result);
  // Tracks (media_stream_methods.cc).
  void handleTrackDispose(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamTrackSetEnable(const FlutterMethodCall& call, FlutterResult result);
  void handleSetVolume(const FlutterMethodCall& call, FlutterResult result);
  void handleSetMicrophoneMute(const FlutterMethodCall& call, FlutterResult result);
  // The camera of a camera track (camera_control_methods.cc).
  void handleMediaStreamTrackHasTorch(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamTrackSetTorch(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamTrackSetZoom(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamTrackSwitchCamera(const FlutterMethodCall& call, FlutterResult result);
  // Focus and exposure, each a mode and a point of interest.
  void handleMediaStreamTrackSetFocusMode(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamTrackSetFocusPoint(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamTrackSetExposureMode(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamTrackSetExposurePoint(const FlutterMethodCall& call, FlutterResult result);

  const LocalMediaRegistry& registry() const { return local_media_; }
  const std::shared_ptr<RTCCameraVideoCapturer>& videoCapturer() const { return video_capturer_; }
  // Stops every capture without waiting and forgets the camera capturer.
  void stopAllCaptures();
  // Lets go of every track, its settings and every stream.
  void releaseTracksAndStreams() { local_media_.releaseTracksAndStreams(); }

  // The integer of a constraint: a number, a numeric string or {"ideal": numeric string},
  // saturated to 32 bits.
  static int32_t integerConstraint(const flutter::Value* constraints, const std::string& key);
  static std::shared_ptr<AVCaptureDevice> findDeviceForPosition(AVCaptureDevicePosition position);
  std::optional<AVCaptureDeviceFormat> selectFormatForDevice(
      const std::shared_ptr<AVCaptureDevice>& device, int64_t targetWidth,
      int64_t targetHeight) const;
  static int64_t selectFpsForFormat(const AVCaptureDeviceFormat& format, int64_t targetFps);

 private:
  using MediaSuccess = std::function<void(const std::shared_ptr<RTCMediaStream>& stream)>;
  using MediaError =
      std::function<void(const std::string& type, const std::optional<std::string>& message)>;

  void getUserMedia(const flutter::Value& constraints, MediaSuccess success, MediaError error,
                    std::shared_ptr<RTCMediaStream> stream);
  void requestAccessForMediaType(const AVMediaType& mediaType, const flutter::Value& constraints,
                                 MediaSuccess success, MediaError error,
                                 std::shared_ptr<RTCMediaStream> stream);
  void getUserAudio(const flutter::Value& constraints, const MediaSuccess& success,
                    const MediaError& error, const std::shared_ptr<RTCMediaStream>& stream);
  void getUserVideo(const flutter::Value& constraints, const MediaSuccess& success,
                    const MediaError& error, const std::shared_ptr<RTCMediaStream>& stream);
  flutter::ValueList trackMaps(const std::vector<std::shared_ptr<RTCMediaStreamTrack>>& tracks);
  // Calls the track's stop handler, if any; `completion` runs on the main thread. With
  // `forgetCapturer`, the set stops naming the capturer once it has stopped.
  bool stopCapturerOfTrack(const std::string& trackId, bool forgetCapturer,
                           std::function<void()> completion);
  // The camera track of the call, or null after answering the error.
  std::shared_ptr<LocalTrack> cameraTrackFor(const FlutterMethodCall& call, FlutterResult& result,
                                             const char* requiredArgument = nullptr);
  // Local first, else remote: the lookups over both this set and the connections.
  std::shared_ptr<RTCMediaStream> streamForId(const std::string& streamId,
                                              const std::string& peerConnectionId) const;
  std::shared_ptr<RTCMediaStreamTrack> trackForId(
      const std::string& trackId, const std::optional<std::string>& peerConnectionId) const;

  const std::shared_ptr<RTCPeerConnectionFactory>& peer_connection_factory_;
  const PeerConnectionMethods& peer_connections_;
  TrackDisposalListener& tracks_gone_;
  const std::weak_ptr<RTCDesktopCapturerDelegate> desktop_capturer_delegate_;

  // Main thread only.
  LocalMediaRegistry local_media_;
  std::shared_ptr<RTCCameraVideoCapturer> video_capturer_;
  bool using_front_camera_ = false;
  int64_t last_target_width_ = 0;
  int64_t last_target_height_ = 0;
  int64_t last_target_fps_ = 0;
  // Held by the work that comes back on the main thread.
  WeakSelf<LocalMediaMethods> weak_self_{this};
};

}  // namespace webrtc_host
