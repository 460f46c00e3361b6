/*
 * Builds the plug-in's error answers and argument-error settings from method names, codes and
 * argument keys.
 */
#include "plugins/webrtc_host/webrtc_errors.h"

#include <utility>

namespace webrtc_host {
namespace {

// The requirement is ignored; key "trackId" yields "Invalid trackId".
std::string invalid(std::string_view key, std::string_view /*requirement*/) {
  return "Invalid " + std::string(key);
}

}  // namespace

// Method "createOffer" gives code "createOfferFailed".
FlutterError failedError(const std::string& method, const std::string& message) {
  return FlutterError{method + "Failed", message, nullptr};
}

FlutterError codeOnly(const std::string& code) { return FlutterError{code, std::nullopt, nullptr}; }

flutter::ArgumentErrors strictArgumentErrors(std::string code) {
  return flutter::ArgumentErrors({.code = std::move(code), .wrong = &invalid});
}

// Missing text shows as "(null)".
std::string textOrNull(const std::optional<std::string>& text) { return text.value_or("(null)"); }

}  // namespace webrtc_host
