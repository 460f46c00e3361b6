// The cameras capture may use, shared by "getUserMedia" and "getSources" so both list the same
// devices.
#pragma once

#include <memory>
#include <vector>

#include "platform/avfoundation/av_capture_device.h"

namespace webrtc_host {

// The built-in wide-angle cameras, with continuity and external cameras from macOS 14 on.
std::vector<std::shared_ptr<AVCaptureDevice>> captureDevices();

}  // namespace webrtc_host
