// The device methods: the cameras capture may use and the audio devices of the audio device
// module of the factory "initialize" makes, and choosing that module's input and output. They
// reach only that factory; before it, only cameras are listed and no audio device is found.
#pragma once

#include <memory>

#include "platform/flutter/flutter.h"
#include "platform/webrtc/rtc_peer_connection_factory.h"

namespace webrtc_host {

class DeviceMethods {
 public:
  // `factory` is the plug-in's slot, read at each call: it stays null until "initialize".
  explicit DeviceMethods(const std::shared_ptr<RTCPeerConnectionFactory>& factory)
      : factory_(factory) {}

  // The methods this set answers; the plug-in's method table names the call each one takes.
  void getSources(const FlutterMethodCall& call, FlutterResult result);
  void selectAudioInput(const FlutterMethodCall& call, FlutterResult result);
  void selectAudioOutput(const FlutterMethodCall& call, FlutterResult result);

 private:
  enum class AudioDirection { input, output };
  // Makes the module's input or output device the one the call's "deviceId" names.
  void selectAudioDevice(const FlutterMethodCall& call, FlutterResult result,
                         AudioDirection direction);

  const std::shared_ptr<RTCPeerConnectionFactory>& factory_;
};

}  // namespace webrtc_host
