// The real-time-communication plug-in: one object behind "WebRTCHost.Method" and
// "WebRTCHost.Event" that owns the peer-connection factory (made by "initialize") and the
// dictionaries of everything the Dart side refers to by id. It answers the connection, local-media,
// camera, desktop-capture and renderer methods itself; every other family is a method set it owns,
// made with only the registries and accessors that family needs, and tried in turn.
//
// Method calls arrive on the main thread. Peer-connection operations that complete later answer
// from the framework's signaling thread; notifications arrive there too, and every event goes to
// the Dart side through the main queue.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/avfoundation/av_capture_device.h"
#include "platform/flutter/flutter.h"
#include "platform/webrtc/rtc_audio_device_module.h"
#include "platform/webrtc/rtc_camera_video_capturer.h"
#include "platform/webrtc/rtc_data_packet_cryptor.h"
#include "platform/webrtc/rtc_desktop_capturer.h"
#include "platform/webrtc/rtc_desktop_media_list.h"
#include "platform/webrtc/rtc_frame_crypto_key_provider.h"
#include "platform/webrtc/rtc_logging.h"
#include "platform/webrtc/rtc_peer_connection_factory.h"
#include "plugins/webrtc_host/audio_device_methods.h"
#include "plugins/webrtc_host/audio_manager.h"
#include "plugins/webrtc_host/capabilities_methods.h"
#include "plugins/webrtc_host/data_channel_methods.h"
#include "plugins/webrtc_host/data_packet_cryptor_methods.h"
#include "plugins/webrtc_host/desktop_source_methods.h"
#include "plugins/webrtc_host/device_change_events.h"
#include "plugins/webrtc_host/device_methods.h"
#include "plugins/webrtc_host/flutter_peer_connection.h"
#include "plugins/webrtc_host/frame_capture_list.h"
#include "plugins/webrtc_host/frame_cryptor_methods.h"
#include "plugins/webrtc_host/host_rtc_frame_capturer.h"
#include "plugins/webrtc_host/host_rtc_video_platform_view_factory.h"
#include "plugins/webrtc_host/host_rtc_video_renderer.h"
#include "plugins/webrtc_host/key_provider_methods.h"
#include "plugins/webrtc_host/local_media_registry.h"
#include "plugins/webrtc_host/local_track.h"
#include "plugins/webrtc_host/method_dispatch.h"
#include "plugins/webrtc_host/peer_connection_registry.h"
#include "plugins/webrtc_host/plugin_event_sink.h"
#include "plugins/webrtc_host/rtp_methods.h"
#include "plugins/webrtc_host/session_description_methods.h"
#include "plugins/webrtc_host/video_processing_adapter.h"
#include "plugins/webrtc_host/video_renderer_registry.h"

