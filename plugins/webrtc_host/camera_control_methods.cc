// Camera control: the torch and the camera switch act on the one camera capturer,
// whatever camera track the call names; zoom, focus and exposure are refused on this platform.
#include "platform/flutter/argument_reader.h"
#include "platform/foundation/ns_log.h"
#include "plugins/webrtc_host/local_audio_track.h"
#include "plugins/webrtc_host/local_media_methods.h"
#include "plugins/webrtc_host/local_video_track.h"
#include "plugins/webrtc_host/webrtc_errors.h"

namespace webrtc_host {
namespace {

using flutter::Value;

// Names the track's class for the "Track is class of" reply. Audio is tested before video, and any
// other subclass falls back to "LocalTrack".
std::string classNameOf(const LocalTrack& track) {
  if (dynamic_cast<const LocalAudioTrack*>(&track) != nullptr) return "LocalAudioTrack";
  if (dynamic_cast<const LocalVideoTrack*>(&track) != nullptr) return "LocalVideoTrack";
  return "LocalTrack";
}

// The error code is the call's method name with "Failed" appended, so a call named
// "mediaStreamTrackSetZoom" answers the code "mediaStreamTrackSetZoomFailed".
FlutterError notSupported(const std::string& method, const char* what) {
  NSLog("Not supported on macOS. Can't %s", what);
  return FlutterError{method + "Failed", "Not supported on macOS", nullptr};
}

// Only the first input of the capture session is consulted. With no inputs the result is null,
// which the callers report as a missing device.
std::shared_ptr<AVCaptureDevice> currentDevice(const RTCCameraVideoCapturer& capturer) {
  auto inputs = capturer.captureSession()->inputs();
  return inputs.empty() ? nullptr : inputs.front()->device();
}

}  // namespace

// On every null return this has already answered `result`, so callers return at once without
// answering again. A missing "trackId" and an unknown id both give "Track is nil".
std::shared_ptr<LocalTrack> LocalMediaMethods::cameraTrackFor(const FlutterMethodCall& call,
                                                              FlutterResult& result,
                                                              const char* requiredArgument) {
  const flutter::ArgumentReader arguments(call.arguments);
  auto found = arguments.string("trackId")
                   ? local_media_.track(arguments.string("trackId").value_or(""))
                   : nullptr;
  if (!found) {
    result(codeOnly("Track is nil"));
    return nullptr;
  }
  // Only a LocalVideoTrack passes. For an audio track the reply reads "Track is class of
  // LocalAudioTrack".
  const bool camera = dynamic_cast<LocalVideoTrack*>(found.get()) != nullptr;
  if (!camera || (requiredArgument != nullptr && !arguments.has(requiredArgument))) {
    result(codeOnly("Track is class of " + classNameOf(*found)));
    return nullptr;
  }
  return found;
}

void LocalMediaMethods::handleMediaStreamTrackHasTorch(const FlutterMethodCall& call,
                                                       FlutterResult result) {
  // The track is only validated. The torch answer comes from the shared capturer's current device,
  // not from the named track.
  if (!cameraTrackFor(call, result)) return;
  auto device = video_capturer_ ? currentDevice(*video_capturer_) : nullptr;
  // Answers false, not an error, when there is no capturer or the session has no input.
  result(Value(device != nullptr && device->isTorchModeSupported(AVCaptureTorchModeOn)));
}

void LocalMediaMethods::handleMediaStreamTrackSetTorch(const FlutterMethodCall& call,
                                                       FlutterResult result) {
  if (!cameraTrackFor(call, result)) return;
  // Every torch failure answers the same code; only the message differs.
  const auto failed = [&](const std::string& message) {
    result(FlutterError{"mediaStreamTrackSetTorchFailed", message, nullptr});
  };
  if (!video_capturer_) {
    NSLog("Video capturer is null. Can't set torch");
    failed("device is nil");
    return;
  }
  auto device = currentDevice(*video_capturer_);
  if (!device) {
    NSLog("Video capturer is missing an input. Can't set torch");
    failed("device is nil");
    return;
  }
  if (!device->isTorchModeSupported(AVCaptureTorchModeOn)) {
    NSLog("Current capture device does not support torch. Can't set torch");
    failed("device does not support torch");
    return;
  }
  NSError lock_error;
  // The device must hold the configuration lock before its torch mode can change. From here on,
  // every path unlocks before answering.
  if (!device->lockForConfiguration(&lock_error)) {
    NSLog("Failed to aquire configuration lock. %s", lock_error.localizedDescription.c_str());
    failed(lock_error.localizedDescription);
    return;
  }
  // A missing or non-boolean "torch" turns the torch off.
  const bool torch = flutter::ArgumentReader(call.arguments).boolValue("torch").value_or(false);
  // setTorchMode can throw NSInvalidArgumentException. The catch unlocks first so that a failed
  // attempt does not leave the device locked.
  try {
    device->setTorchMode(torch ? AVCaptureTorchModeOn : AVCaptureTorchModeOff);
  } catch (const NSInvalidArgumentException& exception) {
    device->unlockForConfiguration();
    failed(exception.userInfo());
    return;
  }
  device->unlockForConfiguration();
  result(nullptr);
}

void LocalMediaMethods::handleMediaStreamTrackSetZoom(const FlutterMethodCall& call,
                                                      FlutterResult result) {
  // The track check runs before the refusal, so a bad track id reports the track error rather than
  // "Not supported".
  if (!cameraTrackFor(call, result)) return;
  result(notSupported(call.method, "set zoom"));
}

void LocalMediaMethods::handleMediaStreamTrackSetFocusMode(const FlutterMethodCall& call,
                                                           FlutterResult result) {
  // The argument must be present even though the request is then refused. A video track without
  // "focusMode" gets the class-name reply instead of "Not supported".
  if (!cameraTrackFor(call, result, "focusMode")) return;
  result(notSupported(call.method, "focusMode"));
}

void LocalMediaMethods::handleMediaStreamTrackSetFocusPoint(const FlutterMethodCall& call,
                                                            FlutterResult result) {
  if (!cameraTrackFor(call, result, "focusPoint")) return;
  result(notSupported(call.method, "focusPoint"));
}

void LocalMediaMethods::handleMediaStreamTrackSetExposureMode(const FlutterMethodCall& call,
                                                              FlutterResult result) {
  if (!cameraTrackFor(call, result, "exposureMode")) return;
  result(notSupported(call.method, "exposureMode"));
}

void LocalMediaMethods::handleMediaStreamTrackSetExposurePoint(const FlutterMethodCall& call,
                                                               FlutterResult result) {
  if (!cameraTrackFor(call, result, "exposurePoint")) return;
  result(notSupported(call.method, "exposurePoint"));
}

void LocalMediaMethods::handleMediaStreamTrackSwitchCamera(const FlutterMethodCall& call,
                                                           FlutterResult result) {
  if (!cameraTrackFor(call, result)) return;
  if (!video_capturer_) {
    NSLog("Video capturer is null. Can't switch camera");
    result(FlutterError{"Error while switching camera", "Video capturer is null", nullptr});
    return;
  }
  // The side is flipped before the search, so the lookup targets the camera opposite the last
  // capture.
  using_front_camera_ = !using_front_camera_;
  auto device = findDeviceForPosition(using_front_camera_ ? AVCaptureDevicePositionFront
                                                          : AVCaptureDevicePositionBack);
  // The format is chosen for the width and height of the last capture request, so the new camera
  // keeps the size asked for before.
  auto format = selectFormatForDevice(device, last_target_width_, last_target_height_);
  if (!device || !format) {
    result(FlutterError{"Error while switching camera", "Error while switching camera",
                        Value("No camera with a capture format")});
    return;
  }
  // The frame rate is chosen within the new format, aiming at the last requested rate.
  const int64_t fps = selectFpsForFormat(*format, last_target_fps_);
  // The side is copied into the callback, so the answer reports the side this switch chose.
  const bool front = using_front_camera_;
  video_capturer_->startCaptureWithDevice(
      device, *format, static_cast<long>(fps),
      [result, front](const std::optional<NSError>& error) {
        if (error) {
          result(FlutterError{"Error while switching camera", "Error while switching camera",
                              Value(error->description())});
        } else {
          result(Value(front));
        }
      });
}

}  // namespace webrtc_host
