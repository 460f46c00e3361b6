/*
 * Keeps the engine's platform-view factories by view type and its live views by id, and serves the
 * Dart side's "create" and "dispose" calls against them. handleMethodCall sends each call to
 * create or dispose, and every path through them answers `result` once. create checks the
 * arguments, finds the factory, decodes the optional params with that factory's codec, and stores
 * the new view together with the factory that made it. dispose, disposeAll and removeAll use that
 * stored factory to tell it when the view goes.
 */
#include "platform/flutter/engine_platform_views.h"

#include <utility>

#include "platform/foundation/ns_log.h"

namespace flutter {

void EnginePlatformViews::registerFactory(std::shared_ptr<FlutterPlatformViewFactory> factory,
                                          const std::string& viewType) {
  if (!factory) return;
  // A second registration for the same type is dropped after a log line, and the first factory
  // stays.
  if (factories_.count(viewType) != 0) {
    NSLog("A platform-view factory is already registered for '%s'", viewType.c_str());
    return;
  }
  factories_[viewType] = std::move(factory);
}

void EnginePlatformViews::handleMethodCall(const FlutterMethodCall& call,
                                           const FlutterResult& result) {
  if (call.method == "create") {
    create(call.arguments, result);
  } else if (call.method == "dispose") {
    dispose(call.arguments, result);
  } else {
    result(FlutterMethodNotImplemented);
  }
}

void EnginePlatformViews::create(const Value& arguments, const FlutterResult& result) {
  const Value* id = arguments.find("id");
  const Value* type = arguments.find("viewType");
  // Both keys must be present with the right types: {"id": 3} alone fails with bad_arguments
  // before any factory is looked up.
  if (id == nullptr || !id->isInteger() || type == nullptr || !type->is<std::string>()) {
    result(FlutterError{"bad_arguments", "create needs an integer id and a viewType", nullptr});
    return;
  }
  int64_t view_id = *id->asInteger();
  auto factory = factories_.find(type->get<std::string>());
  if (factory == factories_.end()) {
    result(FlutterError{"unregistered_view_type",
                        "No factory is registered for '" + type->get<std::string>() + "'",
                        nullptr});
    return;
  }
  // Checked after the factory lookup, so an unknown view type is reported ahead of a duplicate id.
  if (views_.count(view_id) != 0) {
    result(FlutterError{"recreating_view", "A view with this id already exists", nullptr});
    return;
  }
  // Stays a default Value when params is absent or the factory has no codec; params sent to a
  // factory without a codec are ignored.
  Value creation_arguments;
  const Value* params = arguments.find("params");
  auto codec = factory->second->createArgsCodec();
  if (params != nullptr && codec) {
    const auto* bytes = params->getIf<std::vector<uint8_t>>();
    if (bytes == nullptr) {
      result(FlutterError{"bad_arguments", "params must be bytes", nullptr});
      return;
    }
    try {
      creation_arguments = codec->decode(*bytes);
    } catch (const FlutterCodecError& error) {
      result(FlutterError{"bad_arguments", std::string("Undecodable params: ") + error.what(),
                          nullptr});
      return;
    }
  }
  auto view = factory->second->createWithViewIdentifier(view_id, creation_arguments);
  if (!view) {
    result(FlutterError{"creation_failed", "The factory created no view", nullptr});
    return;
  }
  // The factory is stored beside the view, so disposal reaches the factory that made it without
  // looking up the type again.
  views_[view_id] = View{std::move(view), factory->second};
  result(nullptr);
}

void EnginePlatformViews::dispose(const Value& arguments, const FlutterResult& result) {
  // Unlike create's map, dispose's arguments are the bare integer id.
  auto id = arguments.asInteger();
  if (!id) {
    result(FlutterError{"bad_arguments", "dispose needs the integer view id", nullptr});
    return;
  }
  auto found = views_.find(*id);
  if (found == views_.end()) {
    result(FlutterError{"unknown_view", "No view has this id", nullptr});
    return;
  }
  // Out of the registry first: the factory's answer may reach back into it.
  View disposed = std::move(found->second);
  views_.erase(found);
  disposed.factory->didDisposeViewWithIdentifier(*id);
  // The reply goes out only after the factory has been told.
  result(nullptr);
}

std::shared_ptr<NSView> EnginePlatformViews::viewForIdentifier(int64_t viewId) const {
  auto found = views_.find(viewId);
  return found == views_.end() ? nullptr : found->second.view;
}

void EnginePlatformViews::disposeAll() {
  // Told and released after the registry is empty: either may reach back into it.
  auto disposed = std::exchange(views_, {});
  // Factories are told in ascending id order, because views_ is an ordered map.
  for (const auto& [id, view] : disposed) view.factory->didDisposeViewWithIdentifier(id);
}

void EnginePlatformViews::removeAll() {
  // Views go first, so each factory hears of its views before the registry drops its own reference
  // to it.
  disposeAll();
  factories_.clear();
}

}  // namespace flutter
