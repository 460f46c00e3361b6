/*
 * Serves the audio device module's calls: starting and stopping recording, voice-processing state,
 * and the microphone's mute mode and muting. The module comes from the factory when there is one.
 * Getters read it on the calling thread and, without a module, answer false or the
 * voice-processing mode. Operations that return a status code go through runOnAudioDeviceModule,
 * which runs them on a high-priority background queue and reports back on the main queue: success
 * for status 0, otherwise an error naming the method and the code. The two mute setters check
 * their argument first and fail without touching the module.
 */
#include "plugins/webrtc_host/audio_device_methods.h"

#include "platform/dispatch/dispatch.h"
#include "platform/flutter/argument_reader.h"
#include "plugins/webrtc_host/webrtc_errors.h"

namespace webrtc_host {
namespace {

// The error code reads "<method> failed", for example "setMicrophoneMuted failed".
FlutterError admError(const std::string& method, const std::string& message) {
  return FlutterError{method + " failed", message, nullptr};
}

std::string stringForMuteMode(int mode) {
  // Any mode not named below, including voice processing, reads as "voiceProcessing".
  switch (mode) {
    case RTCAudioEngineMuteModeUnknown:
      return "unknown";
    case RTCAudioEngineMuteModeRestartEngine:
      return "restartEngine";
    case RTCAudioEngineMuteModeInputMixer:
      return "inputMixer";
    default:
      return "voiceProcessing";
  }
}

// An absent or unrecognized name maps to the unknown mode, which setMicrophoneMuteMode rejects.
int muteModeForString(const std::optional<std::string>& mode) {
  if (mode == "voiceProcessing") return RTCAudioEngineMuteModeVoiceProcessing;
  if (mode == "restartEngine") return RTCAudioEngineMuteModeRestartEngine;
  if (mode == "inputMixer") return RTCAudioEngineMuteModeInputMixer;
  return RTCAudioEngineMuteModeUnknown;
}

}  // namespace

std::shared_ptr<RTCAudioDeviceModule> AudioDeviceMethods::module() const {
  // Returns null when there is no factory; every caller checks for this.
  return factory_ ? factory_->audioDeviceModule() : nullptr;
}

void AudioDeviceMethods::runOnAudioDeviceModule(
    const std::string& method, std::function<int32_t(RTCAudioDeviceModule&)> operation,
    FlutterResult result) {
  // The module is read on the calling thread and captured by value, so it stays alive while the
  // background work runs.
  auto module = this->module();
  dispatch_async(
      dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0),
      [module, method, operation = std::move(operation), result] {
        // Without a factory there is no module: nothing happens and the call succeeds.
        const int32_t status = module ? operation(*module) : 0;
        // The result is delivered on the main queue. For example, status -1 gives "Error: adm api
        // failed with code: -1".
        dispatch_async(dispatch_get_main_queue(), [method, status, result] {
          if (status == 0) {
            result(nullptr);
          } else {
            result(admError(method, "Error: adm api failed with code: " + std::to_string(status)));
          }
        });
      });
}

void AudioDeviceMethods::startLocalRecording(const FlutterMethodCall& call, FlutterResult result) {
  runOnAudioDeviceModule(
      call.method, [](RTCAudioDeviceModule& module) { return module.initAndStartRecording(); },
      std::move(result));
}

void AudioDeviceMethods::stopLocalRecording(const FlutterMethodCall& call, FlutterResult result) {
  runOnAudioDeviceModule(
      call.method, [](RTCAudioDeviceModule& module) { return module.stopRecording(); },
      std::move(result));
}

void AudioDeviceMethods::isVoiceProcessingEnabled(const FlutterMethodCall& /*call*/,
                                                  FlutterResult result) {
  const auto module = this->module();
  result(flutter::Value(module != nullptr && module->isPlatformVoiceProcessingAllowed()));
}

void AudioDeviceMethods::isVoiceProcessingBypassed(const FlutterMethodCall& /*call*/,
                                                   FlutterResult result) {
  const auto module = this->module();
  result(flutter::Value(module != nullptr && module->isVoiceProcessingBypassed()));
}

void AudioDeviceMethods::setIsVoiceProcessingBypassed(const FlutterMethodCall& call,
                                                      FlutterResult result) {
  if (const auto module = this->module()) {
    // A missing value turns bypass off. Without a module nothing changes, and the call still
    // succeeds.
    module->setVoiceProcessingBypassed(
        flutter::ArgumentReader(call.arguments).boolValue("value").value_or(false));
  }
  result(nullptr);
}

void AudioDeviceMethods::getMicrophoneMuteMode(const FlutterMethodCall& /*call*/,
                                               FlutterResult result) {
  const auto module = this->module();
  // Without a module the answer is "voiceProcessing".
  result(flutter::Value(
      stringForMuteMode(module ? module->muteMode() : RTCAudioEngineMuteModeVoiceProcessing)));
}

void AudioDeviceMethods::setMicrophoneMuteMode(const FlutterMethodCall& call,
                                               FlutterResult result) {
  const auto mode_name = flutter::ArgumentReader(call.arguments).string("mode");
  const int mode = muteModeForString(mode_name);
  // Checked before dispatch, so an unknown name never reaches the module.
  if (mode == RTCAudioEngineMuteModeUnknown) {
    result(admError(call.method, "Error: invalid mute mode: " + textOrNull(mode_name)));
    return;
  }
  runOnAudioDeviceModule(
      call.method, [mode](RTCAudioDeviceModule& module) { return module.setMuteMode(mode); },
      std::move(result));
}

void AudioDeviceMethods::isMicrophoneMuted(const FlutterMethodCall& /*call*/,
                                           FlutterResult result) {
  const auto module = this->module();
  result(flutter::Value(module != nullptr && module->isMicrophoneMuted()));
}

void AudioDeviceMethods::setMicrophoneMuted(const FlutterMethodCall& call, FlutterResult result) {
  const auto muted = flutter::ArgumentReader(call.arguments).numericBoolean("muted");
  // Only a missing value fails; a false value is still dispatched.
  if (!muted) {
    result(admError(call.method, "Error: muted is required"));
    return;
  }
  runOnAudioDeviceModule(
      call.method,
      [muted = *muted](RTCAudioDeviceModule& module) { return module.setMicrophoneMuted(muted); },
      std::move(result));
}

}  // namespace webrtc_host
