/*
 * Reports the machine's connection kinds to the Dart side: a method call answers them once, and a
 * stream sends them at listen and after provider reports. Each report is posted to the main queue,
 * where the sink and the last list sent are used, and a listen number raised at every listen and
 * cancel drops reports made during an earlier listen.
 */
#include "plugins/connectivity_macos/connectivity_macos_plugin.h"

#include "platform/dispatch/dispatch.h"
#include "plugins/connectivity_macos/path_monitor_connectivity_provider.h"

namespace connectivity_macos {
namespace {

flutter::Value namesOf(const std::vector<ConnectivityType>& types) {
  flutter::ValueList names;
  for (const auto& name : connectivityTypeNames(types)) names.emplace_back(name);
  return flutter::Value(std::move(names));
}

}  // namespace

void ConnectivityMacosPlugin::registerWithRegistrar(FlutterPluginRegistrar& registrar) {
  auto messenger = registrar.messenger();
  auto methodChannel = FlutterMethodChannel::methodChannelWithName(kMethodChannelName, messenger);
  auto eventChannel = FlutterEventChannel::eventChannelWithName(kEventChannelName, messenger);
  auto provider = PathMonitorConnectivityProvider::create();
  auto plugin = std::make_shared<ConnectivityMacosPlugin>(provider);
  std::weak_ptr<ConnectivityMacosPlugin> weakPlugin = plugin;
  // The handler holds the plugin only weakly, since the plugin owns the provider; a report that
  // arrives after the plugin is gone does nothing.
  provider->setConnectivityUpdateHandler([weakPlugin](std::vector<ConnectivityType> types) {
    if (auto strong = weakPlugin.lock()) strong->sendConnectivityEvent(std::move(types));
  });
  eventChannel->setStreamHandler(plugin);
  registrar.addMethodCallDelegate(plugin, methodChannel);
}

ConnectivityMacosPlugin::ConnectivityMacosPlugin(std::shared_ptr<ConnectivityProvider> provider)
    : connectivity_provider_(std::move(provider)) {}

const std::map<std::string, ConnectivityMacosPlugin::Method>& ConnectivityMacosPlugin::methods() {
  static const auto* const table = new std::map<std::string, Method>{
      {"check", &ConnectivityMacosPlugin::check},
  };
  return *table;
}

void ConnectivityMacosPlugin::handleMethodCall(const FlutterMethodCall& call,
                                               FlutterResult result) {
  // Lookup is by exact name, so "Check" is not implemented.
  auto found = methods().find(call.method);
  if (found == methods().end()) {
    result(FlutterMethodNotImplemented);
    return;
  }
  (this->*found->second)(result);
}

void ConnectivityMacosPlugin::check(const FlutterResult& result) {
  result(namesOf(connectivity_provider_->currentConnectivityTypes()));
}

std::optional<FlutterError> ConnectivityMacosPlugin::onListenWithArguments(
    const flutter::Value& /*arguments*/, FlutterEventSink events) {
  event_sink_ = std::move(events);
  // Raised before the first send so that reports still posted from an earlier listen fail the
  // number check; last_sent_ is cleared so this listen's first list is sent even if it equals the
  // last one sent.
  ++listen_number_;
  last_sent_.reset();
  connectivity_provider_->start();
  sendConnectivityEvent(connectivity_provider_->currentConnectivityTypes());
  return std::nullopt;
}

std::optional<FlutterError> ConnectivityMacosPlugin::onCancelWithArguments(
    const flutter::Value& /*arguments*/) {
  connectivity_provider_->stop();
  event_sink_ = nullptr;
  // Raising the number again drops reports already posted, even if a new listen starts before they
  // run.
  ++listen_number_;
  return std::nullopt;
}

void ConnectivityMacosPlugin::sendConnectivityEvent(std::vector<ConnectivityType> types) {
  // The number is read now, on the calling thread, and compared on the main queue: a report posted
  // during listen 3 and run after a cancel raised it to 4 returns unsent. A plugin not owned by a
  // shared_ptr has an empty weak pointer and sends nothing.
  std::weak_ptr<ConnectivityMacosPlugin> weakSelf = weak_from_this();
  dispatch_async(dispatch_get_main_queue(),
                 [weakSelf, listen = listen_number_.load(), types = std::move(types)] {
                   auto self = weakSelf.lock();
                   if (!self || !self->event_sink_ || self->listen_number_ != listen) return;
                   // Equal lists are dropped, so a provider report of the state the listen just
                   // sent adds nothing.
                   if (self->last_sent_ == types) return;
                   self->last_sent_ = types;
                   self->event_sink_(namesOf(types));
                 });
}

}  // namespace connectivity_macos
