// The desktop-source methods: the lists of capturable screens and windows and their thumbnails.
// As the lists' delegate, the set reports sources that come, go or change on the plug-in-wide
// event channel; as the desktop capturers' delegate, it logs their progress. The lists and the
// last sources listed are process-wide.
#pragma once

#include <memory>
#include <string>

#include "platform/flutter/flutter.h"
#include "platform/foundation/ns_log.h"
#include "platform/webrtc/rtc_desktop_capturer.h"
#include "platform/webrtc/rtc_desktop_media_list.h"
#include "plugins/webrtc_host/plugin_event_sink.h"

namespace webrtc_host {

class DesktopSourceMethods : public RTCDesktopMediaListDelegate,
                             public RTCDesktopCapturerDelegate,
                             public std::enable_shared_from_this<DesktopSourceMethods> {
 public:
  explicit DesktopSourceMethods(std::shared_ptr<const PluginEventSink> events)
      : events_(std::move(events)) {}

  // The methods this set answers; the plug-in's method table names the call each one takes.
  void getDesktopSources(const FlutterMethodCall& call, FlutterResult result);
  void updateDesktopSources(const FlutterMethodCall& call, FlutterResult result);
  void getDesktopSourceThumbnail(const FlutterMethodCall& call, FlutterResult result);

  // A source of the last list built; null when it holds none with the id.
  static std::shared_ptr<RTCDesktopSource> sourceForId(const std::string& sourceId);
  // "screen" or "window".
  static const char* typeName(const RTCDesktopSource& source);

  void didAddDesktopSource(const std::shared_ptr<RTCDesktopSource>& source) override;
  void didRemoveDesktopSource(const std::shared_ptr<RTCDesktopSource>& source) override;
  void didChangeDesktopSourceName(const std::shared_ptr<RTCDesktopSource>& source) override;
  void didChangeDesktopSourceThumbnail(const std::shared_ptr<RTCDesktopSource>& source) override;

  // Desktop capturers only log their progress.
  void didStartSourceCapture(RTCDesktopCapturer&) override { NSLog("didSourceCaptureStart"); }
  void didPauseSourceCapture(RTCDesktopCapturer&) override { NSLog("didSourceCapturePaused"); }
  void didStopSourceCapture(RTCDesktopCapturer&) override { NSLog("didSourceCaptureStop"); }
  void didFailSourceCapture(RTCDesktopCapturer&) override { NSLog("didSourceCaptureError"); }

 private:
  // Logs the call and rebuilds the list from its "types"; false after answering a bad request.
  bool rebuildForCall(const FlutterMethodCall& call, bool forceReload, FlutterResult& result);
  // Rebuilds the process-wide list from the named types; false after answering a bad request.
  bool buildDesktopSourcesListWithTypes(const flutter::ValueList& types, bool forceReload,
                                        FlutterResult& result);

  // Posts what `describe` makes of the source, only while somebody listens.
  void report(RTCDesktopSource& source, flutter::Value (*describe)(RTCDesktopSource&)) const;

  const std::shared_ptr<const PluginEventSink> events_;
};

}  // namespace webrtc_host
