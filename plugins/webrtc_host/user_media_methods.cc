// "getUserMedia": one new local stream with at most one microphone and one camera track, each
// captured after the user has allowed it; the camera's device, format and rate chosen from the
// constraints.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/avfoundation/av_capture_device_discovery_session.h"
#include "platform/dispatch/dispatch.h"
#include "platform/flutter/argument_reader.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_process_info.h"
#include "platform/foundation/ns_uuid.h"
#include "plugins/webrtc_host/capture_devices.h"
#include "plugins/webrtc_host/configuration_conversion.h"
#include "plugins/webrtc_host/local_audio_track.h"
#include "plugins/webrtc_host/local_media_methods.h"
#include "plugins/webrtc_host/local_video_track.h"
#include "plugins/webrtc_host/webrtc_errors.h"

namespace webrtc_host {
namespace {

using flutter::ArgumentReader;
using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;

// Allocated once and never freed, so the returned reference stays valid for the whole process; the
// values are text, read later through int32Value.
const ValueMap& defaultVideoConstraints() {
  static const auto* const constraints =
      new ValueMap{{"minWidth", "1280"}, {"minHeight", "720"}, {"minFrameRate", "30"}};
  return *constraints;
}

// Audio is asked for by a map or by a true boolean.
bool asksForAudio(const ArgumentReader& constraints) {
  return constraints.map("audio") != nullptr || constraints.boolValue("audio").value_or(false);
}

// Unlike audio, video may also be asked for by a number, read through numericBoolean, as well as
// by a map.
bool asksForVideo(const ArgumentReader& constraints) {
  return constraints.map("video") != nullptr ||
         constraints.numericBoolean("video").value_or(false);
}

std::string facingModeOf(AVCaptureDevicePosition position) {
  switch (position) {
    case AVCaptureDevicePositionBack: return "environment";
    case AVCaptureDevicePositionFront: return "user";
    default: return "unspecified";
  }
}

// An absent id finds nothing. The loop runs to the end, so if several devices share an id the last
// one wins.
std::shared_ptr<AVCaptureDevice> deviceWithId(
    const std::vector<std::shared_ptr<AVCaptureDevice>>& devices,
    const std::optional<std::string>& id) {
  if (!id) return nullptr;
  std::shared_ptr<AVCaptureDevice> found;
  for (const auto& device : devices) {
    if (device->uniqueID() == *id) found = device;
  }
  return found;
}

// The "sourceId" of an entry of a constraint's "optional" list, when it is a string.
std::optional<std::string> sourceIdOf(const Value& entry) {
  return ArgumentReader(entry).string("sourceId");
}

}  // namespace

// {"width": 640} answers 640 at once, and {"width": {"ideal": "640"}} answers 640 from the inner
// map. No constraints, a missing key, or a map without a textual ideal all answer 0, which later
// means no target.
int32_t LocalMediaMethods::integerConstraint(const Value* constraints, const std::string& key) {
  if (constraints == nullptr) return 0;
  const ArgumentReader map(*constraints);
  if (auto value = map.int32Value(key)) return *value;
  // Of a map, only an "ideal" given as text counts.
  const ArgumentReader inner(map.map(key));
  return inner.string("ideal") ? *inner.int32Value("ideal") : 0;
}

std::shared_ptr<AVCaptureDevice> LocalMediaMethods::findDeviceForPosition(
    AVCaptureDevicePosition position) {
  // Unspecified asks the system for its default video device. Otherwise it takes the first capture
  // device at that position, else the first device of all, else null when there are none.
  if (position == AVCaptureDevicePositionUnspecified) {
    return AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
  }
  const auto devices = RTCCameraVideoCapturer::captureDevices();
  for (const auto& device : devices) {
    if (device->position() == position) return device;
  }
  return devices.empty() ? nullptr : devices.front();
}

std::optional<AVCaptureDeviceFormat> LocalMediaMethods::selectFormatForDevice(
    const std::shared_ptr<AVCaptureDevice>& device, int64_t targetWidth,
    int64_t targetHeight) const {
  std::optional<AVCaptureDeviceFormat> selected;
  // Starts at the int32 maximum, so a format whose distance is that large or larger is never
  // chosen, and the answer then stays empty.
  int64_t best = std::numeric_limits<int32_t>::max();
  const OSType preferred = video_capturer_ ? video_capturer_->preferredOutputPixelFormat() : 0;
  for (const auto& format : RTCCameraVideoCapturer::supportedFormatsForDevice(device)) {
    const CMVideoDimensions size = format.dimensions();
    // Distance is |Δwidth| + |Δheight|: for a 1280×720 target, a 1280×720 format scores 0 and
    // 1920×1080 scores 1000. With no targets (0×0) the smallest format wins.
    const int64_t difference =
        std::abs(targetWidth - size.width) + std::abs(targetHeight - size.height);
    if (difference < best) {
      selected = format;
      best = difference;
    } else if (difference == best && video_capturer_ && format.mediaSubType() == preferred) {
      selected = format;
    }
  }
  return selected;
}

int64_t LocalMediaMethods::selectFpsForFormat(const AVCaptureDeviceFormat& format,
                                              int64_t targetFps) {
  // Takes the highest maximum over all ranges and caps it by the target. With ranges up to 30 and
  // 60, target 24 gives 24 and target 120 gives 60; a target of 0 gives 0, and fractions are cut
  // off.
  double max_rate = 0.0;
  for (const auto& range : format.videoSupportedFrameRateRanges()) {
    max_rate = std::max(max_rate, range.maxFrameRate);
  }
  return static_cast<int64_t>(std::trunc(std::min(max_rate, static_cast<double>(targetFps))));
}

void LocalMediaMethods::handleGetUserMedia(const FlutterMethodCall& call, FlutterResult result) {
  // Without a factory from "initialize" there is nothing to make streams or tracks with.
  if (!peer_connection_factory_) {
    result(failedError(call.method, "Error: call initialize before getUserMedia"));
    return;
  }
  const Value* given = ArgumentReader(call.arguments).find("constraints");
  // Missing constraints become an empty map, which asks for neither kind, so the reply is an empty
  // stream.
  const Value constraints = given != nullptr ? *given : Value(ValueMap{});
  const std::string stream_id = NSUUID().UUIDString();
  auto stream = peer_connection_factory_->mediaStreamWithStreamId(stream_id);
  // Callbacks hold only a weak reference; once the methods object is gone they return without
  // doing anything.
  std::weak_ptr<LocalMediaMethods> weak = weak_self_.get();

  MediaSuccess success = [weak, result, stream_id](const std::shared_ptr<RTCMediaStream>& done) {
    auto self = weak.lock();
    if (!self) return;
    const auto audio_tracks = done->audioTracks();
    const auto video_tracks = done->videoTracks();
    std::vector<std::shared_ptr<RTCMediaStreamTrack>> audio(audio_tracks.begin(),
                                                             audio_tracks.end());
    std::vector<std::shared_ptr<RTCMediaStreamTrack>> video(video_tracks.begin(),
                                                             video_tracks.end());
    ValueMap reply{{"streamId", stream_id},
                   {"audioTracks", self->trackMaps(audio)},
                   {"videoTracks", self->trackMaps(video)}};
    // The stream is registered under its id only here, after every requested track exists.
    self->local_media_.addStream(stream_id, done);
    result(Value(std::move(reply)));
  };
  MediaError error = [weak, result, stream](const std::string& type,
                                            const std::optional<std::string>& message) {
    if (auto self = weak.lock()) {
      // The request failed as a whole: the tracks it made so far go again.
      for (const auto& track : stream->audioTracks())
        self->local_media_.removeTrack(track->trackId());
    }
    // For a denied request, this gives code "Error DOMException" with message "NotAllowedError".
    result(FlutterError{"Error " + type, message, nullptr});
  };
  getUserMedia(constraints, std::move(success), std::move(error), stream);
}

flutter::ValueList LocalMediaMethods::trackMaps(
    const std::vector<std::shared_ptr<RTCMediaStreamTrack>>& tracks) {
  ValueList maps;
  for (const auto& track : tracks) {
    const ValueMap* settings = local_media_.settings(track->trackId());
    // Settings are whatever getUserAudio or getUserVideo stored for the track, or null if nothing
    // was stored.
    maps.push_back(ValueMap{{"id", track->trackId()},
                            {"kind", track->kind()},
                            {"label", track->trackId()},
                            {"enabled", track->isEnabled()},
                            {"remote", true},
                            {"readyState", "live"},
                            {"settings", settings != nullptr ? Value(*settings) : Value()}});
  }
  return maps;
}

void LocalMediaMethods::getUserMedia(const Value& constraints, MediaSuccess success,
                                     MediaError error, std::shared_ptr<RTCMediaStream> stream) {
  // Works as a loop through callbacks. Each call adds at most one missing kind, audio before
  // video, and that kind's success calls back here with the same constraints. With both kinds
  // asked for, the first call adds audio, the second adds video, and the third finds both present
  // and answers success.
  const ArgumentReader kinds(constraints);
  if (stream->audioTracks().empty() && asksForAudio(kinds)) {
    requestAccessForMediaType(AVMediaTypeAudio, constraints, std::move(success), std::move(error),
                              std::move(stream));
    return;
  }
  if (stream->videoTracks().empty() && asksForVideo(kinds)) {
    requestAccessForMediaType(AVMediaTypeVideo, constraints, std::move(success), std::move(error),
                              std::move(stream));
    return;
  }
  success(stream);
}

void LocalMediaMethods::requestAccessForMediaType(const AVMediaType& mediaType,
                                                  const Value& constraints, MediaSuccess success,
                                                  MediaError error,
                                                  std::shared_ptr<RTCMediaStream> stream) {
  // With no camera at all it fails with NotFoundError, posted to the main queue so the error never
  // fires inside the caller's own call.
  if (mediaType == AVMediaTypeVideo && captureDevices().empty()) {
    dispatch_async(dispatch_get_main_queue(),
                   [error] { error("DOMException", std::string("NotFoundError")); });
    return;
  }
  std::weak_ptr<LocalMediaMethods> weak = weak_self_.get();
  AVCaptureDevice::requestAccessForMediaType(
      mediaType, [weak, mediaType, constraints, success, error, stream](bool granted) {
        dispatch_async(dispatch_get_main_queue(), [=] {
          auto self = weak.lock();
          if (!self) return;
          if (!granted) {
            error("DOMException", std::string("NotAllowedError"));
            return;
          }
          // Wraps the caller's success so that, after this kind is added, getUserMedia runs again
          // to look for the next missing kind.
          MediaSuccess next = [weak, constraints, success,
                               error](const std::shared_ptr<RTCMediaStream>& done) {
            if (auto again = weak.lock()) again->getUserMedia(constraints, success, error, done);
          };
          if (mediaType == AVMediaTypeAudio) {
            self->getUserAudio(constraints, next, error, stream);
          } else {
            self->getUserVideo(constraints, next, error, stream);
          }
        });
      });
}

void LocalMediaMethods::getUserAudio(const Value& constraints, const MediaSuccess& success,
                                     const MediaError& /*error*/,
                                     const std::shared_ptr<RTCMediaStream>& stream) {
  const ArgumentReader kinds(constraints);
  std::string source_id;
  RTCMediaConstraints media_constraints;
  // A map may name the device by "deviceId". Failing that, the last "sourceId" in its "optional"
  // list wins, since that loop does not stop early. With neither, the id stays empty.
  if (const ValueMap* audio_map = kinds.map("audio")) {
    const ArgumentReader audio(audio_map);
    if (auto id = audio.string("deviceId")) {
      source_id = *id;
    } else if (const ValueList* optional = audio.list("optional")) {
      for (const auto& entry : *optional) {
        if (auto id = sourceIdOf(entry)) source_id = *id;
      }
    }
    media_constraints = parseMediaConstraints(kinds.find("audio"));
  } else {
    // A non-map request, such as true, parses an empty constraints map.
    const Value defaults{ValueMap{}};
    media_constraints = parseMediaConstraints(&defaults);
  }
  const std::string track_id = NSUUID().UUIDString();
  auto source = peer_connection_factory_->audioSourceWithConstraints(media_constraints);
  auto track = peer_connection_factory_->audioTrackWithSource(source, track_id);
  // These settings are fixed values recorded for the track, not read back from the device.
  local_media_.setSettings(track_id, ValueMap{{"deviceId", source_id},
                                              {"kind", "audioinput"},
                                              {"autoGainControl", true},
                                              {"echoCancellation", true},
                                              {"noiseSuppression", true},
                                              {"channelCount", 1},
                                              {"latency", 0}});
  stream->addAudioTrack(track);
  local_media_.addTrack(track_id, std::make_shared<LocalAudioTrack>(track));
  // Making the audio track has no failing step, so the error callback is unused here.
  success(stream);
}

void LocalMediaMethods::getUserVideo(const Value& constraints, const MediaSuccess& success,
                                     const MediaError& error,
                                     const std::shared_ptr<RTCMediaStream>& stream) {
  const auto devices = captureDevices();
  const ArgumentReader kinds(constraints);
  const Value* video = kinds.find("video");
  std::shared_ptr<AVCaptureDevice> device;
  std::optional<std::string> source_id;
  std::optional<std::string> facing_mode;
  Value video_constraints = video != nullptr ? *video : Value();
  // The device is chosen in this order: a "deviceId" naming a known device, then the first
  // "optional" sourceId that names one, then facingMode, then the system default. An unknown
  // deviceId is ignored and does not become the reported id.
  if (const ValueMap* video_map = kinds.map("video")) {
    const ArgumentReader options(video_map);
    if ((device = deviceWithId(devices, options.string("deviceId")))) {
      source_id = options.string("deviceId");
    }
    if (const ValueList* optional = options.list("optional"); !device && optional != nullptr) {
      for (const auto& entry : *optional) {
        if ((device = deviceWithId(devices, sourceIdOf(entry)))) {
          source_id = sourceIdOf(entry);
          break;
        }
      }
    }
    if (auto facing = options.string("facingMode"); !device && facing) {
      facing_mode = std::move(facing);
      AVCaptureDevicePosition position = AVCaptureDevicePositionUnspecified;
      // using_front_camera_ changes only on this path. An unknown facing string keeps the position
      // unspecified and so takes the default device.
      using_front_camera_ = *facing_mode == "user";
      if (*facing_mode == "environment") position = AVCaptureDevicePositionBack;
      if (*facing_mode == "user") position = AVCaptureDevicePositionFront;
      device = findDeviceForPosition(position);
    }
  }
  // A number (that asks for video) asks for the default constraints.
  if (kinds.numericBoolean("video").has_value()) {
    video_constraints = Value(ValueMap{{"mandatory", defaultVideoConstraints()}});
  }
  if (!device) device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);

