// How the plug-in words its error answers, the argument errors of the strict calls included.
// Arguments themselves are read with flutter::ArgumentReader: a missing key, a null and a value of
// the wrong type all read as absent, and each branch then behaves as for the Dart side's nil.
#pragma once

#include <optional>
#include <string>

#include "platform/flutter/argument_errors.h"
#include "platform/flutter/flutter_codec.h"

namespace webrtc_host {

// The error answer of a branch: code "<method>Failed", no details.
FlutterError failedError(const std::string& method, const std::string& message);
// An error answer that is a code alone: no message, no details.
FlutterError codeOnly(const std::string& code);

// The errors of the calls whose arguments must be present and of the right type (frame
// cryptors, key providers, data packet cryptors, data channels): "Invalid <key>" under `code`.
flutter::ArgumentErrors strictArgumentErrors(std::string code);

// The text a format placeholder shows for a value that may be missing.
std::string textOrNull(const std::optional<std::string>& text);

}  // namespace webrtc_host
