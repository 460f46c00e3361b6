// The dispatcher of "WebRTCHost.Method" (one table: which function answers each method name, on
// the plug-in or on a method set it holds) and the branches that belong to the plug-in core.
#include "platform/coregraphics/cg_display.h"
#include "platform/dispatch/dispatch.h"
#include "platform/flutter/argument_reader.h"
#include "platform/foundation/ns_log.h"
#include "plugins/webrtc_host/webrtc_host_plugin.h"

namespace webrtc_host {

// Builds the name-to-function map on the first call and hands back the same map on every later
// call. The function-local static is initialised once, even with concurrent first callers, and is
// never deleted, so the reference stays valid for the rest of the program. The std::less<>
// comparator lets find take any key type comparable with std::string, not just std::string itself.
const MethodTable<WebRTCHostPlugin>& WebRTCHostPlugin::methodTable() {
  using P = WebRTCHostPlugin;
  // The method sets the plug-in holds.
  constexpr auto kDescriptions = &P::session_description_methods_;
  // These member pointers become template arguments of callSetMethod. It dereferences whichever
  // member supports unary *, so switching a set between by-value and shared-pointer storage needs
  // no change to this table.
  constexpr auto kRtp = &P::rtp_methods_;
  constexpr auto kDataChannels = &P::data_channel_methods_;
  constexpr auto kCapabilities = &P::capabilities_methods_;
  constexpr auto kAudioDevices = &P::audio_device_methods_;
  constexpr auto kDevices = &P::device_methods_;
  constexpr auto kFrameCryptors = &P::frame_cryptor_methods_;
  constexpr auto kKeyProviders = &P::key_provider_methods_;
  constexpr auto kDataPacketCryptors = &P::data_packet_cryptor_methods_;
  constexpr auto kDesktopSources = &P::desktop_sources_;
  constexpr auto kPeerConnections = &P::peer_connections_;
  constexpr auto kLocalMedia = &P::local_media_;
  constexpr auto kRenderers = &P::renderers_;
  // Several names share one handler: peerConnectionDispose and peerConnectionClose, the four state
  // getters, the two set-description calls, the two transceiver direction getters, and
  // rtpSenderSetTrack with rtpSenderReplaceTrack. The handler receives the whole call, so any
  // difference between those names has to come from the call itself. If a name is listed twice,
  // std::map's initializer-list constructor keeps the first entry and silently drops the second.
  static const auto* const table = new MethodTable<P>{
      {"initialize", callPluginMethod<&P::handleInitialize>},
      {"createPeerConnection",
       callSetMethod<kPeerConnections, &PeerConnectionMethods::handleCreatePeerConnection>},
      {"getUserMedia", callSetMethod<kLocalMedia, &LocalMediaMethods::handleGetUserMedia>},
      {"getDisplayMedia", callSetMethod<kLocalMedia, &LocalMediaMethods::handleGetDisplayMedia>},
      {"requestCapturePermission", callPluginMethod<&P::handleRequestCapturePermission>},
      {"createLocalMediaStream",
       callSetMethod<kLocalMedia, &LocalMediaMethods::handleCreateLocalMediaStream>},
      {"mediaStreamGetTracks",
       callSetMethod<kLocalMedia, &LocalMediaMethods::handleMediaStreamGetTracks>},
      {"addStream", callSetMethod<kPeerConnections, &PeerConnectionMethods::handleAddStream>},
      {"removeStream", callSetMethod<kPeerConnections, &PeerConnectionMethods::handleRemoveStream>},
      {"captureFrame", callSetMethod<kRenderers, &VideoRendererMethods::handleCaptureFrame>},
      {"sendDtmf", callSetMethod<kPeerConnections, &PeerConnectionMethods::handleSendDtmf>},
      {"streamDispose", callSetMethod<kLocalMedia, &LocalMediaMethods::handleStreamDispose>},
      {"mediaStreamTrackSetEnable",
       callSetMethod<kLocalMedia, &LocalMediaMethods::handleMediaStreamTrackSetEnable>},
      {"mediaStreamAddTrack",
       callSetMethod<kLocalMedia, &LocalMediaMethods::handleMediaStreamAddTrack>},
      {"mediaStreamRemoveTrack",
       callSetMethod<kLocalMedia, &LocalMediaMethods::handleMediaStreamRemoveTrack>},
      {"trackDispose", callSetMethod<kLocalMedia, &LocalMediaMethods::handleTrackDispose>},
      {"restartIce", callSetMethod<kPeerConnections, &PeerConnectionMethods::handleRestartIce>},
      {"peerConnectionClose",
       callSetMethod<kPeerConnections, &PeerConnectionMethods::handlePeerConnectionClose>},
      {"peerConnectionDispose",
       callSetMethod<kPeerConnections, &PeerConnectionMethods::handlePeerConnectionClose>},
      {"createVideoRenderer",
       callSetMethod<kRenderers, &VideoRendererMethods::handleCreateVideoRenderer>},
      {"videoRendererDispose",
       callSetMethod<kRenderers, &VideoRendererMethods::handleVideoRendererDispose>},
      {"videoRendererSetSrcObject",
       callSetMethod<kRenderers, &VideoRendererMethods::handleVideoRendererSetSrcObject>},
      {"videoPlatformViewRendererSetSrcObject",
       callSetMethod<kRenderers,
                     &VideoRendererMethods::handleVideoPlatformViewRendererSetSrcObject>},
      {"videoPlatformViewRendererDispose",
       callSetMethod<kRenderers, &VideoRendererMethods::handleVideoPlatformViewRendererDispose>},
      {"mediaStreamTrackHasTorch",
       callSetMethod<kLocalMedia, &LocalMediaMethods::handleMediaStreamTrackHasTorch>},
      {"mediaStreamTrackSetTorch",
       callSetMethod<kLocalMedia, &LocalMediaMethods::handleMediaStreamTrackSetTorch>},
      {"mediaStreamTrackSetZoom",
       callSetMethod<kLocalMedia, &LocalMediaMethods::handleMediaStreamTrackSetZoom>},
      {"mediaStreamTrackSetFocusMode",
       callSetMethod<kLocalMedia, &LocalMediaMethods::handleMediaStreamTrackSetFocusMode>},
      {"mediaStreamTrackSetFocusPoint",
       callSetMethod<kLocalMedia, &LocalMediaMethods::handleMediaStreamTrackSetFocusPoint>},
      {"mediaStreamTrackSetExposureMode",
       callSetMethod<kLocalMedia, &LocalMediaMethods::handleMediaStreamTrackSetExposureMode>},
      {"mediaStreamTrackSetExposurePoint",
       callSetMethod<kLocalMedia, &LocalMediaMethods::handleMediaStreamTrackSetExposurePoint>},
      {"mediaStreamTrackSwitchCamera",
       callSetMethod<kLocalMedia, &LocalMediaMethods::handleMediaStreamTrackSwitchCamera>},
      {"setVolume", callSetMethod<kLocalMedia, &LocalMediaMethods::handleSetVolume>},
      {"setMicrophoneMute",
       callSetMethod<kLocalMedia, &LocalMediaMethods::handleSetMicrophoneMute>},
      {"setConfiguration",
       callSetMethod<kPeerConnections, &PeerConnectionMethods::handleSetConfiguration>},
      {"getDesktopSources",
       callSetMethod<kDesktopSources, &DesktopSourceMethods::getDesktopSources>},
      {"updateDesktopSources",
       callSetMethod<kDesktopSources, &DesktopSourceMethods::updateDesktopSources>},
      {"getDesktopSourceThumbnail",
       callSetMethod<kDesktopSources, &DesktopSourceMethods::getDesktopSourceThumbnail>},
      {"getSignalingState",
       callSetMethod<kPeerConnections, &PeerConnectionMethods::handleGetState>},
      {"getIceGatheringState",
       callSetMethod<kPeerConnections, &PeerConnectionMethods::handleGetState>},
      {"getIceConnectionState",
       callSetMethod<kPeerConnections, &PeerConnectionMethods::handleGetState>},
      {"getConnectionState",
       callSetMethod<kPeerConnections, &PeerConnectionMethods::handleGetState>},
      {"setLogSeverity", callPluginMethod<&P::handleSetLogSeverity>},
      {"createOffer", callSetMethod<kDescriptions, &SessionDescriptionMethods::createOffer>},
      {"createAnswer", callSetMethod<kDescriptions, &SessionDescriptionMethods::createAnswer>},
      {"setLocalDescription",
       callSetMethod<kDescriptions, &SessionDescriptionMethods::setDescription>},
      {"setRemoteDescription",
       callSetMethod<kDescriptions, &SessionDescriptionMethods::setDescription>},
      {"addCandidate", callSetMethod<kDescriptions, &SessionDescriptionMethods::addCandidate>},
      {"getLocalDescription",
       callSetMethod<kDescriptions, &SessionDescriptionMethods::getLocalDescription>},
      {"getRemoteDescription",
       callSetMethod<kDescriptions, &SessionDescriptionMethods::getRemoteDescription>},
      {"getStats", callSetMethod<kDescriptions, &SessionDescriptionMethods::getStats>},
      {"addTrack", callSetMethod<kRtp, &RtpMethods::addTrack>},
      {"removeTrack", callSetMethod<kRtp, &RtpMethods::removeTrack>},
      {"addTransceiver", callSetMethod<kRtp, &RtpMethods::addTransceiver>},
      {"rtpTransceiverSetDirection", callSetMethod<kRtp, &RtpMethods::rtpTransceiverSetDirection>},
      {"rtpTransceiverGetCurrentDirection",
       callSetMethod<kRtp, &RtpMethods::rtpTransceiverGetDirection>},
      {"rtpTransceiverGetDirection", callSetMethod<kRtp, &RtpMethods::rtpTransceiverGetDirection>},
      {"rtpTransceiverStop", callSetMethod<kRtp, &RtpMethods::rtpTransceiverStop>},
      {"rtpSenderSetParameters", callSetMethod<kRtp, &RtpMethods::rtpSenderSetParameters>},
      {"rtpSenderReplaceTrack", callSetMethod<kRtp, &RtpMethods::rtpSenderReplaceTrack>},
      {"rtpSenderSetTrack", callSetMethod<kRtp, &RtpMethods::rtpSenderReplaceTrack>},
      {"rtpSenderSetStreams", callSetMethod<kRtp, &RtpMethods::rtpSenderSetStreams>},
      {"getSenders", callSetMethod<kRtp, &RtpMethods::getSenders>},
      {"getReceivers", callSetMethod<kRtp, &RtpMethods::getReceivers>},
      {"getTransceivers", callSetMethod<kRtp, &RtpMethods::getTransceivers>},
      {"createDataChannel", callSetMethod<kDataChannels, &DataChannelMethods::createDataChannel>},
      {"dataChannelSend", callSetMethod<kDataChannels, &DataChannelMethods::dataChannelSend>},
      {"dataChannelGetBufferedAmount",
       callSetMethod<kDataChannels, &DataChannelMethods::dataChannelGetBufferedAmount>},
      {"dataChannelClose", callSetMethod<kDataChannels, &DataChannelMethods::dataChannelClose>},
      {"getRtpReceiverCapabilities",
       callSetMethod<kCapabilities, &CapabilitiesMethods::getRtpReceiverCapabilities>},
      {"getRtpSenderCapabilities",
       callSetMethod<kCapabilities, &CapabilitiesMethods::getRtpSenderCapabilities>},
      {"setCodecPreferences",
       callSetMethod<kCapabilities, &CapabilitiesMethods::setCodecPreferences>},
      {"startLocalRecording",
       callSetMethod<kAudioDevices, &AudioDeviceMethods::startLocalRecording>},
      {"stopLocalRecording", callSetMethod<kAudioDevices, &AudioDeviceMethods::stopLocalRecording>},
      {"isVoiceProcessingEnabled",
       callSetMethod<kAudioDevices, &AudioDeviceMethods::isVoiceProcessingEnabled>},
      {"isVoiceProcessingBypassed",
       callSetMethod<kAudioDevices, &AudioDeviceMethods::isVoiceProcessingBypassed>},
      {"setIsVoiceProcessingBypassed",
       callSetMethod<kAudioDevices, &AudioDeviceMethods::setIsVoiceProcessingBypassed>},
      {"getMicrophoneMuteMode",
       callSetMethod<kAudioDevices, &AudioDeviceMethods::getMicrophoneMuteMode>},
      {"setMicrophoneMuteMode",
       callSetMethod<kAudioDevices, &AudioDeviceMethods::setMicrophoneMuteMode>},
      {"isMicrophoneMuted", callSetMethod<kAudioDevices, &AudioDeviceMethods::isMicrophoneMuted>},
      {"setMicrophoneMuted", callSetMethod<kAudioDevices, &AudioDeviceMethods::setMicrophoneMuted>},
      {"getSources", callSetMethod<kDevices, &DeviceMethods::getSources>},
      {"selectAudioInput", callSetMethod<kDevices, &DeviceMethods::selectAudioInput>},
      {"selectAudioOutput", callSetMethod<kDevices, &DeviceMethods::selectAudioOutput>},
      {"frameCryptorFactoryCreateFrameCryptor",
       callSetMethod<kFrameCryptors, &FrameCryptorMethods::frameCryptorFactoryCreateFrameCryptor>},
      {"frameCryptorSetKeyIndex",
       callSetMethod<kFrameCryptors, &FrameCryptorMethods::frameCryptorSetKeyIndex>},
      {"frameCryptorGetKeyIndex",
       callSetMethod<kFrameCryptors, &FrameCryptorMethods::frameCryptorGetKeyIndex>},
      {"frameCryptorSetEnabled",
       callSetMethod<kFrameCryptors, &FrameCryptorMethods::frameCryptorSetEnabled>},
      {"frameCryptorGetEnabled",
       callSetMethod<kFrameCryptors, &FrameCryptorMethods::frameCryptorGetEnabled>},
      {"frameCryptorDispose",
       callSetMethod<kFrameCryptors, &FrameCryptorMethods::frameCryptorDispose>},
      {"frameCryptorFactoryCreateKeyProvider",
       callSetMethod<kKeyProviders, &KeyProviderMethods::frameCryptorFactoryCreateKeyProvider>},
      {"keyProviderSetSharedKey",
       callSetMethod<kKeyProviders, &KeyProviderMethods::keyProviderSetSharedKey>},
      {"keyProviderRatchetSharedKey",
       callSetMethod<kKeyProviders, &KeyProviderMethods::keyProviderRatchetSharedKey>},
      {"keyProviderExportSharedKey",
       callSetMethod<kKeyProviders, &KeyProviderMethods::keyProviderExportSharedKey>},
      {"keyProviderSetKey", callSetMethod<kKeyProviders, &KeyProviderMethods::keyProviderSetKey>},
      {"keyProviderRatchetKey",
       callSetMethod<kKeyProviders, &KeyProviderMethods::keyProviderRatchetKey>},
      {"keyProviderExportKey",
       callSetMethod<kKeyProviders, &KeyProviderMethods::keyProviderExportKey>},
      {"keyProviderSetSifTrailer",
       callSetMethod<kKeyProviders, &KeyProviderMethods::keyProviderSetSifTrailer>},
      {"keyProviderDispose", callSetMethod<kKeyProviders, &KeyProviderMethods::keyProviderDispose>},
      {"createDataPacketCryptor",
       callSetMethod<kDataPacketCryptors, &DataPacketCryptorMethods::createDataPacketCryptor>},
      {"dataPacketCryptorEncrypt",
       callSetMethod<kDataPacketCryptors, &DataPacketCryptorMethods::dataPacketCryptorEncrypt>},
      {"dataPacketCryptorDecrypt",
       callSetMethod<kDataPacketCryptors, &DataPacketCryptorMethods::dataPacketCryptorDecrypt>},
      {"dataPacketCryptorDispose",
       callSetMethod<kDataPacketCryptors, &DataPacketCryptorMethods::dataPacketCryptorDispose>},
  };
  // The caller gets a reference to the heap map, not a copy, so every dispatch reuses the same
  // table.
  return *table;
}

// Entry point for every call on the method channel. It does an exact, case-sensitive lookup of the
// method name in the shared table. A name found there is answered by its table function; any other
// name is answered as not implemented.
void WebRTCHostPlugin::handleMethodCall(const FlutterMethodCall& call, FlutterResult result) {
  const auto& table = methodTable();
  if (auto found = table.find(call.method); found != table.end()) {
    // The table function receives ownership of the result callback and is responsible for
    // answering the call, possibly later and from another queue.
    found->second(*this, call, std::move(result));
    // After the move, result must not be used here; returning also keeps a handled call from being
    // answered a second time as not implemented.
    return;
  }
  // Unknown names, including misspelt ones, reach Dart as a not-implemented response rather than
  // an error value.
  result(FlutterMethodNotImplemented);
}

// Reads the optional "options" map and passes three settings to initialize before replying. Every
// setting has a default, so a call with no options at all still initialises: bypass is false, the
// mask is whatever stringElements gives for a missing key, and severity is RTCLoggingSeverityNone.
void WebRTCHostPlugin::handleInitialize(const FlutterMethodCall& call, FlutterResult result) {
  // Static so the reader built from it below refers to an object that outlives the statement, for
  // the case where the call carries no "options" entry.
  static const flutter::Value kNoOptions;
  const flutter::Value* given = flutter::ArgumentReader(call.arguments).find("options");
  // Either the caller's options value or the empty fallback is read, so the lookups below never go
  // through a null pointer.
  const flutter::ArgumentReader options(given != nullptr ? *given : kNoOptions);
  // A missing or non-boolean "bypassVoiceProcessing" gives no value, which value_or turns into
  // false.
  const bool bypass = options.boolValue("bypassVoiceProcessing").value_or(false);
  const auto mask = options.stringElements("networkIgnoreMask");
  // Only a present "logSeverity" key is converted; for example, a call without that key leaves
  // logging at RTCLoggingSeverityNone instead of converting an empty string.
  const auto severity = options.has("logSeverity")
                            ? logSeverityForString(options.string("logSeverity"))
                            : RTCLoggingSeverityNone;
  // Runs synchronously before the reply, so by the time the Dart side's call completes, initialize
  // has already returned.
  initialize(mask, bypass, severity);
  // The success reply is an empty string rather than null.
  result(flutter::Value(""));
}

// Converts the "severity" string and installs the logger callback at that level before replying
// with null, so the new level is in effect when the Dart call completes.
void WebRTCHostPlugin::handleSetLogSeverity(const FlutterMethodCall& call, FlutterResult result) {
  initLoggerCallback(
      logSeverityForString(flutter::ArgumentReader(call.arguments).string("severity")));
  result(nullptr);
}

// Ignores its arguments and answers asynchronously: the handler returns at once, and the main
// queue later replies with a single boolean.
void WebRTCHostPlugin::handleRequestCapturePermission(const FlutterMethodCall& /*call*/,
                                                      FlutterResult result) {
  // The result callback is captured by copy, so it stays callable after this handler's own result
  // parameter goes out of scope.
  dispatch_async(dispatch_get_main_queue(), [result] {
    // The || short-circuits: if the preflight check already reports access, no request is made;
    // only when it reports false is CGRequestScreenCaptureAccess called, and its answer becomes
    // the reply.
    const bool granted = CGPreflightScreenCaptureAccess() || CGRequestScreenCaptureAccess();
    result(flutter::Value(granted));
  });
}

}  // namespace webrtc_host
