/*
 * Implements the plug-in's registrar. It builds the base registrar with the plug-in's API delegate
 * and keeps the asset manager. It makes the three kinds of error that API code throws, and logs
 * failed calls to the Dart side. Tasks meant for the Dart side are always posted to the main
 * queue.
 */
#include "plugins/wkwebview_host/web_kit_library/proxy_api_registrar.h"

#include "platform/dispatch/dispatch.h"
#include "platform/flutter/flutter_message_envelope.h"
#include "platform/foundation/ns_log.h"
#include "plugins/wkwebview_host/web_kit_library/proxy_api_delegate.h"

namespace wkwebview_host {

ProxyAPIRegistrar::ProxyAPIRegistrar(std::shared_ptr<FlutterBinaryMessenger> binaryMessenger,
                                     std::shared_ptr<FlutterAssetManager> assetManager)
    : WebKitLibraryPigeonProxyApiRegistrar(std::move(binaryMessenger),
                                           std::make_unique<ProxyAPIDelegate>()),
      asset_manager_(std::move(assetManager)) {}

PigeonError ProxyAPIRegistrar::createConstructorNullError(std::string_view type,
                                                          const flutter::ValueMap& parameters) {
  // The parameters appear as the debug string of the whole map.
  return PigeonError("ConstructorReturnedNullError",
                     "Failed to instantiate `" + std::string(type) +
                         "` with parameters: " + flutter::Value(parameters).debugString(),
                     flutter::Value());
}

PigeonError ProxyAPIRegistrar::createUnsupportedVersionError(std::string_view method,
                                                             std::string_view versionRequirements) {
  return PigeonError(
      "HWVUnsupportedVersionError",
      "`" + std::string(method) + "` requires " + std::string(versionRequirements) + ".",
      flutter::Value());
}

void ProxyAPIRegistrar::logDartCallFailure(const std::string& methodName,
                                           const PigeonError& error) {
  // An absent message prints as nil, and a present one as Optional("text").
  std::string message =
      error.message() ? "Optional(\"" + *error.message() + "\")" : std::string("nil");
  NSLog("wkwebview_host.PigeonError: Error returned from calling %s: %s", methodName.c_str(),
        message.c_str());
  // The stack printed is that of the thread calling the reporter, not the one that started the
  // call.
  NSLog("%s", flutter::currentStackTrace().c_str());
}

void ProxyAPIRegistrar::dispatchOnMainThread(
    std::function<void(const PigeonFailureReporter&)> task) {
  // Only a weak reference is captured, so a queued task never keeps the registrar alive.
  std::weak_ptr<WebKitLibraryPigeonProxyApiRegistrar> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, task = std::move(task)] {
    if (weak.expired()) return;
    // The reporter is a plain static function and needs no registrar.
    task(&ProxyAPIRegistrar::logDartCallFailure);
  });
}

}  // namespace wkwebview_host
