/*
 * Keeps the display awake for the Dart side by holding a power-management assertion against
 * display sleep: "toggle" takes or releases it, and "enabled" answers whether one is held. The
 * flag wakelock_enabled_ is set only when creation succeeded, and it alone decides whether there
 * is an assertion to release.
 */
#include "plugins/display_wake_macos/display_wake_macos_plugin.h"

#include <string>
#include <string_view>

#include "platform/flutter/argument_errors.h"
#include "platform/flutter/argument_reader.h"

namespace display_wake_macos {
namespace {

constexpr const char* kAssertionName = "Disabling display sleep";

// A non-map argument answers the map message; a map without a Boolean under the key answers the
// key's message. Both use the code INVALID_ARGUMENTS.
flutter::ArgumentErrors toggleErrors() {
  return flutter::ArgumentErrors({
      .code = "INVALID_ARGUMENTS",
      .wrong =
          [](std::string_view key, std::string_view) {
            return "toggle expects a boolean under \"" + std::string(key) + "\"";
          },
      .notAMap = "toggle expects a map of arguments",
  });
}

}  // namespace

void DisplayWakeMacosPlugin::registerWithRegistrar(FlutterPluginRegistrar& registrar) {
  auto channel = FlutterMethodChannel::methodChannelWithName(kChannelName, registrar.messenger());
  registrar.addMethodCallDelegate(std::make_shared<DisplayWakeMacosPlugin>(), channel);
}

const std::map<std::string, DisplayWakeMacosPlugin::Method>& DisplayWakeMacosPlugin::methods() {
  static const auto* const table = new std::map<std::string, Method>{
      {"toggle", &DisplayWakeMacosPlugin::toggle},
      {"enabled", &DisplayWakeMacosPlugin::enabled},
  };
  return *table;
}

void DisplayWakeMacosPlugin::handleMethodCall(const FlutterMethodCall& call, FlutterResult result) {
  auto found = methods().find(call.method);
  if (found == methods().end()) {
    result(FlutterMethodNotImplemented);
    return;
  }
  (this->*found->second)(call, result);
}

void DisplayWakeMacosPlugin::toggle(const FlutterMethodCall& call, const FlutterResult& result) {
  flutter::ArgumentErrors errors = toggleErrors();
  auto enable = flutter::ArgumentReader(call.arguments).boolean(kEnableKey, errors);
  if (!errors.ok()) {
    result(errors.error());
    return;
  }
  if (*enable) {
    this->enable();
  } else {
    disable();
  }
  // The outcome is learned from "enabled", not from this answer.
  result(flutter::Value(true));
}

void DisplayWakeMacosPlugin::enabled(const FlutterMethodCall& /*call*/,
                                     const FlutterResult& result) {
  result(flutter::Value(wakelock_enabled_));
}

void DisplayWakeMacosPlugin::enable() {
  // A second enable takes no second assertion, so one release ends it.
  if (wakelock_enabled_) return;
  IOReturn status = IOPMAssertionCreateWithName(
      kIOPMAssertionTypeNoDisplaySleep, kIOPMAssertionLevelOn, kAssertionName, &assertion_id_);
  // On a refusal the flag stays false, so "enabled" answers false and disable has nothing to
  // release.
  wakelock_enabled_ = status == kIOReturnSuccess;
}

void DisplayWakeMacosPlugin::disable() {
  // Only the assertion this plugin took is released; repeated disables, and other holders'
  // assertions, are left alone.
  if (!wakelock_enabled_) return;
  IOPMAssertionRelease(assertion_id_);
  wakelock_enabled_ = false;
}

}  // namespace display_wake_macos
