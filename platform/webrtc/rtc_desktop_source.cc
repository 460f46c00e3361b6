/*
 * Holds a source's fixed id and type, together with a name and thumbnail that can change and are
 * guarded by mutex_. UpdateThumbnail refreshes the thumbnail from the desktop model's entry for
 * the id.
 */
#include "platform/webrtc/rtc_desktop_source.h"

#include "platform/webrtc/desktop_model.h"

RTCDesktopSource::RTCDesktopSource(std::string sourceId, std::string name,
                                   RTCDesktopSourceType sourceType,
                                   std::shared_ptr<NSImage> thumbnail)
    : source_id_(std::move(sourceId)),
      source_type_(sourceType),
      name_(std::move(name)),
      thumbnail_(std::move(thumbnail)) {}

// Returns a copy taken under the lock, so a later setName does not change what the caller holds.
std::string RTCDesktopSource::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}

std::shared_ptr<NSImage> RTCDesktopSource::thumbnail() const {
  std::lock_guard lock(mutex_);
  return thumbnail_;
}

std::shared_ptr<NSImage> RTCDesktopSource::UpdateThumbnail() {
  auto entry = webrtc_model::desktopEntry(source_id_);
  // With no model entry for the id, the stored thumbnail becomes null instead of keeping the old
  // one. The caller gets the same pointer that is stored.
  std::shared_ptr<NSImage> image = entry ? entry->image : nullptr;
  setThumbnail(image);
  return image;
}

void RTCDesktopSource::setName(std::string name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}

void RTCDesktopSource::setThumbnail(std::shared_ptr<NSImage> thumbnail) {
  std::lock_guard lock(mutex_);
  thumbnail_ = std::move(thumbnail);
}
