// Screen and window sharing: the lists of capturable sources, their thumbnails and their change
// events, and local video streams captured from a screen or a window.
#include "platform/flutter/argument_reader.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_process_info.h"
#include "platform/foundation/ns_uuid.h"
#include "plugins/webrtc_host/desktop_thumbnail.h"
#include "plugins/webrtc_host/host_screen_capture_kit_capturer.h"
#include "plugins/webrtc_host/local_video_track.h"
#include "plugins/webrtc_host/post_event.h"
#include "plugins/webrtc_host/webrtc_errors.h"
#include "plugins/webrtc_host/webrtc_host_plugin.h"

namespace webrtc_host {
namespace {

using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;

// Used unless the constraints carry video.mandatory.frameRate. A constraint of 15, for example,
// makes fps 15.
constexpr long kDefaultFrameRate = 30;

// Process-wide, shared by every plug-in: the last list built and the two media lists.
struct DesktopSources {
  // Guards the three fields below. Every reader and writer in this file takes it before touching
  // them.
  std::mutex mutex;
  // Cleared and refilled on every build; lookups by id search only this vector.
  std::vector<std::shared_ptr<RTCDesktopSource>> sources;
  // Kept across builds without forceReload, so an update reuses the same list and its delegate.
  // Dropped and made anew on a forced build.
  std::shared_ptr<RTCDesktopMediaList> screens;
  std::shared_ptr<RTCDesktopMediaList> windows;
};

// Allocated once on first use and never deleted, so the state stays valid even for callbacks that
// run while the process exits.
DesktopSources& desktopSources() {
  static auto* const state = new DesktopSources();
  return *state;
}

// Any type other than screen is reported as "window".
const char* typeName(const RTCDesktopSource& source) {
  return source.sourceType() == RTCDesktopSourceTypeScreen ? "screen" : "window";
}

// Listings and added-source events always report a 0 x 0 thumbnail size.
Value zeroSize() { return ValueMap{{"width", int32_t{0}}, {"height", int32_t{0}}}; }

Value sourceToMap(const RTCDesktopSource& source) {
  return ValueMap{{"id", source.sourceId()},
                  {"name", source.name()},
                  {"thumbnailSize", zeroSize()},
                  {"type", typeName(source)}};
}

}  // namespace

// The lock is held for the whole build. The list is cleared before the types are checked, so a
// rejected request also leaves no sources to look up. Each entry must be the string "screen" or
// "window". Repeats are allowed, but any other entry, or an empty list, is answered with an error
// and returns false.
bool WebRTCHostPlugin::buildDesktopSourcesListWithTypes(const flutter::ValueList& types,
                                                        bool forceReload, FlutterResult& result) {
  auto& state = desktopSources();
  std::lock_guard lock(state.mutex);
  state.sources.clear();
  bool screens = false;
  bool windows = false;
  for (const auto& type : types) {
    const std::string* name = type.asString();
    if (name != nullptr && *name == "screen") {
      screens = true;
    } else if (name != nullptr && *name == "window") {
      windows = true;
    } else {
      result(FlutterError{"ERROR", "Invalid type", nullptr});
      return false;
    }
  }
  if (!screens && !windows) {
    result(FlutterError{"ERROR", "At least one type is required", nullptr});
    return false;
  }
  // A forced build drops both media lists, so the refresh below creates them anew.
  if (forceReload) {
    state.screens.reset();
    state.windows.reset();
  }
  // Creates a missing list lazily, with a weak reference to the plug-in as its delegate, and then
  // appends the list's sources. Windows are refreshed before screens, so window sources come first
  // in the rebuilt vector.
  auto refresh = [&](std::shared_ptr<RTCDesktopMediaList>& list, RTCDesktopSourceType type) {
    if (!list) list = std::make_shared<RTCDesktopMediaList>(type, weak_from_this());
    list->UpdateSourceList(forceReload, true);
    for (auto& source : list->getSources()) state.sources.push_back(std::move(source));
  };
  if (windows) refresh(state.windows, RTCDesktopSourceTypeWindow);
  if (screens) refresh(state.screens, RTCDesktopSourceTypeScreen);
  NSLog("captureSources: %lu", static_cast<unsigned long>(state.sources.size()));
  return true;
}

// Linear search under the lock. The first source with a matching id wins, and null comes back when
// none matches or the list was never built.
std::shared_ptr<RTCDesktopSource> WebRTCHostPlugin::desktopSourceForId(
    const std::string& sourceId) {
  auto& state = desktopSources();
  std::lock_guard lock(state.mutex);
  for (const auto& source : state.sources) {
    if (source->sourceId() == sourceId) return source;
  }
  return nullptr;
}

// getDesktopSources always forces a reload. The lock is taken again after the build has released
// it, to copy each source into a map with its id, name, zero thumbnail size and type.
void WebRTCHostPlugin::handleGetDesktopSources(const FlutterMethodCall& call,
                                               FlutterResult result) {
  NSLog("getDesktopSources");
  const flutter::ValueList* types = flutter::ArgumentReader(call.arguments).list("types");
  if (types == nullptr) {
    result(FlutterError{"ERROR", "types is required", nullptr});
    return;
  }
  if (!buildDesktopSourcesListWithTypes(*types, true, result)) {
    NSLog("getDesktopSources failed.");
    return;
  }
  ValueList sources;
  {
    auto& state = desktopSources();
    std::lock_guard lock(state.mutex);
    for (const auto& source : state.sources) sources.push_back(sourceToMap(*source));
  }
  result(ValueMap{{"sources", std::move(sources)}});
}

// updateDesktopSources reuses the cached media lists and answers only {"result": true}, without
// listing the sources.
void WebRTCHostPlugin::handleUpdateDesktopSources(const FlutterMethodCall& call,
                                                  FlutterResult result) {
  NSLog("updateDesktopSources");
  const flutter::ValueList* types = flutter::ArgumentReader(call.arguments).list("types");
  if (types == nullptr) {
    result(FlutterError{"ERROR", "types is required", nullptr});
    return;
  }
  if (!buildDesktopSourcesListWithTypes(*types, false, result)) {
    NSLog("updateDesktopSources failed.");
    return;
  }
  result(ValueMap{{"result", true}});
}

// Failures here come back as a successful map with an "error" key, not as a FlutterError. The
// thumbnail is refreshed from the source, then scaled and encoded as TIFF bytes.
void WebRTCHostPlugin::handleGetDesktopSourceThumbnail(const FlutterMethodCall& call,
                                                       FlutterResult result) {
  NSLog("getDesktopSourceThumbnail");
  auto source =
      desktopSourceForId(flutter::ArgumentReader(call.arguments).string("sourceId").value_or(""));
  if (!source) {
    result(ValueMap{{"error", "No source found"}});
    return;
  }
  auto image = source->UpdateThumbnail();
  if (!image) {
    result(ValueMap{{"error", "No thumbnail found"}});
    return;
  }
  result(Value(thumbnailBytes(image)));
}

// Picks a capture path from the constraints. With "video": true, or a video map without deviceId,
// no source is looked up and ScreenCaptureKit is chosen. With video.deviceId.exact, e.g. "42",
// source 42 is looked up, and ScreenCaptureKit is chosen only if it is a screen. With no usable
// "video" entry, look_up stays true with no id, so the call answers "No source found for id: "
// with textOrNull's rendering of the empty id.
void WebRTCHostPlugin::handleGetDisplayMedia(const FlutterMethodCall& call, FlutterResult result) {
  if (!peer_connection_factory_) {
    result(failedError(call.method, "Error: call initialize before getDisplayMedia"));
    return;
  }
  const std::string stream_id = NSUUID().UUIDString();
  auto stream = peer_connection_factory_->mediaStreamWithStreamId(stream_id);
  auto video_source = peer_connection_factory_->videoSourceForScreenCast(true);
  const std::string track_id = NSUUID().UUIDString();
  auto adapter = std::make_shared<VideoProcessingAdapter>(video_source);

  const flutter::ArgumentReader constraints(
      flutter::ArgumentReader(call.arguments).map("constraints"));
  long fps = kDefaultFrameRate;
  bool screen_capture_kit = false;
  std::optional<std::string> source_id;
  std::shared_ptr<RTCDesktopSource> source;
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
    source = source_id ? desktopSourceForId(*source_id) : nullptr;
    if (!source) {
      result(ValueMap{{"error", "No source found for id: " + textOrNull(source_id)}});
      return;
    }
    if (source->sourceType() == RTCDesktopSourceTypeScreen) {
      screen_capture_kit = true;
    }
  }

