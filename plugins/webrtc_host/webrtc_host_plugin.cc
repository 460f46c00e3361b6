/*
 * Registers the plug-in on its method and event channels and keeps the newest instance in
 * process-wide state, along with the audio-session switch and the audio device module observer.
 * "initialize" makes the peer-connection factory once, wiring its audio devices and network
 * options. The rest of the work is spread over the member method sets. Teardown goes in a fixed
 * order: event sources silenced, captures answered, tracks released, connections closed, and the
 * factory dropped last.
 */
#include "plugins/webrtc_host/webrtc_host_plugin.h"

#include "platform/flutter/argument_reader.h"
#include "platform/foundation/ns_log.h"
#include "platform/webrtc/rtc_field_trials.h"
#include "plugins/webrtc_host/media_lookup.h"
#include "plugins/webrtc_host/post_event.h"
#include "plugins/webrtc_host/video_decoder_factory.h"
#include "plugins/webrtc_host/video_encoder_factory.h"
#include "plugins/webrtc_host/video_encoder_factory_simulcast.h"

namespace webrtc_host {
namespace {

// The Dart side must open channels under these same names.
constexpr const char* kMethodChannelName = "WebRTCHost.Method";
constexpr const char* kEventChannelName = "WebRTCHost.Event";
// The audio device module built on the platform's audio units.
constexpr int kAudioDeviceModuleType = 1;

// Process-wide, as class-level state is: the last plug-in made, the audio-session switch and the
// observer of the next factory's audio device module. Reads and writes take the same lock.
struct ClassState {
  std::mutex mutex;
  std::shared_ptr<WebRTCHostPlugin> shared_instance;
  bool audio_session_management_enabled = false;
  // Weak, so setting an observer does not keep it alive; `initialize` falls back to the plug-in's
  // own device events when it has expired.
  std::weak_ptr<RTCAudioDeviceModuleDelegate> audio_device_module_observer;
};

// Allocated and never freed, so the state is never destroyed and stays usable even while other
// statics are torn down at exit.
ClassState& classState() {
  static auto* const state = new ClassState();
  return *state;
}

}  // namespace

void WebRTCHostPlugin::registerWithRegistrar(FlutterPluginRegistrar& registrar) {
  auto channel =
      FlutterMethodChannel::methodChannelWithName(kMethodChannelName, registrar.messenger());
  auto instance = initWithChannel(channel, registrar, registrar.messenger(), registrar.textures());
  registrar.addMethodCallDelegate(instance, channel);
}

// The new plug-in becomes the shared instance before its event channel and view factory are wired
// up. The field trial is set each time a plug-in is made, and `initialize` makes the factory
// later, so the trial is in place by then.
std::shared_ptr<WebRTCHostPlugin> WebRTCHostPlugin::initWithChannel(
    std::shared_ptr<FlutterMethodChannel> channel, FlutterPluginRegistrar& registrar,
    std::shared_ptr<FlutterBinaryMessenger> messenger,
    std::shared_ptr<FlutterTextureRegistry> textures) {
  auto plugin =
      std::make_shared<WebRTCHostPlugin>(std::move(channel), messenger, std::move(textures));
  std::shared_ptr<WebRTCHostPlugin> replaced;
  {
    std::lock_guard lock(classState().mutex);
    replaced = std::exchange(classState().shared_instance, plugin);
  }
  // The plug-in this one replaces may go away here, outside the lock.
  replaced.reset();
  plugin->event_channel_ = FlutterEventChannel::eventChannelWithName(kEventChannelName, messenger);
  plugin->event_channel_->setStreamHandler(plugin->events_);
  registrar.registerViewFactory(plugin->renderers_.platformViewFactory(),
                                kRTCVideoPlatformViewType);
  RTCInitFieldTrialDictionary({{kRTCFieldTrialUseNWPathMonitor, kRTCFieldTrialEnabledValue}});
  return plugin;
}

// `renderers_` is built before `peer_connections_` and `local_media_`, but its constructor only
// stores the references it gets.
WebRTCHostPlugin::WebRTCHostPlugin(std::shared_ptr<FlutterMethodChannel> channel,
                                   std::shared_ptr<FlutterBinaryMessenger> messenger,
                                   std::shared_ptr<FlutterTextureRegistry> textures)
    : method_channel_(std::move(channel)),
      messenger_(std::move(messenger)),
      audio_manager_(AudioManager::sharedInstance()),
      renderers_(peer_connections_, local_media_, std::move(textures), messenger_) {}

// Resetting `alive_` first expires what event sources hold weakly, so nothing is reported during
// teardown. Connections are closed silently, and the factory goes only after they have.
WebRTCHostPlugin::~WebRTCHostPlugin() {
  alive_.reset();
  // Tracks hold their renderers: let go of them so neither keeps the other alive.
  renderers_.closeAll(
      FlutterError{"CaptureFrameFailed", "No frame arrived before the plug-in closed", nullptr});
  local_media_.releaseTracksAndStreams();
  peer_connections_.closeAllSilently();
  peer_connection_factory_.reset();
}

// Connections close before local tracks are released. `tracksDisposed({})` then abandons each
// pending capture whose track no longer resolves, before renderers and cryptors go.
void WebRTCHostPlugin::releaseEverything() {
  // Stop every capture first: their stop handlers may still name streams and tracks.
  local_media_.stopAllCaptures();
  peer_connections_.closeAll();
  local_media_.releaseTracksAndStreams();
  renderers_.tracksDisposed({});
  renderers_.disposeAll();
  frame_cryptor_methods_.releaseAll();
  key_provider_methods_.releaseAll();
  data_packet_cryptor_methods_.releaseAll();
}

// Null until a plug-in has been made.
std::shared_ptr<WebRTCHostPlugin> WebRTCHostPlugin::sharedSingleton() {
  std::lock_guard lock(classState().mutex);
  return classState().shared_instance;
}

void WebRTCHostPlugin::setAudioSessionManagementEnabled(bool enabled) {
  std::lock_guard lock(classState().mutex);
  classState().audio_session_management_enabled = enabled;
}

// An instance method, but it reads the process-wide switch that every plug-in shares.
bool WebRTCHostPlugin::audioSessionManagementEnabled() const {
  std::lock_guard lock(classState().mutex);
  return classState().audio_session_management_enabled;
}

void WebRTCHostPlugin::setAudioDeviceModuleObserver(
    std::weak_ptr<RTCAudioDeviceModuleDelegate> observer) {
  std::lock_guard lock(classState().mutex);
  classState().audio_device_module_observer = std::move(observer);
}

// An absent value compares unequal to every string, so a missing or unknown severity such as
// "debug" gives None.
RTCLoggingSeverity WebRTCHostPlugin::logSeverityForString(
    const std::optional<std::string>& severity) {
  if (severity == "verbose") return RTCLoggingSeverityVerbose;
  if (severity == "info") return RTCLoggingSeverityInfo;
  if (severity == "warning") return RTCLoggingSeverityWarning;
  if (severity == "error") return RTCLoggingSeverityError;
  return RTCLoggingSeverityNone;
}

// The logger is made once, and later calls only change its severity. It holds the plug-in weakly,
// so log lines after the plug-in is gone are dropped.
void WebRTCHostPlugin::initLoggerCallback(RTCLoggingSeverity severity) {
  if (!logger_callback_) {
    logger_callback_ = std::make_shared<RTCCallbackLogger>();
    std::weak_ptr<WebRTCHostPlugin> weak = weak_from_this();
    logger_callback_->start([weak](const std::string& message) {
      auto self = weak.lock();
      if (!self) return;
      postEvent(self->eventSink(), flutter::ValueMap{{"event", "onLogData"}, {"data", message}});
    });
  }
  logger_callback_->setSeverity(severity);
}

// The logger is set up on every call, but the factory only on the first; a later call with a
// different mask or voice-processing flag changes only the log severity.
void WebRTCHostPlugin::initialize(const std::vector<std::string>& networkIgnoreMask,
                                  bool bypassVoiceProcessing, RTCLoggingSeverity severity) {
  initLoggerCallback(severity);
  if (peer_connection_factory_) return;

  auto decoder_factory = std::make_shared<VideoDecoderFactory>();
  auto encoder_factory = std::make_shared<VideoEncoderFactory>();
  auto simulcast_factory =
      std::make_shared<VideoEncoderFactorySimulcast>(encoder_factory, encoder_factory);
  peer_connection_factory_ = RTCPeerConnectionFactory::initWithAudioDeviceModuleType(
      kAudioDeviceModuleType, bypassVoiceProcessing, simulcast_factory, decoder_factory,
      audio_manager_->audioProcessingModule());

  // The observer is copied under the lock, so the device module is wired outside it.
  const auto& module = peer_connection_factory_->audioDeviceModule();
  std::weak_ptr<RTCAudioDeviceModuleDelegate> observer;
  {
    std::lock_guard lock(classState().mutex);
    observer = classState().audio_device_module_observer;
  }
  // Without an observer of its own choosing, the plug-in hears of device changes itself.
  if (observer.expired()) observer = device_change_events_;
  if (module) {
    module->setObserver(observer);
    // The first input and output devices listed are selected.
    if (auto inputs = module->inputDevices(); !inputs.empty()) {
      module->setInputDevice(inputs.front());
      NSLog("CoreAudio ADM: Selected input device: %s", inputs.front().name.c_str());
    }
    if (auto outputs = module->outputDevices(); !outputs.empty()) {
      module->setOutputDevice(outputs.front());
      NSLog("CoreAudio ADM: Selected output device: %s", outputs.front().name.c_str());
    }
  }

  // "adapterTypeAny" sets all five flags, and unknown names set none. For example,
  // ["adapterTypeWifi", "adapterTypeVpn"] ignores only Wi-Fi and VPN adapters.
  RTCPeerConnectionFactoryOptions options;
  for (const auto& adapter : networkIgnoreMask) {
    const bool any = adapter == "adapterTypeAny";
    if (any || adapter == "adapterTypeEthernet") options.ignoreEthernetNetworkAdapter = true;
    if (any || adapter == "adapterTypeWifi") options.ignoreWiFiNetworkAdapter = true;
    if (any || adapter == "adapterTypeCellular") options.ignoreCellularNetworkAdapter = true;
    if (any || adapter == "adapterTypeVpn") options.ignoreVPNNetworkAdapter = true;
    if (any || adapter == "adapterTypeLoopback") options.ignoreLoopbackNetworkAdapter = true;
  }
  peer_connection_factory_->setOptions(options);
}

std::shared_ptr<RTCMediaStream> WebRTCHostPlugin::streamForId(
    const std::string& streamId, const std::string& peerConnectionId) const {
  return webrtc_host::streamForId(peerConnections(), localMedia(), streamId, peerConnectionId);
}

std::shared_ptr<RTCMediaStreamTrack> WebRTCHostPlugin::trackForId(
    const std::string& trackId, const std::optional<std::string>& peerConnectionId) const {
  return webrtc_host::trackForId(peerConnections(), localMedia(), trackId, peerConnectionId);
}

// Event sinks are cleared before `releaseEverything` closes connections, so the closing is not
// reported on them.
void WebRTCHostPlugin::detachFromEngineForRegistrar(FlutterPluginRegistrar& /*registrar*/) {
  peer_connections_.clearEventSinks();
  // The engine is going: close what is open and unregister every channel this plug-in made.
  releaseEverything();
  if (event_channel_) event_channel_->setStreamHandler(nullptr);
  if (method_channel_) method_channel_->setMethodCallHandler(nullptr);
  events_->clear();
}

// Unlike detaching, the channels and the factory stay, so a new Dart side can call in again.
void WebRTCHostPlugin::dartSideSessionDidEnd() { releaseEverything(); }

}  // namespace webrtc_host
