/*
 * Serves the desktop-source calls and reports source changes. getDesktopSources and
 * updateDesktopSources both go through rebuildForCall, which checks "types" and rebuilds the
 * process-wide source list under its mutex. Lookups by id, for thumbnails here and for capture
 * elsewhere, search only the last list built. The media lists call this set back as their
 * delegate, and each callback hands a describer to report, which posts an event only while the
 * plug-in's event sink has a listener.
 */
#include "plugins/webrtc_host/desktop_source_methods.h"

#include "platform/flutter/argument_reader.h"
#include "platform/foundation/ns_log.h"
#include "plugins/webrtc_host/desktop_thumbnail.h"
#include "plugins/webrtc_host/post_event.h"

namespace webrtc_host {
namespace {

using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;

// Process-wide, shared by every plug-in: the last list built and the two media lists.
struct DesktopSources {
  // Guards every field below. Builds, lookups and listings each take it.
  std::mutex mutex;
  std::vector<std::shared_ptr<RTCDesktopSource>> sources;
  std::shared_ptr<RTCDesktopMediaList> screens;
  std::shared_ptr<RTCDesktopMediaList> windows;
};

// Created on first use and never deleted, so delegate callbacks that arrive late still find valid
// state.
DesktopSources& desktopSources() {
  static auto* const state = new DesktopSources();
  return *state;
}

// Sources are always described with a 0 x 0 thumbnail size.
Value zeroSize() { return ValueMap{{"width", int32_t{0}}, {"height", int32_t{0}}}; }

Value sourceToMap(const RTCDesktopSource& source) {
  return ValueMap{{"id", source.sourceId()},
                  {"name", source.name()},
                  {"thumbnailSize", zeroSize()},
                  {"type", DesktopSourceMethods::typeName(source)}};
}

}  // namespace

// Every type other than screen counts as "window".
const char* DesktopSourceMethods::typeName(const RTCDesktopSource& source) {
  return source.sourceType() == RTCDesktopSourceTypeScreen ? "screen" : "window";
}

// Holds the lock throughout and clears the list before checking the types, so a rejected request
// leaves nothing to look up. Entries other than "screen" or "window", and an empty list, are
// answered with an error.
bool DesktopSourceMethods::buildDesktopSourcesListWithTypes(const flutter::ValueList& types,
                                                            bool forceReload,
                                                            FlutterResult& result) {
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
  // A forced build discards both media lists. The refresh below then recreates them with this set,
  // held weakly, as their delegate.
  if (forceReload) {
    state.screens.reset();
    state.windows.reset();
  }
  auto refresh = [&](std::shared_ptr<RTCDesktopMediaList>& list, RTCDesktopSourceType type) {
    if (!list) list = std::make_shared<RTCDesktopMediaList>(type, weak_from_this());
    list->UpdateSourceList(forceReload, true);
    // Windows are refreshed before screens, so window sources come first in the list.
    for (auto& source : list->getSources()) state.sources.push_back(std::move(source));
  };
  if (windows) refresh(state.windows, RTCDesktopSourceTypeWindow);
  if (screens) refresh(state.screens, RTCDesktopSourceTypeScreen);
  NSLog("captureSources: %lu", static_cast<unsigned long>(state.sources.size()));
  return true;
}

// Returns the first source whose id matches, or null when the list holds none or was never built.
std::shared_ptr<RTCDesktopSource> DesktopSourceMethods::sourceForId(const std::string& sourceId) {
  auto& state = desktopSources();
  std::lock_guard lock(state.mutex);
  for (const auto& source : state.sources) {
    if (source->sourceId() == sourceId) return source;
  }
  return nullptr;
}

// The error answer is sent here, so callers must only return when this gives false.
bool DesktopSourceMethods::rebuildForCall(const FlutterMethodCall& call, bool forceReload,
                                          FlutterResult& result) {
  NSLog("%s", call.method.c_str());
  const flutter::ValueList* types = flutter::ArgumentReader(call.arguments).list("types");
  if (types == nullptr) {
    result(FlutterError{"ERROR", "types is required", nullptr});
    return false;
  }
  if (!buildDesktopSourcesListWithTypes(*types, forceReload, result)) {
    NSLog("%s failed.", call.method.c_str());
    return false;
  }
  return true;
}

void DesktopSourceMethods::getDesktopSources(const FlutterMethodCall& call, FlutterResult result) {
  // Listing always forces a reload. The lock is taken again after the build released it, to copy
  // the sources into maps.
  if (!rebuildForCall(call, true, result)) return;
  ValueList sources;
  {
    auto& state = desktopSources();
    std::lock_guard lock(state.mutex);
    for (const auto& source : state.sources) sources.push_back(sourceToMap(*source));
  }
  result(ValueMap{{"sources", std::move(sources)}});
}

void DesktopSourceMethods::updateDesktopSources(const FlutterMethodCall& call,
                                                FlutterResult result) {
  // An update keeps the existing media lists and answers only {"result": true}.
  if (!rebuildForCall(call, false, result)) return;
  result(ValueMap{{"result", true}});
}

// Failures come back as a map with an "error" key, not as a FlutterError. A found source's
// thumbnail is refreshed, then scaled and encoded as TIFF bytes.
void DesktopSourceMethods::getDesktopSourceThumbnail(const FlutterMethodCall& call,
                                                     FlutterResult result) {
  NSLog("getDesktopSourceThumbnail");
  auto source =
      sourceForId(flutter::ArgumentReader(call.arguments).string("sourceId").value_or(""));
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

// Each describer is a captureless lambda, which is what lets it convert to this plain function
// pointer.
void DesktopSourceMethods::report(RTCDesktopSource& source,
                                  Value (*describe)(RTCDesktopSource&)) const {
  // Nothing is described, thumbnails least, while nobody listens.
  if (auto sink = events_->sink()) postEvent(sink, describe(source));
}

void DesktopSourceMethods::didAddDesktopSource(const std::shared_ptr<RTCDesktopSource>& source) {
  // The added event carries the source's type and a freshly updated thumbnail.
  report(*source, [](RTCDesktopSource& added) -> Value {
    return ValueMap{{"event", "desktopSourceAdded"},
                    {"id", added.sourceId()},
                    {"name", added.name()},
                    {"thumbnailSize", zeroSize()},
                    {"type", typeName(added)},
                    {"thumbnail", Value(thumbnailBytes(added.UpdateThumbnail()))}};
  });
}

void DesktopSourceMethods::didRemoveDesktopSource(const std::shared_ptr<RTCDesktopSource>& source) {
  report(*source, [](RTCDesktopSource& removed) -> Value {
    return ValueMap{{"event", "desktopSourceRemoved"}, {"id", removed.sourceId()}};
  });
}

void DesktopSourceMethods::didChangeDesktopSourceName(
    const std::shared_ptr<RTCDesktopSource>& source) {
  report(*source, [](RTCDesktopSource& renamed) -> Value {
    return ValueMap{{"event", "desktopSourceNameChanged"},
                    {"id", renamed.sourceId()},
                    {"name", renamed.name()}};
  });
}

void DesktopSourceMethods::didChangeDesktopSourceThumbnail(
    const std::shared_ptr<RTCDesktopSource>& source) {
  // A source that shows nothing has no image: its thumbnail is empty bytes.
  report(*source, [](RTCDesktopSource& changed) -> Value {
    // Uses the stored thumbnail rather than requesting a new one.
    return ValueMap{{"event", "desktopSourceThumbnailChanged"},
                    {"id", changed.sourceId()},
                    {"thumbnail", Value(thumbnailBytes(changed.thumbnail()))}};
  });
}

}  // namespace webrtc_host