  // Top-level width, height and frameRate set the targets first.
  int64_t target_width = integerConstraint(&video_constraints, "width");
  int64_t target_height = integerConstraint(&video_constraints, "height");
  int64_t target_fps = integerConstraint(&video_constraints, "frameRate");
  if (const ValueMap* mandatory = ArgumentReader(video_constraints).map("mandatory")) {
    const auto replace = [mandatory](const char* key, int64_t& target) {
      const auto value = ArgumentReader(mandatory).int32Value(key);
      // Nonzero mandatory minimums override them: {"mandatory": {"minWidth": "1280", "minHeight":
      // "720", "minFrameRate": "30"}} gives 1280×720 at 30, whatever the top-level values said.
      if (value.value_or(0) != 0) target = *value;
    };
    replace("minWidth", target_width);
    replace("minHeight", target_height);
    replace("minFrameRate", target_fps);
  }
  // A negative rate means no rate at all, as no target does; the capturer never sees one.
  target_fps = std::max<int64_t>(target_fps, 0);
  // No format within reach of the targets (a camera without formats, or targets near the 32-bit
  // edges): refuse before the running capture is touched.
  if (!device || !selectFormatForDevice(device, target_width, target_height)) {
    error("OverconstrainedError", std::nullopt);
    return;
  }

