// The real-time-communication plug-in: one object behind "WebRTCHost.Method" and
// "WebRTCHost.Event" that owns the peer-connection factory (made by "initialize") and one method
// set per area. Each set keeps the objects of its area by id and hands the others only lookups.
// Every method name has one entry in the plug-in's method table, naming the set and function
// that answer it; a name without one is answered "not implemented".
//
// Method calls arrive on the main thread. Peer-connection operations that complete later answer
// from the framework's signaling thread; notifications arrive there too, and every event goes to
// the Dart side through the main queue.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/flutter/flutter.h"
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
#include "plugins/webrtc_host/frame_cryptor_methods.h"
#include "plugins/webrtc_host/key_provider_methods.h"
#include "plugins/webrtc_host/local_media_methods.h"
#include "plugins/webrtc_host/method_dispatch.h"
#include "plugins/webrtc_host/peer_connection_methods.h"
#include "plugins/webrtc_host/plugin_event_sink.h"
#include "plugins/webrtc_host/rtp_methods.h"
#include "plugins/webrtc_host/session_description_methods.h"
#include "plugins/webrtc_host/video_renderer_methods.h"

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

  // Lookups, null when nothing matches: a remote stream, else a local one; a local track, else
  // a remote one.
  std::shared_ptr<RTCMediaStream> streamForId(const std::string& streamId,
                                              const std::string& peerConnectionId) const;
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
  const std::shared_ptr<AudioManager>& audioManager() const { return audio_manager_; }
  // The method sets' objects, for reading.
  const PeerConnectionRegistry& peerConnections() const { return peer_connections_.connections(); }
  const LocalMediaRegistry& localMedia() const { return local_media_.registry(); }
  const LocalMediaMethods& localMediaMethods() const { return local_media_; }
  const VideoRendererMethods& videoRenderers() const { return renderers_; }
  const FrameCryptorMethods::FrameCryptors& frameCryptors() const {
    return frame_cryptor_methods_.frameCryptors();
  }
  const KeyProviderMethods::KeyProviders& keyProviders() const {
    return key_provider_methods_.keyProviders();
  }
  const DataPacketCryptorMethods::DataCryptors& dataCryptors() const {
    return data_packet_cryptor_methods_.dataCryptors();
  }

 private:
  static const MethodTable<WebRTCHostPlugin>& methodTable();
  // Lets go of every connection, stream, track, capture, renderer and cryptor.
  void releaseEverything();

  void handleInitialize(const FlutterMethodCall& call, FlutterResult result);
  void handleSetLogSeverity(const FlutterMethodCall& call, FlutterResult result);
  void handleRequestCapturePermission(const FlutterMethodCall& call, FlutterResult result);

  std::shared_ptr<FlutterMethodChannel> method_channel_;
  std::shared_ptr<FlutterEventChannel> event_channel_;
  std::shared_ptr<FlutterBinaryMessenger> messenger_;
  std::shared_ptr<AudioManager> audio_manager_;
  std::shared_ptr<RTCCallbackLogger> logger_callback_;
  std::shared_ptr<RTCPeerConnectionFactory> peer_connection_factory_;
  const std::shared_ptr<PluginEventSink> events_ = std::make_shared<PluginEventSink>();
  const std::shared_ptr<DeviceChangeEvents> device_change_events_ =
      std::make_shared<DeviceChangeEvents>(events_);
  const std::shared_ptr<DesktopSourceMethods> desktop_sources_ =
      std::make_shared<DesktopSourceMethods>(events_);
  // What the event sources the plug-in makes hold weakly: reset first when the plug-in goes, so
  // they report nothing more.
  std::shared_ptr<const void> alive_ = std::make_shared<int>(0);

  // The method sets. Those declared first may name later ones: they look into them only once
  // calls come.
  VideoRendererMethods renderers_;
  PeerConnectionMethods peer_connections_{peer_connection_factory_, messenger_, alive_,
                                          local_media_, renderers_};
  LocalMediaMethods local_media_{peer_connection_factory_, peer_connections_, renderers_,
                                 desktop_sources_};
  KeyProviderMethods key_provider_methods_;
  FrameCryptorMethods frame_cryptor_methods_{peer_connections_.connections(),
                                             key_provider_methods_.keyProviders(),
                                             peer_connection_factory_, messenger_, alive_};
  DataChannelMethods data_channel_methods_{peer_connections_.connections()};
  CapabilitiesMethods capabilities_methods_{peer_connection_factory_,
                                            peer_connections_.connections()};
  AudioDeviceMethods audio_device_methods_{peer_connection_factory_};
  DeviceMethods device_methods_{peer_connection_factory_};
  SessionDescriptionMethods session_description_methods_{peer_connections_.connections()};
  RtpMethods rtp_methods_{peer_connections_.connections(), local_media_.registry()};
  DataPacketCryptorMethods data_packet_cryptor_methods_{key_provider_methods_.keyProviders()};
};

}  // namespace webrtc_host
