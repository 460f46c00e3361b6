/*
 * Answers the Dart side's device calls. getSources lists each capture camera, and, once the
 * factory has an audio device module, every audio input and output device, as maps in one
 * "sources" list. selectAudioInput and selectAudioOutput both go through selectAudioDevice, which
 * looks up the "deviceId" argument in the list for that direction and makes that device the
 * module's current one. Each call reads factory_ afresh, so the same call lists and finds less
 * before the factory exists than after.
 */
#include "plugins/webrtc_host/device_methods.h"

#include "platform/flutter/argument_reader.h"
#include "plugins/webrtc_host/capture_devices.h"
#include "plugins/webrtc_host/webrtc_errors.h"

namespace webrtc_host {
namespace {

using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;

// Gives a camera's "facing" string; any position other than back or front gives "unspecified".
std::string positionString(AVCaptureDevicePosition position) {
  switch (position) {
    case AVCaptureDevicePositionBack:
      return "back";
    case AVCaptureDevicePositionFront:
      return "front";
    default:
      return "unspecified";
  }
}

}  // namespace

void DeviceMethods::getSources(const FlutterMethodCall& /*call*/, FlutterResult result) {
  ValueList sources;
  for (const auto& camera : captureDevices()) {
    // Each camera becomes one map; only cameras carry a "facing" entry.
    sources.push_back(ValueMap{{"facing", positionString(camera->position())},
                               {"deviceId", camera->uniqueID()},
                               {"label", camera->localizedName()},
                               {"kind", "videoinput"}});
  }
  // Before "initialize" there is no audio device module yet: cameras only.
  if (factory_ && factory_->audioDeviceModule()) {
    // Inputs are added before outputs, so the list reads cameras, then audio inputs, then audio
    // outputs.
    const auto& module = *factory_->audioDeviceModule();
    for (const auto& device : module.inputDevices()) {
      sources.push_back(
          ValueMap{{"deviceId", device.deviceId}, {"label", device.name}, {"kind", "audioinput"}});
    }
    for (const auto& device : module.outputDevices()) {
      sources.push_back(
          ValueMap{{"deviceId", device.deviceId}, {"label", device.name}, {"kind", "audiooutput"}});
    }
  }
  // With no camera and no module the list is empty, which is still a success result rather than an
  // error.
  result(ValueMap{{"sources", std::move(sources)}});
}

void DeviceMethods::selectAudioInput(const FlutterMethodCall& call, FlutterResult result) {
  selectAudioDevice(call, std::move(result), AudioDirection::input);
}

void DeviceMethods::selectAudioOutput(const FlutterMethodCall& call, FlutterResult result) {
  selectAudioDevice(call, std::move(result), AudioDirection::output);
}

void DeviceMethods::selectAudioDevice(const FlutterMethodCall& call, FlutterResult result,
                                      AudioDirection direction) {
  const bool input = direction == AudioDirection::input;
  // When no "deviceId" string is read, id is empty and the call falls through to the error below.
  const auto id = flutter::ArgumentReader(call.arguments).string("deviceId");
  if (id && factory_ && factory_->audioDeviceModule()) {
    auto& module = *factory_->audioDeviceModule();
    // Only the list for the chosen direction is searched, so an output's id passed to
    // selectAudioInput is not found.
    for (const auto& device : input ? module.inputDevices() : module.outputDevices()) {
      if (device.deviceId != *id) continue;
      // The first device with a matching id is taken; a later one with the same id is never
      // reached.
      input ? module.setInputDevice(device) : module.setOutputDevice(device);
      result(nullptr);
      return;
    }
  }
  // One error covers every failure: no id, no factory or module yet, or no device with that id.
  result(failedError(call.method, "Error: deviceId not found!"));
}

}  // namespace webrtc_host