  auto video_source = peer_connection_factory_->videoSource();
  // One camera capture runs at a time: the previous capturer is stopped, and a new one replaces
  // it.
  if (video_capturer_) video_capturer_->stopCapture();
  auto adapter = std::make_shared<VideoProcessingAdapter>(video_source);
  auto capturer = RTCCameraVideoCapturer::initWithDelegate(adapter);
  video_capturer_ = capturer;

  // Chosen again: equal distances now break toward the new capturer's preferred pixel format.
  const auto chosen = selectFormatForDevice(device, target_width, target_height);
  if (!chosen) {
    error("OverconstrainedError", std::nullopt);
    return;
  }
  const AVCaptureDeviceFormat format = *chosen;
  const int64_t fps = selectFpsForFormat(format, target_fps);
  // The chosen rate and the last targets are kept on the object.
  last_target_fps_ = fps;
  last_target_width_ = target_width;
  last_target_height_ = target_height;
  NSLog("target format %ldx%ld, targetFps: %ld, selected format: %ldx%ld, selected fps %ld",
        long(target_width), long(target_height), long(target_fps), long(format.dimensions().width),
        long(format.dimensions().height), long(fps));

  NSError lock_error;
  // The minimum and maximum frame durations are both set to 1/fps, pinning the rate. An exception
  // from the setters is logged, and the device is unlocked whenever the lock succeeded.
  if (device->lockForConfiguration(&lock_error)) {
    try {
      device->setActiveVideoMaxFrameDuration(CMTimeMake(1, static_cast<CMTimeScale>(fps)));
      device->setActiveVideoMinFrameDuration(CMTimeMake(1, static_cast<CMTimeScale>(fps)));
    } catch (const NSInvalidArgumentException& exception) {
      NSLog("Failed to set active frame rate!\n User info:%s", exception.userInfo().c_str());
    }
    device->unlockForConfiguration();
  }
  // A start failure is only logged; the request still goes on to success with the track.
  capturer->startCaptureWithDevice(device, format, static_cast<long>(fps),
                                   [](const std::optional<NSError>& start_error) {
                                     if (start_error) {
                                       NSLog("Start capture error: %s",
                                             start_error->localizedDescription.c_str());
                                     }
                                   });

