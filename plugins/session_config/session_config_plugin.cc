/*
 * Keeps one session configuration for the whole process and shares it with every engine that
 * registers the plug-in. Registering creates an instance with its own channel, sends that
 * channel's calls to the instance and adds it to the shared store. Each call is looked up by its
 * exact method name in a fixed table and run through a member pointer. Setting stores the first
 * list element, then sends onConfigurationChanged to each instance the store returns, and only
 * then replies to the caller; getting reads the shared store.
 */
#include "plugins/session_config/session_config_plugin.h"

#include "platform/flutter/argument_errors.h"
#include "platform/flutter/argument_reader.h"
#include "plugins/session_config/session_config_store.h"

namespace session_config {
namespace {

using flutter::Value;
using flutter::ValueList;

// Failures carry kBadArgumentsCode, and the message is the text given to holds().
flutter::ArgumentErrors argumentErrors() {
  return flutter::ArgumentErrors({.code = kBadArgumentsCode, .wrong = &flutter::quotedKeyMustBe});
}

}  // namespace

void SessionConfigPlugin::registerWithRegistrar(FlutterPluginRegistrar& registrar) {
  auto& store = SessionConfigStore::shared();
  auto instance = std::make_shared<SessionConfigPlugin>(registrar);
  registrar.addMethodCallDelegate(instance, instance->channel());
  store.add(std::move(instance));
}

SessionConfigPlugin::SessionConfigPlugin(FlutterPluginRegistrar& registrar)
    : channel_(FlutterMethodChannel::methodChannelWithName(kChannelName, registrar.messenger())) {}

const std::map<std::string, SessionConfigPlugin::Method>& SessionConfigPlugin::methods() {
  // Built once on first use. Names match exactly, so "getconfiguration" is not found.
  static const std::map<std::string, Method> kMethods = {
      {"setConfiguration", &SessionConfigPlugin::setConfiguration},
      {"getConfiguration", &SessionConfigPlugin::getConfiguration},
  };
  return kMethods;
}

void SessionConfigPlugin::handleMethodCall(const FlutterMethodCall& call, FlutterResult result) {
  auto method = methods().find(call.method);
  if (method == methods().end()) {
    result(FlutterMethodNotImplemented);
    return;
  }
  (this->*method->second)(call, result);
}

void SessionConfigPlugin::setConfiguration(const FlutterMethodCall& call,
                                           const FlutterResult& result) {
  // A list whose first element is the configuration, whatever it holds.
  const flutter::ArgumentList arguments(call.arguments);
  flutter::ArgumentErrors errors = argumentErrors();
  // Needs a list with at least one element; later elements are ignored. A map, a string or a typed
  // list fails here.
  if (!arguments.holds(
          1, errors, "setConfiguration expects a list whose first element is the configuration")) {
    result(errors.error());
    return;
  }
  const Value& stored = arguments.at(0);
  // Notifications go out before the reply, so every listener, including the caller's own instance,
  // hears the change before the caller gets its result.
  for (const auto& instance : SessionConfigStore::shared().setConfiguration(stored)) {
    instance->channel()->invokeMethod("onConfigurationChanged", Value(ValueList{stored}));
  }
  result(nullptr);
}

void SessionConfigPlugin::getConfiguration(const FlutterMethodCall&, const FlutterResult& result) {
  result(SessionConfigStore::shared().configuration());
}

}  // namespace session_config