namespace webrtc_host {

class WebRTCHostPlugin : public FlutterPlugin,
                         public std::enable_shared_from_this<WebRTCHostPlugin> {
 public:
  static void registerWithRegistrar(FlutterPluginRegistrar& registrar);
  static std::shared_ptr<WebRTCHostPlugin> initWithChannel(
      std::shared_ptr<FlutterMethodChannel> channel, FlutterPluginRegistrar& registrar,
      std::shared_ptr<FlutterBinaryMessenger> messenger,
      std::shared_ptr<FlutterTextureRegistry> textures);
  // Use initWithChannel; public only for make_shared.
  WebRTCHostPlugin(std::shared_ptr<FlutterMethodChannel> channel,
                   std::shared_ptr<FlutterBinaryMessenger> messenger,
                   std::shared_ptr<FlutterTextureRegistry> textures);
  ~WebRTCHostPlugin() override;

  // The most recently made plug-in.
  static std::shared_ptr<WebRTCHostPlugin> sharedSingleton();
  static void setAudioSessionManagementEnabled(bool enabled);
  bool audioSessionManagementEnabled() const;
  static void setAudioDeviceModuleObserver(std::weak_ptr<RTCAudioDeviceModuleDelegate> observer);
  static RTCLoggingSeverity logSeverityForString(const std::optional<std::string>& severity);

  void handleMethodCall(const FlutterMethodCall& call, FlutterResult result) override;

  void initialize(const std::vector<std::string>& networkIgnoreMask, bool bypassVoiceProcessing,
                  RTCLoggingSeverity severity);
  void initLoggerCallback(RTCLoggingSeverity severity);

  // The sink of "WebRTCHost.Event"; null while nobody listens.
  FlutterEventSink eventSink() const { return events_->sink(); }

  // Lookups; null when nothing matches.
  std::shared_ptr<RTCMediaStream> streamForId(const std::string& streamId,
                                              const std::string& peerConnectionId) const;
  // A local track, else a remote one.
  std::shared_ptr<RTCMediaStreamTrack> trackForId(
      const std::string& trackId, const std::optional<std::string>& peerConnectionId) const;

  // Clears every event sink, closes every connection, stops every capture and unregisters the
  // plug-in's channels.
  void detachFromEngineForRegistrar(FlutterPluginRegistrar& registrar) override;
  // Every object the Dart side that left made goes with it: no later side can name one. The
  // factory, its log severity and audio devices stay, as "initialize" left them.
  void dartSideSessionDidEnd() override;

  const std::shared_ptr<RTCPeerConnectionFactory>& peerConnectionFactory() const {
    return peer_connection_factory_;
  }
  const std::shared_ptr<FlutterBinaryMessenger>& messenger() const { return messenger_; }
  const std::shared_ptr<FlutterTextureRegistry>& textures() const { return textures_; }
  const std::shared_ptr<AudioManager>& audioManager() const { return audio_manager_; }
  const PeerConnectionRegistry& peerConnections() const { return peer_connections_; }
  const LocalMediaRegistry& localMedia() const { return local_media_; }
  const VideoRendererRegistry& renderers() const { return renderers_; }
  const FrameCaptureList& frameCaptures() const { return frame_captures_; }
  const FrameCryptorMethods::FrameCryptors& frameCryptors() const {
    return frame_cryptor_methods_.frameCryptors();
  }
  const KeyProviderMethods::KeyProviders& keyProviders() const {
    return key_provider_methods_.keyProviders();
  }
  const DataPacketCryptorMethods::DataCryptors& dataCryptors() const {
    return data_packet_cryptor_methods_.dataCryptors();
  }

  // Local media: capture, streams and tracks, camera, devices, renderers, frame capture.
  using MediaSuccess = std::function<void(const std::shared_ptr<RTCMediaStream>& stream)>;
  using MediaError =
      std::function<void(const std::string& type, const std::optional<std::string>& message)>;
  // The integer of a constraint: a number, a numeric string or {"ideal": numeric string},
  // saturated to 32 bits.
  static int32_t integerConstraint(const flutter::Value* constraints, const std::string& key);
  static std::shared_ptr<AVCaptureDevice> findDeviceForPosition(AVCaptureDevicePosition position);
  std::optional<AVCaptureDeviceFormat> selectFormatForDevice(
      const std::shared_ptr<AVCaptureDevice>& device, int64_t targetWidth,
      int64_t targetHeight) const;
  static int64_t selectFpsForFormat(const AVCaptureDeviceFormat& format, int64_t targetFps);
  const std::shared_ptr<RTCCameraVideoCapturer>& videoCapturer() const { return video_capturer_; }
  // Answers every pending frame capture whose track the plug-in no longer knows.
  void abandonCapturesOfDisposedTracks();
  const std::shared_ptr<HostRTCVideoPlatformViewFactory>& platformViewFactory() const {
    return platform_view_factory_;
  }

 private:
  static const MethodTable<WebRTCHostPlugin>& methodTable();
  // Lets go of every connection, stream, track, capture, renderer and cryptor.
  void releaseEverything();

  // The connection the call's "peerConnectionId" names; null after answering that none does,
  // under `failureCode` or else "<method>Failed".
  std::shared_ptr<FlutterPeerConnection> peerConnectionFor(
      const FlutterMethodCall& call, FlutterResult& result,
      const std::string& failureCode = {}) const;

  // Branches of the core.
  void handleInitialize(const FlutterMethodCall& call, FlutterResult result);
  void handleSetLogSeverity(const FlutterMethodCall& call, FlutterResult result);
  void handleRequestCapturePermission(const FlutterMethodCall& call, FlutterResult result);
  void handleSendDtmf(const FlutterMethodCall& call, FlutterResult result);

  void handleGetDisplayMedia(const FlutterMethodCall& call, FlutterResult result);

  // Peer-connection lifecycle.
  void handleCreatePeerConnection(const FlutterMethodCall& call, FlutterResult result);
  void handlePeerConnectionClose(const FlutterMethodCall& call, FlutterResult result);
  void handleRestartIce(const FlutterMethodCall& call, FlutterResult result);
  void handleSetConfiguration(const FlutterMethodCall& call, FlutterResult result);
  void handleAddStream(const FlutterMethodCall& call, FlutterResult result);
  void handleRemoveStream(const FlutterMethodCall& call, FlutterResult result);
  // The connection and the local stream the call names; nulls after answering that either is
  // missing.
  std::pair<std::shared_ptr<FlutterPeerConnection>, std::shared_ptr<RTCMediaStream>>
  peerConnectionAndStreamFor(const FlutterMethodCall& call, FlutterResult& result) const;
  // The signaling, ICE gathering, ICE connection or connection state, by the method's name.
  void handleGetState(const FlutterMethodCall& call, FlutterResult result);
  void peerConnectionClose(FlutterPeerConnection& peer);

  // Local media.
  void handleGetUserMedia(const FlutterMethodCall& call, FlutterResult result);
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
  void handleCreateLocalMediaStream(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamGetTracks(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamAddTrack(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamRemoveTrack(const FlutterMethodCall& call, FlutterResult result);
  void handleStreamDispose(const FlutterMethodCall& call, FlutterResult result);
  void handleTrackDispose(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamTrackSetEnable(const FlutterMethodCall& call, FlutterResult result);
  void handleSetVolume(const FlutterMethodCall& call, FlutterResult result);
  void handleSetMicrophoneMute(const FlutterMethodCall& call, FlutterResult result);
  // Calls the track's stop handler, if any; `completion` runs on the main thread. With
  // `forgetCapturer`, the plug-in stops naming the capturer once it has stopped.
  bool stopCapturerOfTrack(const std::string& trackId, bool forgetCapturer,
                           std::function<void()> completion);

  // Camera control. Answers the camera track of the call, or answers the error and null.
  std::shared_ptr<LocalTrack> cameraTrackFor(const FlutterMethodCall& call, FlutterResult& result,
                                             const char* requiredArgument = nullptr);
  void handleMediaStreamTrackHasTorch(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamTrackSetTorch(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamTrackSetZoom(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamTrackSetFocusMode(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamTrackSetFocusPoint(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamTrackSetExposureMode(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamTrackSetExposurePoint(const FlutterMethodCall& call, FlutterResult result);
  void handleMediaStreamTrackSwitchCamera(const FlutterMethodCall& call, FlutterResult result);

  // Renderers and frame capture.
  std::shared_ptr<RTCVideoTrack> videoTrackForSrcObject(const FlutterMethodCall& call) const;
  void handleCreateVideoRenderer(const FlutterMethodCall& call, FlutterResult result);
  void handleVideoRendererSetSrcObject(const FlutterMethodCall& call, FlutterResult result);
  void handleVideoRendererDispose(const FlutterMethodCall& call, FlutterResult result);
  void handleVideoPlatformViewRendererSetSrcObject(const FlutterMethodCall& call,
                                                   FlutterResult result);
  void handleVideoPlatformViewRendererDispose(const FlutterMethodCall& call, FlutterResult result);
  void handleCaptureFrame(const FlutterMethodCall& call, FlutterResult result);

  std::shared_ptr<FlutterMethodChannel> method_channel_;
  std::shared_ptr<FlutterEventChannel> event_channel_;
  std::shared_ptr<FlutterBinaryMessenger> messenger_;
  std::shared_ptr<FlutterTextureRegistry> textures_;
  std::shared_ptr<AudioManager> audio_manager_;
  std::shared_ptr<RTCCallbackLogger> logger_callback_;
  std::shared_ptr<RTCPeerConnectionFactory> peer_connection_factory_;

  const std::shared_ptr<PluginEventSink> events_ = std::make_shared<PluginEventSink>();
  const std::shared_ptr<DeviceChangeEvents> device_change_events_ =
      std::make_shared<DeviceChangeEvents>(events_);
  const std::shared_ptr<DesktopSourceMethods> desktop_sources_ =
      std::make_shared<DesktopSourceMethods>(events_);

  // Main thread only.
  PeerConnectionRegistry peer_connections_;
  LocalMediaRegistry local_media_;
  std::shared_ptr<RTCCameraVideoCapturer> video_capturer_;
  bool using_front_camera_ = false;
  int64_t last_target_width_ = 0;
  int64_t last_target_height_ = 0;
  int64_t last_target_fps_ = 0;
  VideoRendererRegistry renderers_;
  std::shared_ptr<HostRTCVideoPlatformViewFactory> platform_view_factory_;
  FrameCaptureList frame_captures_;
  // Captured frames are encoded and written here, one at a time, in the order they were taken.
  dispatch_queue_t capture_save_queue_ =
      dispatch_queue_create("com.velmora.host.webrtc.capture", DISPATCH_QUEUE_SERIAL);
  // What the event sources the plug-in makes hold weakly: reset first when the plug-in goes, so
  // they report nothing more.
  std::shared_ptr<const void> alive_ = std::make_shared<int>(0);
  KeyProviderMethods key_provider_methods_;
  FrameCryptorMethods frame_cryptor_methods_{peer_connections_,
                                             key_provider_methods_.keyProviders(),
                                             peer_connection_factory_, messenger_, alive_};
  DataChannelMethods data_channel_methods_{peer_connections_, messenger_, alive_};
  CapabilitiesMethods capabilities_methods_{peer_connection_factory_, peer_connections_};
  AudioDeviceMethods audio_device_methods_{peer_connection_factory_};
  DeviceMethods device_methods_{peer_connection_factory_};
  SessionDescriptionMethods session_description_methods_{peer_connections_};
  RtpMethods rtp_methods_{peer_connections_, local_media_};
  DataPacketCryptorMethods data_packet_cryptor_methods_{key_provider_methods_.keyProviders()};
};

}  // namespace webrtc_host
