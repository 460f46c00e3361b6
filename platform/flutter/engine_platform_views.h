// The engine's platform-view registry. The Dart side creates and disposes of views on the
// method channel "flutter/platform_views": "create" with {"id", "viewType", "params"} (params:
// bytes encoded with the factory's argument codec, optional) and "dispose" with the view id.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/flutter/flutter_method_channel.h"
#include "platform/flutter/flutter_platform_view.h"

namespace flutter {

inline constexpr const char* kPlatformViewsChannel = "flutter/platform_views";

class EnginePlatformViews {
 public:
  void registerFactory(std::shared_ptr<FlutterPlatformViewFactory> factory,
                       const std::string& viewType);
  void handleMethodCall(const FlutterMethodCall& call, const FlutterResult& result);

  std::shared_ptr<NSView> viewForIdentifier(int64_t viewId) const;
  bool hasFactory(const std::string& viewType) const { return factories_.count(viewType) != 0; }
  // Disposes every view, as when the Dart side that created them leaves; the factories stay.
  // As with the Dart side's "dispose", the factory that made each view is told
  // (didDisposeViewWithIdentifier).
  void disposeAll();
  // Disposes every view and drops every factory, for engine shutdown.
  void removeAll();

 private:
  void create(const flutter::Value& arguments, const FlutterResult& result);
  void dispose(const flutter::Value& arguments, const FlutterResult& result);

  struct View {
    std::shared_ptr<NSView> view;
    std::shared_ptr<FlutterPlatformViewFactory> factory;
  };

  std::map<std::string, std::shared_ptr<FlutterPlatformViewFactory>> factories_;
  std::map<int64_t, View> views_;
};

}  // namespace flutter
