/*
 * Registers the now-playing method handlers for each engine and routes their calls to one bridge
 * shared by the whole process. The first registration creates the bridge together with the handler
 * channel that remote commands go out on, and only that engine answers calls on the handler
 * channel; every engine gets its own client channel. handleMethodCall looks each name up in a
 * fixed table. Each entry reads its one argument through withArgument and answers with an empty
 * map, while setMediaItem answers only once the bridge reports the item applied.
 */
#include "plugins/now_playing/now_playing_plugin.h"

#include <mutex>

namespace now_playing {
namespace {

using flutter::Value;
using flutter::ValueMap;

// The process's bridge, made by the first registration; never destroyed.
struct ProcessState {
  // Serialises registrations, so that two engines registering at once cannot both create a bridge.
  std::mutex registration;
  std::shared_ptr<NowPlayingBridge> bridge;
};

ProcessState& processState() {
  // Allocated and never freed, so the bridge outlives every engine.
  static auto* const state = new ProcessState();
  return *state;
}

Value emptyMap() { return Value(ValueMap{}); }

// Reads the call's one argument with `read`: answers the error of a bad one, or hands it to `use`.
template <typename T, typename Use>
void withArgument(const FlutterMethodCall& call, const FlutterResult& result,
                  T (NowPlayingArguments::*read)(), Use use) {
  // The read happens before the error check: a failed read leaves its error on arguments, and the
  // value it returned is discarded.
  NowPlayingArguments arguments(call.arguments);
  T value = (arguments.*read)();
  if (arguments.error()) {
    result(*arguments.error());
    return;
  }
  use(std::move(value));
}

}  // namespace

void NowPlayingPlugin::registerWithRegistrar(FlutterPluginRegistrar& registrar) {
  auto& process = processState();
  std::lock_guard lock(process.registration);
  std::shared_ptr<FlutterMethodChannel> handler_channel;
  // Only the first registration makes a handler channel, so a later engine's calls on that channel
  // find no delegate and are not implemented.
  if (!process.bridge) {
    handler_channel =
        FlutterMethodChannel::methodChannelWithName(kHandlerChannelName, registrar.messenger());
    process.bridge = std::make_shared<NowPlayingBridge>(handler_channel);
  }
  auto instance = std::make_shared<NowPlayingPlugin>(registrar, process.bridge);
  registrar.addMethodCallDelegate(instance, instance->channel());
  if (handler_channel) registrar.addMethodCallDelegate(instance, handler_channel);
}

NowPlayingPlugin::NowPlayingPlugin(FlutterPluginRegistrar& registrar,
                                   std::shared_ptr<NowPlayingBridge> bridge)
    : channel_(
          FlutterMethodChannel::methodChannelWithName(kClientChannelName, registrar.messenger())),
      bridge_(std::move(bridge)) {}

// Names mapped to acknowledge are answered with an empty map and never reach the bridge.
const std::map<std::string, NowPlayingPlugin::Method>& NowPlayingPlugin::methods() {
  static const std::map<std::string, Method> kMethods = {
      {"configure", &NowPlayingPlugin::configure},
      {"setState", &NowPlayingPlugin::setState},
      {"setQueue", &NowPlayingPlugin::acknowledge},
      {"setMediaItem", &NowPlayingPlugin::setMediaItem},
      {"setPlaybackInfo", &NowPlayingPlugin::acknowledge},
      {"notifyChildrenChanged", &NowPlayingPlugin::acknowledge},
      {"androidForceEnableMediaButtons", &NowPlayingPlugin::acknowledge},
      {"stopService", &NowPlayingPlugin::stopService},
  };
  return kMethods;
}

void NowPlayingPlugin::handleMethodCall(const FlutterMethodCall& call, FlutterResult result) {
  auto method = methods().find(call.method);
  // The bridge gives an unknown name no answer of its own; it is answered as a call left
  // unanswered is, without being taken for a fault, so that such calls neither wait forever nor
  // fill the log.
  if (method == methods().end()) {
    result(unansweredCallError());
    return;
  }
  (this->*method->second)(call, result);
}

void NowPlayingPlugin::configure(const FlutterMethodCall& call, const FlutterResult& result) {
  // Captures result by reference, which holds because withArgument calls use before it returns.
  withArgument(call, result, &NowPlayingArguments::intervals, [&](SkipIntervals intervals) {
    bridge_->configure(intervals);
    result(emptyMap());
  });
}

void NowPlayingPlugin::setState(const FlutterMethodCall& call, const FlutterResult& result) {
  withArgument(call, result, &NowPlayingArguments::playbackState, [&](PlaybackState state) {
    bridge_->setState(state);
    result(emptyMap());
  });
}

void NowPlayingPlugin::setMediaItem(const FlutterMethodCall& call, const FlutterResult& result) {
  withArgument(call, result, &NowPlayingArguments::mediaItem, [&](std::optional<MediaItem> item) {
    // result is copied into done because the answer may be sent from the main queue after this
    // call has returned.
    bridge_->setMediaItem(std::move(item), [result] { result(emptyMap()); });
  });
}

void NowPlayingPlugin::stopService(const FlutterMethodCall&, const FlutterResult& result) {
  bridge_->stopService();
  result(emptyMap());
}

void NowPlayingPlugin::acknowledge(const FlutterMethodCall&, const FlutterResult& result) {
  result(emptyMap());
}

}  // namespace now_playing
