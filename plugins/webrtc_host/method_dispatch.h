// The method table: one entry per method name, each a function that hands the call to the
// plug-in's own member function or to one of the method sets the plug-in holds.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "platform/flutter/flutter.h"

namespace webrtc_host {

template <typename Plugin>
using MethodFunction = void (*)(Plugin&, const FlutterMethodCall&, FlutterResult);

template <typename Plugin>
using MethodTable = std::map<std::string, MethodFunction<Plugin>, std::less<>>;

// A table entry's function for the plug-in's own member function `kMethod`.
template <auto kMethod, typename Plugin>
void callPluginMethod(Plugin& plugin, const FlutterMethodCall& call, FlutterResult result) {
  (plugin.*kMethod)(call, std::move(result));
}

// A table entry's function for `kMethod` of the method set the plug-in holds at `kSet`, by value
// or by shared pointer.
template <auto kSet, auto kMethod, typename Plugin>
void callSetMethod(Plugin& plugin, const FlutterMethodCall& call, FlutterResult result) {
  auto& set = plugin.*kSet;
  if constexpr (requires { *set; }) {
    ((*set).*kMethod)(call, std::move(result));
  } else {
    (set.*kMethod)(call, std::move(result));
  }
}

}  // namespace webrtc_host