  LocalMediaRegistry::CapturerStopHandler stop_handler;
  // ScreenCaptureKit is used only on OS 13.0.0 or later. Below that, a ScreenCaptureKit request
  // falls back to an RTCDesktopCapturer built without a source.
  const bool modern = NSProcessInfo::processInfo().isOperatingSystemAtLeastVersion({13, 0, 0});
  if (screen_capture_kit && modern) {
    auto capturer = std::make_shared<HostScreenCaptureKitCapturer>(adapter);
    // Starting is asynchronous and its callback only logs. The call is answered below whether or
    // not capture actually starts.
    capturer->startCaptureWithFPS(fps, source_id, [source_id, fps](std::optional<NSError> error) {
      if (error) {
        NSLog("ScreenCaptureKit start failed: %s", error->description().c_str());
      } else {
        NSLog("start screencapturekit capture: for  sourceId: %s, fps: %lu",
              textOrNull(source_id).c_str(), static_cast<unsigned long>(fps));
      }
    });
    // The handler captures the capturer, keeping it alive for as long as the capture entry holds
    // the handler. The caller's completion is passed through, to run when the capturer finishes
    // stopping.
    stop_handler = [capturer, track_id](std::function<void()> completion) {
      NSLog("stop screencapturekit capture: trackID %s", track_id.c_str());
      capturer->stopCaptureWithCompletion(std::move(completion));
    };
  } else {
    std::shared_ptr<RTCDesktopCapturer> capturer;
    if (screen_capture_kit) {
      NSLog("ScreenCaptureKit unavailable or unsupported, falling back to RTCDesktopCapturer");
      capturer = std::make_shared<RTCDesktopCapturer>(weak_from_this(), adapter);
    } else {
      // Only the looked-up window or screen path gets a specific source. The fallback path above
      // captures without one.
      capturer = std::make_shared<RTCDesktopCapturer>(source, weak_from_this(), adapter);
    }
    // With no source, the log and stop message label the capture "screen".
    const std::string type = source ? typeName(*source) : "screen";
    capturer->startCaptureWithFPS(fps);
    NSLog("start desktop capture: sourceId: %s, type: %s, fps: %lu", textOrNull(source_id).c_str(),
          type.c_str(), static_cast<unsigned long>(fps));
    // Stopping this capturer is synchronous, so completion, when given, runs right after
    // stopCapture returns.
    stop_handler = [capturer, source_id, type, track_id](std::function<void()> completion) {
      NSLog("stop desktop capture: sourceId: %s, type: %s, trackID %s",
            textOrNull(source_id).c_str(), type.c_str(), track_id.c_str());
      capturer->stopCapture();
      if (completion) completion();
    };
  }
  // The stop handler is registered under the track id, the same key used for the pipeline and
  // track below.
  local_media_.addCapture(track_id, {std::move(stop_handler), {}});

