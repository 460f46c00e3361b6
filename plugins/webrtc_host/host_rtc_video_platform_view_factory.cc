/*
 * Creates each platform view together with a new controller kept by view id, stops a controller
 * when its view is disposed of or its id is reused, and on removeAll detaches every controller
 * from its track.
 */
#include "plugins/webrtc_host/host_rtc_video_platform_view_factory.h"

namespace webrtc_host {

std::shared_ptr<NSView> HostRTCVideoPlatformViewFactory::createWithViewIdentifier(
    int64_t viewId, const flutter::Value& /*arguments*/) {
  // A controller kept under the id has had its view disposed of already.
  if (auto replaced = controllers_.remove(viewId)) replaced->stop();
  auto controller =
      HostRTCVideoPlatformViewController::initWithMessenger(messenger_, viewId, CGRectZero);
  controllers_.add(viewId, controller);
  return controller->view();
}

std::shared_ptr<const FlutterMessageCodec> HostRTCVideoPlatformViewFactory::createArgsCodec() {
  return FlutterStandardMessageCodec::sharedInstance();
}

void HostRTCVideoPlatformViewFactory::didDisposeViewWithIdentifier(int64_t viewId) {
  if (auto controller = controllers_.remove(viewId)) controller->stop();
}

void HostRTCVideoPlatformViewFactory::removeAll() {
  // Unlike stop, this only drops the tracks; each controller keeps its event sink.
  for (const auto& [id, controller] : controllers_.takeAll()) controller->setVideoTrack(nullptr);
}

}  // namespace webrtc_host
