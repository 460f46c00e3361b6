/*
 * Implements the desktop test controls by editing the shared desktop model under its mutex.
 * Sources are replaced, appended, erased or changed by id, and frame holding is a flag in the same
 * model. Refreshing lists and delivering frames first gather what they need, then run on a global
 * dispatch queue and block until that work has finished. resetDesktop restores the default
 * entries, clears holding and drops the model's weak references to lists and running capturers.
 */
#include "platform/webrtc/testing/desktop_controls.h"

#include <algorithm>

#include "platform/dispatch/dispatch.h"
#include "platform/webrtc/desktop_model.h"
#include "platform/webrtc/rtc_cv_pixel_buffer.h"
#include "platform/webrtc/rtc_desktop_media_list.h"
#include "platform/webrtc/testing/bounded_wait.h"

namespace webrtc::testing {
namespace {

using webrtc_model::desktopModel;

// Blocks until the block has run on the default-priority global queue; the string names what is
// being waited for.
void runOnFrameworkThread(const std::function<void()>& block) {
  runOnQueueAndWait(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), block,
                    "a desktop change on the framework's thread");
}

// The spec is taken by value so its strings and image are moved into the entry rather than copied.
webrtc_model::DesktopEntry toEntry(DesktopSourceSpec spec) {
  return webrtc_model::DesktopEntry{spec.type, std::move(spec.id), std::move(spec.name),
                                    std::move(spec.image)};
}

// Applies `change` to every entry with this id while holding the model's mutex. Duplicate ids are
// all changed, and an unknown id changes nothing.
template <typename Change>
void changeEntry(const std::string& sourceId, Change change) {
  std::lock_guard lock(desktopModel().mutex);
  for (auto& entry : desktopModel().entries) {
    if (entry.id == sourceId) change(entry);
  }
}

}  // namespace

std::shared_ptr<NSImage> solidImage(double width, double height, uint8_t red, uint8_t green,
                                    uint8_t blue, uint8_t alpha) {
  return webrtc_model::solidImage(width, height, red, green, blue, alpha);
}

// Replaces the entries in the given order; an empty vector leaves the model with no sources.
void setDesktopSources(std::vector<DesktopSourceSpec> sources) {
  std::lock_guard lock(desktopModel().mutex);
  desktopModel().entries.clear();
  for (auto& source : sources) desktopModel().entries.push_back(toEntry(std::move(source)));
}

// Existing ids are not checked, so adding one that is already present gives two entries with that
// id.
void addDesktopSource(DesktopSourceSpec source) {
  std::lock_guard lock(desktopModel().mutex);
  desktopModel().entries.push_back(toEntry(std::move(source)));
}

// Erases every entry with this id; an unknown id leaves the model as it was.
void removeDesktopSource(const std::string& sourceId) {
  std::lock_guard lock(desktopModel().mutex);
  std::erase_if(desktopModel().entries,
                [&](const webrtc_model::DesktopEntry& entry) { return entry.id == sourceId; });
}

void renameDesktopSource(const std::string& sourceId, const std::string& name) {
  changeEntry(sourceId, [&](webrtc_model::DesktopEntry& entry) { entry.name = name; });
}

void changeDesktopImage(const std::string& sourceId, std::shared_ptr<NSImage> image) {
  changeEntry(sourceId, [&](webrtc_model::DesktopEntry& entry) { entry.image = image; });
}

// Only lists still alive are collected. They are copied out so that the mutex is released before
// the lists update on another thread.
void refreshDesktopMediaLists() {
  std::vector<std::shared_ptr<RTCDesktopMediaList>> lists;
  {
    std::lock_guard lock(desktopModel().mutex);
    for (const auto& entry : desktopModel().lists) {
      if (auto list = entry.lock()) lists.push_back(std::move(list));
    }
  }
  // Capturing `lists` by reference is sound only because runOnFrameworkThread waits for the block
  // to finish.
  runOnFrameworkThread([&lists] {
    for (const auto& list : lists) list->UpdateSourceList(false, true);
  });
}

// Returns strong references to the capturers that are still alive; expired entries are skipped but
// stay in the model.
std::vector<std::shared_ptr<RTCDesktopCapturer>> runningDesktopCapturers() {
  std::lock_guard lock(desktopModel().mutex);
  std::vector<std::shared_ptr<RTCDesktopCapturer>> capturers;
  for (const auto& entry : desktopModel().running_capturers) {
    if (auto capturer = entry.lock()) capturers.push_back(std::move(capturer));
  }
  return capturers;
}

// Wraps the buffer in an unrotated frame. The capturer is captured by reference, which relies on
// the call waiting. A capturer with no delegate drops the frame.
void deliverDesktopFrame(RTCDesktopCapturer& capturer, CVPixelBufferRef image,
                         int64_t timeStampNs) {
  auto frame = std::make_shared<RTCVideoFrame>(std::make_shared<RTCCVPixelBuffer>(std::move(image)),
                                               RTCVideoRotation_0, timeStampNs);
  runOnFrameworkThread([&capturer, frame] {
    if (auto delegate = capturer.delegate()) delegate->capturer(capturer, frame);
  });
}

void holdDesktopFrames(bool hold) {
  std::lock_guard lock(desktopModel().mutex);
  desktopModel().hold_frames = hold;
}

// Reads the atomic counter without taking the model's mutex.
size_t desktopFrameTimerCount() { return desktopModel().frame_timers.load(); }

void resetDesktop() {
  std::lock_guard lock(desktopModel().mutex);
  desktopModel().hold_frames = false;
  desktopModel().entries = webrtc_model::defaultDesktop();
  desktopModel().lists.clear();
  desktopModel().running_capturers.clear();
}

}  // namespace webrtc::testing