  // The track takes the video source, while the adapter wrapping that same source is kept as the
  // track's pipeline and handed to the LocalVideoTrack.
  auto track = peer_connection_factory_->videoTrackWithSource(video_source, track_id);
  stream->addVideoTrack(track);
  local_media_.keepPipeline(track_id, adapter);
  local_media_.addTrack(track_id, std::make_shared<LocalVideoTrack>(track, adapter));
  local_media_.addStream(stream_id, stream);

  ValueList video_tracks;
  // The stream holds only the one video track added above. The audio track list in the answer is
  // always empty.
  for (const auto& entry : stream->videoTracks()) {
    video_tracks.push_back(ValueMap{{"id", entry->trackId()},
                                    {"kind", entry->kind()},
                                    {"label", entry->trackId()},
                                    {"enabled", entry->isEnabled()},
                                    {"remote", true},
                                    {"readyState", "live"}});
  }
  result(ValueMap{{"streamId", stream_id},
                  {"audioTracks", ValueList{}},
                  {"videoTracks", std::move(video_tracks)}});
}

// With no listener there is no event, and no thumbnail is rendered. The added event carries a
// freshly updated thumbnail.
void WebRTCHostPlugin::didAddDesktopSource(const std::shared_ptr<RTCDesktopSource>& source) {
  auto sink = eventSink();
  if (!sink) return;
  postEvent(sink, ValueMap{{"event", "desktopSourceAdded"},
                           {"id", source->sourceId()},
                           {"name", source->name()},
                           {"thumbnailSize", zeroSize()},
                           {"type", typeName(*source)},
                           {"thumbnail", Value(thumbnailBytes(source->UpdateThumbnail()))}});
}

void WebRTCHostPlugin::didRemoveDesktopSource(const std::shared_ptr<RTCDesktopSource>& source) {
  auto sink = eventSink();
  if (!sink) return;
  postEvent(sink, ValueMap{{"event", "desktopSourceRemoved"}, {"id", source->sourceId()}});
}

void WebRTCHostPlugin::didChangeDesktopSourceName(const std::shared_ptr<RTCDesktopSource>& source) {
  auto sink = eventSink();
  if (!sink) return;
  postEvent(sink, ValueMap{{"event", "desktopSourceNameChanged"},
                           {"id", source->sourceId()},
                           {"name", source->name()}});
}

// Unlike the added event, this uses the source's stored thumbnail rather than asking for an
// update.
void WebRTCHostPlugin::didChangeDesktopSourceThumbnail(
    const std::shared_ptr<RTCDesktopSource>& source) {
  auto sink = eventSink();
  if (!sink) return;
  // A source that shows nothing has no image: its thumbnail is empty bytes.
  postEvent(sink, ValueMap{{"event", "desktopSourceThumbnailChanged"},
                           {"id", source->sourceId()},
                           {"thumbnail", Value(thumbnailBytes(source->thumbnail()))}});
}

// The capturer delegate callbacks here only log.
void WebRTCHostPlugin::didStartSourceCapture(RTCDesktopCapturer&) {
  NSLog("didSourceCaptureStart");
}

void WebRTCHostPlugin::didPauseSourceCapture(RTCDesktopCapturer&) {
  NSLog("didSourceCapturePaused");
}

void WebRTCHostPlugin::didStopSourceCapture(RTCDesktopCapturer&) { NSLog("didSourceCaptureStop"); }

void WebRTCHostPlugin::didFailSourceCapture(RTCDesktopCapturer&) { NSLog("didSourceCaptureError"); }

}  // namespace webrtc_host