  const std::string track_id = NSUUID().UUIDString();
  auto track = peer_connection_factory_->videoTrackWithSource(video_source, track_id);
  // The stop closure holds the capturer only weakly, so the closure alone does not keep it alive.
  std::weak_ptr<RTCCameraVideoCapturer> weak_capturer = capturer;
  auto stop = [weak_capturer, track, track_id](std::function<void()> completion) {
    NSLog("Stop video capturer, trackID %s", track_id.c_str());
    auto stopping = weak_capturer.lock();
    // A capturer that is gone has nothing to stop; say so at once.
    if (!stopping) {
      if (completion) completion();
      return;
    }
    stopping->stopCaptureWithCompletionHandler(std::move(completion));
  };
  // Registers the stop closure and the capturer under the track id.
  local_media_.addCapture(track_id, {std::move(stop), capturer});

  // Without a requested id, the reported deviceId is the chosen device's own.
  if (!source_id) source_id = device->uniqueID();
  const CMVideoDimensions size = format.dimensions();
  // Size and rate come from the chosen format and rate, not from the targets. facingMode is the
  // requested one, or else one derived from the device's position.
  local_media_.setSettings(
      track_id,
      ValueMap{{"deviceId", *source_id},
               {"kind", "videoinput"},
               {"width", size.width},
               {"height", size.height},
               {"frameRate", static_cast<int32_t>(fps)},
               {"facingMode", facing_mode ? *facing_mode : facingModeOf(device->position())}});
  stream->addVideoTrack(track);
  // The adapter is kept alongside the track, under the same id.
  local_media_.keepPipeline(track_id, adapter);
  local_media_.addTrack(track_id, std::make_shared<LocalVideoTrack>(track, adapter));
  // Hands the stream back to getUserMedia, which either looks for the next missing kind or
  // answers.
  success(stream);
}

}  // namespace webrtc_host
