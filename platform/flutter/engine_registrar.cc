/*
 * Gives one plug-in access to its engine through a weak reference: each accessor and forwarding
 * call locks the engine first, and answers null or does nothing once the engine is gone. It also
 * records, weakly and without duplicates, the plug-ins installed as method-call delegates.
 * detachPlugins and endDartSideSession use that list to tell each delegate still alive that the
 * engine is shutting down or that the Dart side has left. The static assetKey helpers build asset
 * keys under the flutter_assets folder.
 */
#include "platform/flutter/engine_registrar.h"

#include "platform/flutter/flutter_engine.h"
#include "platform/flutter/flutter_view_controller.h"

namespace flutter {

std::shared_ptr<FlutterBinaryMessenger> EngineRegistrar::messenger() {
  auto engine = engine_.lock();
  return engine ? engine->binaryMessenger() : nullptr;
}

std::shared_ptr<FlutterTextureRegistry> EngineRegistrar::textures() {
  auto engine = engine_.lock();
  return engine ? engine->textureRegistry() : nullptr;
}

std::shared_ptr<NSView> EngineRegistrar::view() {
  auto controller = viewController();
  // The view comes through the engine's view controller, so it is null when either the engine or
  // the controller is gone.
  return controller ? controller->view() : nullptr;
}

std::shared_ptr<FlutterViewController> EngineRegistrar::viewController() {
  auto engine = engine_.lock();
  return engine ? engine->viewController() : nullptr;
}

void EngineRegistrar::addMethodCallDelegate(std::shared_ptr<FlutterPlugin> delegate,
                                            const std::shared_ptr<FlutterMethodChannel>& channel) {
  if (!delegate || !channel) return;
  {
    std::lock_guard lock(mutex_);
    bool known = false;
    // Matches by comparing locked pointers: a plug-in installed on two channels is recorded once
    // but still gets both handlers.
    for (const auto& existing : delegates_) known = known || existing.lock() == delegate;
    if (!known) delegates_.push_back(delegate);
  }
  // The handler holds a strong reference, so the channel keeps the delegate alive; that is why
  // delegates_ can stay weak.
  channel->setMethodCallHandler([delegate](FlutterMethodCall call, FlutterResult result) {
    delegate->handleOwnedMethodCall(std::move(call), std::move(result));
  });
}

void EngineRegistrar::detachPlugins() {
  std::vector<std::weak_ptr<FlutterPlugin>> delegates;
  {
    std::lock_guard lock(mutex_);
    // The swap empties the list: a second detachPlugins tells nobody, and delegates added
    // afterwards start a fresh list.
    delegates.swap(delegates_);
  }
  for (const auto& weak : delegates) {
    if (auto delegate = weak.lock()) delegate->detachFromEngineForRegistrar(*this);
  }
}

void EngineRegistrar::endDartSideSession() {
  std::vector<std::weak_ptr<FlutterPlugin>> delegates;
  {
    std::lock_guard lock(mutex_);
    // Copied rather than swapped, because the same delegates must hear of later sessions too.
    delegates = delegates_;
  }
  // Outside the lock: a plug-in letting go may reach back into its registrar.
  for (const auto& weak : delegates) {
    if (auto delegate = weak.lock()) delegate->dartSideSessionDidEnd();
  }
}

void EngineRegistrar::addApplicationDelegate(std::shared_ptr<FlutterAppLifecycleDelegate> delegate) {
  if (auto engine = engine_.lock()) engine->addApplicationDelegate(std::move(delegate));
}

void EngineRegistrar::registerViewFactory(std::shared_ptr<FlutterPlatformViewFactory> factory,
                                          const std::string& factoryId) {
  if (auto engine = engine_.lock()) engine->platformViews().registerFactory(std::move(factory), factoryId);
}

void EngineRegistrar::publish(std::shared_ptr<void> value) {
  if (auto engine = engine_.lock()) engine->publish(plugin_key_, std::move(value));
}

std::string EngineRegistrar::lookupKeyForAsset(const std::string& asset) {
  return assetKey(asset);
}

std::string EngineRegistrar::lookupKeyForAsset(const std::string& asset,
                                               const std::string& package) {
  return assetKey(asset, package);
}

std::string EngineRegistrar::assetKey(const std::string& asset) {
  return std::string(kAssetsFolder) + "/" + asset;
}

std::string EngineRegistrar::assetKey(const std::string& asset, const std::string& package) {
  // For example, asset "icon.png" in package "ui" becomes "flutter_assets/packages/ui/icon.png".
  return assetKey("packages/" + package + "/" + asset);
}

}  // namespace flutter
