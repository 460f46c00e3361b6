// The audio-device methods: recording, voice processing and muting on the audio device module of
// the factory "initialize" makes. They reach only that factory; without one, the reads answer
// false and the operations succeed doing nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/flutter/flutter.h"
#include "platform/webrtc/rtc_audio_device_module.h"
#include "platform/webrtc/rtc_peer_connection_factory.h"

namespace webrtc_host {

class AudioDeviceMethods {
 public:
  // `factory` is the plug-in's slot, read at each call: it stays null until "initialize".
  explicit AudioDeviceMethods(const std::shared_ptr<RTCPeerConnectionFactory>& factory)
      : factory_(factory) {}

  // The methods this set answers; the plug-in's method table names the call each one takes.
  void startLocalRecording(const FlutterMethodCall& call, FlutterResult result);
  void stopLocalRecording(const FlutterMethodCall& call, FlutterResult result);
  void isVoiceProcessingEnabled(const FlutterMethodCall& call, FlutterResult result);
  void isVoiceProcessingBypassed(const FlutterMethodCall& call, FlutterResult result);
  void setIsVoiceProcessingBypassed(const FlutterMethodCall& call, FlutterResult result);
  void getMicrophoneMuteMode(const FlutterMethodCall& call, FlutterResult result);
  void setMicrophoneMuteMode(const FlutterMethodCall& call, FlutterResult result);
  void isMicrophoneMuted(const FlutterMethodCall& call, FlutterResult result);
  void setMicrophoneMuted(const FlutterMethodCall& call, FlutterResult result);

 private:
  // The factory's module, or null without a factory.
  std::shared_ptr<RTCAudioDeviceModule> module() const;
  // Runs the operation off the main thread and answers its status there.
  void runOnAudioDeviceModule(const std::string& method,
                              std::function<int32_t(RTCAudioDeviceModule&)> operation,
                              FlutterResult result);

  const std::shared_ptr<RTCPeerConnectionFactory>& factory_;
};

}  // namespace webrtc_host
