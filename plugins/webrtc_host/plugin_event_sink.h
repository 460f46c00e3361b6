// The sink of "WebRTCHost.Event", the plug-in-wide event channel: set while the Dart side
// listens. The logger and the device and desktop-source notifications read it on other threads,
// so every access takes the lock.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

#include "platform/flutter/flutter.h"

namespace webrtc_host {

class PluginEventSink : public FlutterStreamHandler {
 public:
  // Null while nobody listens.
  FlutterEventSink sink() const {
    std::lock_guard lock(mutex_);
    return sink_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    sink_ = nullptr;
  }

  std::optional<FlutterError> onListenWithArguments(const flutter::Value& /*arguments*/,
                                                    FlutterEventSink events) override {
    std::lock_guard lock(mutex_);
    sink_ = std::move(events);
    return std::nullopt;
  }
  std::optional<FlutterError> onCancelWithArguments(const flutter::Value& /*arguments*/) override {
    clear();
    return std::nullopt;
  }

 private:
  mutable std::mutex mutex_;
  FlutterEventSink sink_;
};

}  // namespace webrtc_host
