// Tells the Dart side, on the plug-in-wide event channel, that the audio device module's device
// list changed. The plug-in makes it the module's observer unless one was chosen for it.
#pragma once

#include <memory>
#include <utility>

#include "platform/foundation/ns_log.h"
#include "platform/webrtc/rtc_audio_device_module.h"
#include "plugins/webrtc_host/plugin_event_sink.h"
#include "plugins/webrtc_host/post_event.h"

namespace webrtc_host {

class DeviceChangeEvents : public RTCAudioDeviceModuleDelegate {
 public:
  explicit DeviceChangeEvents(std::shared_ptr<const PluginEventSink> events)
      : events_(std::move(events)) {}

  void audioDeviceModuleDidUpdateDevices(RTCAudioDeviceModule& /*module*/) override {
    NSLog("audioDeviceModule did update devices");
    if (auto sink = events_->sink())
      postEvent(sink, flutter::ValueMap{{"event", "onDeviceChange"}});
  }

 private:
  const std::shared_ptr<const PluginEventSink> events_;
};

}  // namespace webrtc_host
