// Local video streams captured from a screen or a window.
#include "platform/flutter/argument_reader.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_process_info.h"
#include "platform/foundation/ns_uuid.h"
#include "plugins/webrtc_host/desktop_source_methods.h"
#include "plugins/webrtc_host/host_screen_capture_kit_capturer.h"
#include "plugins/webrtc_host/local_media_methods.h"
#include "plugins/webrtc_host/local_video_track.h"
#include "plugins/webrtc_host/webrtc_errors.h"

namespace webrtc_host {
namespace {

using flutter::ValueList;
using flutter::ValueMap;

// Used when the constraints give no "mandatory" "frameRate".
constexpr long kDefaultFrameRate = 30;

}  // namespace

void LocalMediaMethods::handleGetDisplayMedia(const FlutterMethodCall& call, FlutterResult result) {
  // The factory exists only after "initialize"; without it the call fails before any stream or
  // source is made.
  if (!peer_connection_factory_) {
    result(failedError(call.method, "Error: call initialize before getDisplayMedia"));
    return;
  }
  const std::string stream_id = NSUUID().UUIDString();
  auto stream = peer_connection_factory_->mediaStreamWithStreamId(stream_id);
  auto video_source = peer_connection_factory_->videoSourceForScreenCast(true);
  const std::string track_id = NSUUID().UUIDString();
  // The adapter sits between whichever capturer is built below and the video source; it is later
  // kept under the track id and shared with the LocalVideoTrack.
  auto adapter = std::make_shared<VideoProcessingAdapter>(video_source);

  const flutter::ArgumentReader constraints(
      flutter::ArgumentReader(call.arguments).map("constraints"));
  long fps = kDefaultFrameRate;
  bool screen_capture_kit = false;
  std::optional<std::string> source_id;
  std::shared_ptr<RTCDesktopSource> source;
  // Chooses the capture path. "video": true, or a video map without a "deviceId" map, skips the
  // lookup and asks for ScreenCaptureKit with no source id. A "deviceId" map means the source is
  // looked up by its "exact" id: {"video": {"deviceId": {"exact": "a"}, "mandatory": {"frameRate":
  // 15}}} gives fps 15 and source_id "a". With no "video" entry at all, look_up stays true with no
  // id, and the call answers with the error below.
  bool look_up = true;
  if (constraints.isTrue("video")) {
    screen_capture_kit = true;
    look_up = false;
  } else if (const flutter::ValueMap* video_map = constraints.map("video")) {
    const flutter::ArgumentReader video(video_map);
    if (auto rate = flutter::ArgumentReader(video.map("mandatory")).numericInteger("frameRate")) {
      fps = static_cast<long>(*rate);
    }
    if (const flutter::ValueMap* device = video.map("deviceId")) {
      source_id = flutter::ArgumentReader(device).string("exact");
    } else {
      screen_capture_kit = true;
      look_up = false;
    }
  }
  if (look_up) {
    source = source_id ? DesktopSourceMethods::sourceForId(*source_id) : nullptr;
    if (!source) {
      // A missing or unknown id is answered as a result map with an "error" entry, not as a failed
      // call.
      result(ValueMap{{"error", "No source found for id: " + textOrNull(source_id)}});
      return;
    }
    // A looked-up screen source also goes to ScreenCaptureKit; any other source type stays on
    // RTCDesktopCapturer.
    if (source->sourceType() == RTCDesktopSourceTypeScreen) {
      screen_capture_kit = true;
    }
  }

  LocalMediaRegistry::CapturerStopHandler stop_handler;
  // ScreenCaptureKit is used only on system version 13.0 or later; below that, even a screen goes
  // to RTCDesktopCapturer.
  const bool modern = NSProcessInfo::processInfo().isOperatingSystemAtLeastVersion({13, 0, 0});
  if (screen_capture_kit && modern) {
    auto capturer = std::make_shared<HostScreenCaptureKitCapturer>(adapter);
    // The start reports back asynchronously: a failure is only logged, and the result below is
    // sent without waiting for it.
    capturer->startCaptureWithFPS(fps, source_id, [source_id, fps](std::optional<NSError> error) {
      if (error) {
        NSLog("ScreenCaptureKit start failed: %s", error->description().c_str());
      } else {
        NSLog("start screencapturekit capture: for  sourceId: %s, fps: %lu",
              textOrNull(source_id).c_str(), static_cast<unsigned long>(fps));
      }
    });
    // The handler holds the capturer, keeping it alive until the registry stops this capture, and
    // hands the completion to the capturer's own stop.
    stop_handler = [capturer, track_id](std::function<void()> completion) {
      NSLog("stop screencapturekit capture: trackID %s", track_id.c_str());
      capturer->stopCaptureWithCompletion(std::move(completion));
    };
  } else {
    std::shared_ptr<RTCDesktopCapturer> capturer;
    // Here the capturer is built without a source, even when a screen source was looked up, since
    // the fallback ignores it.
    if (screen_capture_kit) {
      NSLog("ScreenCaptureKit unavailable or unsupported, falling back to RTCDesktopCapturer");
      capturer = std::make_shared<RTCDesktopCapturer>(desktop_capturer_delegate_, adapter);
    } else {
      capturer = std::make_shared<RTCDesktopCapturer>(source, desktop_capturer_delegate_, adapter);
    }
    // Without a looked-up source the type logged is "screen".
    const std::string type = source ? DesktopSourceMethods::typeName(*source) : "screen";
    capturer->startCaptureWithFPS(fps);
    NSLog("start desktop capture: sourceId: %s, type: %s, fps: %lu", textOrNull(source_id).c_str(),
          type.c_str(), static_cast<unsigned long>(fps));
    stop_handler = [capturer, source_id, type, track_id](std::function<void()> completion) {
      NSLog("stop desktop capture: sourceId: %s, type: %s, trackID %s",
            textOrNull(source_id).c_str(), type.c_str(), track_id.c_str());
      // This stop returns only when done, so the completion, if any, runs right after it.
      capturer->stopCapture();
      if (completion) completion();
    };
  }
  // The stop handler is registered under the track id before the track exists, so the capture can
  // later be stopped by that id.
  local_media_.addCapture(track_id, {std::move(stop_handler), {}});

  // The track, adapter, track wrapper and stream are each registered under the ids sent back,
  // which later calls use to find them.
  auto track = peer_connection_factory_->videoTrackWithSource(video_source, track_id);
  stream->addVideoTrack(track);
  local_media_.keepPipeline(track_id, adapter);
  local_media_.addTrack(track_id, std::make_shared<LocalVideoTrack>(track, adapter));
  local_media_.addStream(stream_id, stream);

  ValueList video_tracks;
  for (const auto& entry : stream->videoTracks()) {
    // The fresh stream holds just this track; its label repeats the track id, and "remote" is sent
    // as true.
    video_tracks.push_back(ValueMap{{"id", entry->trackId()},
                                    {"kind", entry->kind()},
                                    {"label", entry->trackId()},
                                    {"enabled", entry->isEnabled()},
                                    {"remote", true},
                                    {"readyState", "live"}});
  }
  // No audio is captured here, so "audioTracks" is always an empty list.
  result(ValueMap{{"streamId", stream_id},
                  {"audioTracks", ValueList{}},
                  {"videoTracks", std::move(video_tracks)}});
}

}  // namespace webrtc_host
