// The dispatcher of "WebRTCHost.Method" and the branches that belong to the plug-in core.
#include "platform/coregraphics/cg_display.h"
#include "platform/dispatch/dispatch.h"
#include "platform/flutter/argument_reader.h"
#include "platform/foundation/ns_log.h"
#include "plugins/webrtc_host/webrtc_host_plugin.h"

namespace webrtc_host {

const MethodTable<WebRTCHostPlugin>& WebRTCHostPlugin::methodTable() {
  using P = WebRTCHostPlugin;
  static const auto* const table = new MethodTable<P>{
      {"initialize", &P::handleInitialize},
      {"createPeerConnection", &P::handleCreatePeerConnection},
      {"getUserMedia", &P::handleGetUserMedia},
      {"getDisplayMedia", &P::handleGetDisplayMedia},
      {"requestCapturePermission", &P::handleRequestCapturePermission},
      {"createLocalMediaStream", &P::handleCreateLocalMediaStream},
      {"mediaStreamGetTracks", &P::handleMediaStreamGetTracks},
      {"addStream", &P::handleAddStream},
      {"removeStream", &P::handleRemoveStream},
      {"captureFrame", &P::handleCaptureFrame},
      {"sendDtmf", &P::handleSendDtmf},
      {"streamDispose", &P::handleStreamDispose},
      {"mediaStreamTrackSetEnable", &P::handleMediaStreamTrackSetEnable},
      {"mediaStreamAddTrack", &P::handleMediaStreamAddTrack},
      {"mediaStreamRemoveTrack", &P::handleMediaStreamRemoveTrack},
      {"trackDispose", &P::handleTrackDispose},
      {"restartIce", &P::handleRestartIce},
      {"peerConnectionClose", &P::handlePeerConnectionClose},
      {"peerConnectionDispose", &P::handlePeerConnectionClose},
      {"createVideoRenderer", &P::handleCreateVideoRenderer},
      {"videoRendererDispose", &P::handleVideoRendererDispose},
      {"videoRendererSetSrcObject", &P::handleVideoRendererSetSrcObject},
      {"videoPlatformViewRendererSetSrcObject", &P::handleVideoPlatformViewRendererSetSrcObject},
      {"videoPlatformViewRendererDispose", &P::handleVideoPlatformViewRendererDispose},
      {"mediaStreamTrackHasTorch", &P::handleMediaStreamTrackHasTorch},
      {"mediaStreamTrackSetTorch", &P::handleMediaStreamTrackSetTorch},
      {"mediaStreamTrackSetZoom", &P::handleMediaStreamTrackSetZoom},
      {"mediaStreamTrackSetFocusMode", &P::handleMediaStreamTrackSetFocusMode},
      {"mediaStreamTrackSetFocusPoint", &P::handleMediaStreamTrackSetFocusPoint},
      {"mediaStreamTrackSetExposureMode", &P::handleMediaStreamTrackSetExposureMode},
      {"mediaStreamTrackSetExposurePoint", &P::handleMediaStreamTrackSetExposurePoint},
      {"mediaStreamTrackSwitchCamera", &P::handleMediaStreamTrackSwitchCamera},
      {"setVolume", &P::handleSetVolume},
      {"setMicrophoneMute", &P::handleSetMicrophoneMute},
      {"setConfiguration", &P::handleSetConfiguration},
      {"getDesktopSources", &P::handleGetDesktopSources},
      {"updateDesktopSources", &P::handleUpdateDesktopSources},
      {"getDesktopSourceThumbnail", &P::handleGetDesktopSourceThumbnail},
      {"getSignalingState", &P::handleGetState},
      {"getIceGatheringState", &P::handleGetState},
      {"getIceConnectionState", &P::handleGetState},
      {"getConnectionState", &P::handleGetState},
      {"setLogSeverity", &P::handleSetLogSeverity},
  };
  return *table;
}

void WebRTCHostPlugin::handleMethodCall(const FlutterMethodCall& call, FlutterResult result) {
  if (dispatchMethodCall(*this, methodTable(), call, result) ||
      session_description_methods_.handleMethodCall(call, result) ||
      rtp_methods_.handleMethodCall(call, result) ||
      data_channel_methods_.handleMethodCall(call, result) ||
      capabilities_methods_.handleMethodCall(call, result) ||
      audio_device_methods_.handleMethodCall(call, result) ||
      device_methods_.handleMethodCall(call, result) ||
      frame_cryptor_methods_.handleMethodCall(call, result) ||
      key_provider_methods_.handleMethodCall(call, result) ||
      data_packet_cryptor_methods_.handleMethodCall(call, result)) {
    return;
  }
  result(FlutterMethodNotImplemented);
}

void WebRTCHostPlugin::handleInitialize(const FlutterMethodCall& call, FlutterResult result) {
  static const flutter::Value kNoOptions;
  const flutter::Value* given = flutter::ArgumentReader(call.arguments).find("options");
  const flutter::ArgumentReader options(given != nullptr ? *given : kNoOptions);
  const bool bypass = options.boolValue("bypassVoiceProcessing").value_or(false);
  const auto mask = options.stringElements("networkIgnoreMask");
  const auto severity = options.has("logSeverity")
                            ? logSeverityForString(options.string("logSeverity"))
                            : RTCLoggingSeverityNone;
  initialize(mask, bypass, severity);
  result(flutter::Value(""));
}

void WebRTCHostPlugin::handleSetLogSeverity(const FlutterMethodCall& call, FlutterResult result) {
  initLoggerCallback(
      logSeverityForString(flutter::ArgumentReader(call.arguments).string("severity")));
  result(nullptr);
}

void WebRTCHostPlugin::handleRequestCapturePermission(const FlutterMethodCall& /*call*/,
                                                      FlutterResult result) {
  dispatch_async(dispatch_get_main_queue(), [result] {
    const bool granted = CGPreflightScreenCaptureAccess() || CGRequestScreenCaptureAccess();
    result(flutter::Value(granted));
  });
}

void WebRTCHostPlugin::handleSendDtmf(const FlutterMethodCall& call, FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  auto peer = peerConnectionFor(call, result);
  if (!peer) return;
  const std::string tone = arguments.string("tone").value_or("");
  const int duration = arguments.int32Value("duration").value_or(0);
  const int gap = arguments.int32Value("gap").value_or(0);
  std::shared_ptr<RTCRtpSender> audio_sender;
  for (const auto& sender : peer->peerConnection()->senders()) {
    auto track = sender->track();
    if (track && track->kind() == kRTCMediaStreamTrackKindAudio) audio_sender = sender;
  }
  if (!audio_sender || !audio_sender->dtmfSender()) {
    result(flutter::ValueMap{{"result", "success"}});
    return;
  }
  // The tone is queued on a queue of its own; the answer says whether the sender took it.
  auto queue = dispatch_queue_create("webrtc_host.dtmf", DISPATCH_QUEUE_SERIAL);
  dispatch_async(queue, [dtmf = audio_sender->dtmfSender(), tone, duration, gap, result] {
    const bool queued = dtmf->insertDtmf(tone, duration / 1000.0, gap / 1000.0);
    if (queued) NSLog("DTMF Tone played ");
    dispatch_async(dispatch_get_main_queue(), [queued, result] {
      if (queued) {
        result(flutter::ValueMap{{"result", "success"}});
      } else {
        result(FlutterError{"sendDtmfFailed", "Error: the tones could not be sent", nullptr});
      }
    });
  });
}

}  // namespace webrtc_host
