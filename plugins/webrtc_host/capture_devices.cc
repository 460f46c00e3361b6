/*
 * Lists the video capture devices at any position through a discovery session, widening the device
 * types on newer systems.
 */
#include "plugins/webrtc_host/capture_devices.h"

#include "platform/avfoundation/av_capture_device_discovery_session.h"
#include "platform/foundation/ns_process_info.h"

namespace webrtc_host {

std::vector<std::shared_ptr<AVCaptureDevice>> captureDevices() {
  std::vector<AVCaptureDeviceType> types{AVCaptureDeviceTypeBuiltInWideAngleCamera};
  // The check is on the running system, so the same build adds continuity and external cameras
  // only from 14.0.0 on.
  if (NSProcessInfo::processInfo().isOperatingSystemAtLeastVersion({14, 0, 0})) {
    types.push_back(AVCaptureDeviceTypeContinuityCamera);
    types.push_back(AVCaptureDeviceTypeExternal);
  }
  return AVCaptureDeviceDiscoverySession::discoverySessionWithDeviceTypes(
             types, AVMediaTypeVideo, AVCaptureDevicePositionUnspecified)
      ->devices();
}

}  // namespace webrtc_host
