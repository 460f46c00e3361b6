#include "plugins/webrtc_host/host_rtc_video_platform_view_factory.h"

namespace webrtc_host {

std::shared_ptr<NSView> HostRTCVideoPlatformViewFactory::createWithViewIdentifier(
    int64_t viewId, const flutter::Value& /*arguments*/) {
  // The engine gives an id again only once its view is disposed (by the Dart side, or as the
  // Dart side that made it left): that view's controller lets go of its track.
  if (auto replaced = controllers_.remove(viewId)) replaced->setVideoTrack(nullptr);
  auto controller =
      HostRTCVideoPlatformViewController::initWithMessenger(messenger_, viewId, CGRectZero);
  controllers_.add(viewId, controller);
  return controller->view();
}

std::shared_ptr<const FlutterMessageCodec> HostRTCVideoPlatformViewFactory::createArgsCodec() {
  return FlutterStandardMessageCodec::sharedInstance();
}

void HostRTCVideoPlatformViewFactory::removeAll() {
  for (const auto& [id, controller] : controllers_.takeAll()) controller->setVideoTrack(nullptr);
}

}  // namespace webrtc_host
