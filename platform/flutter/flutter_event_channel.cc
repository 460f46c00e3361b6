#include "platform/flutter/flutter_event_channel.h"

#include <atomic>
#include <utility>

#include "platform/dispatch/dispatch.h"
#include "platform/flutter/flutter_faults.h"
#include "platform/flutter/flutter_method_channel.h"
#include "platform/flutter/session_bound_handler.h"

namespace {

// One listen's stream: its sink sends until the stream is cancelled (by the Dart side, by a new
// listen, or by the Dart side's leaving). Closed on the main thread only.
using StreamOpen = std::shared_ptr<std::atomic<bool>>;

// What one installed handler remembers between "listen" and "cancel".
struct StreamState {
  std::shared_ptr<FlutterStreamHandler> handler;
  StreamOpen open;  // set while the Dart side listens
};

// Cancels the stream the Dart side listens to, if any: its sink sends nothing from now on, even
// where the plug-in keeps it or an event it sent waits for the main thread.
std::optional<FlutterError> cancelStream(StreamState& state, const flutter::Value& arguments) {
  if (!state.open) return std::nullopt;
  std::exchange(state.open, nullptr)->store(false);
  return state.handler->onCancelWithArguments(arguments);
}

FlutterEventSink makeSink(const std::string& name, std::weak_ptr<FlutterBinaryMessenger> messenger,
                          std::shared_ptr<const FlutterMethodCodec> codec, StreamOpen open) {
  return [name, messenger, codec, open](FlutterEvent event) {
    if (!open->load()) return;
    FlutterBinaryMessage message;
    const auto& payload = event.get();
    // Encoded where it is sent, so that a large event is never encoded on the main thread.
    try {
      if (auto* error = std::get_if<FlutterError>(&payload)) {
        message = codec->encodeErrorEnvelope(*error);
      } else if (auto* value = std::get_if<flutter::Value>(&payload)) {
        message = codec->encodeSuccessEnvelope(*value);
      }
    } catch (const FlutterCodecError& error) {
      flutter::reportFault("Event on '" + name + "' could not be encoded: " + error.what());
      return;
    }
    // Whether the stream is still open is decided on the main thread, where it is cancelled.
    auto send = [name, messenger, open, message = std::move(message)]() mutable {
      auto target = messenger.lock();
      if (target && open->load()) target->sendOnChannel(name, std::move(message));
    };
    if (dispatch::isMainThread()) {
      send();
    } else {
      dispatch_async(dispatch_get_main_queue(), std::move(send));
    }
  };
}

// The answer to "listen" or "cancel": success, or the handler's error when it can be encoded.
FlutterBytes encodeOutcome(const FlutterMethodCodec& codec, const std::string& name,
                           const std::optional<FlutterError>& error) {
  if (!error) return codec.encodeSuccessEnvelope(nullptr);
  try {
    return codec.encodeErrorEnvelope(*error);
  } catch (const FlutterCodecError& failure) {
    flutter::reportFault("Error of the stream on '" + name +
                         "' could not be encoded: " + failure.what());
    return codec.encodeErrorEnvelope(FlutterError{
        kFlutterEncodingErrorCode, std::string("The error could not be encoded: ") + failure.what(),
        nullptr});
  }
}

}  // namespace

std::shared_ptr<FlutterEventChannel> FlutterEventChannel::eventChannelWithName(
    const std::string& name, std::shared_ptr<FlutterBinaryMessenger> messenger,
    std::shared_ptr<const FlutterMethodCodec> codec) {
  return std::make_shared<FlutterEventChannel>(name, std::move(messenger), std::move(codec));
}

FlutterEventChannel::FlutterEventChannel(std::string name,
                                         std::shared_ptr<FlutterBinaryMessenger> messenger,
                                         std::shared_ptr<const FlutterMethodCodec> codec)
    : name_(std::move(name)),
      messenger_(std::move(messenger)),
      codec_(codec ? std::move(codec) : FlutterStandardMethodCodec::sharedInstance()) {}

void FlutterEventChannel::setStreamHandler(std::shared_ptr<FlutterStreamHandler> handler) {
  if (!messenger_) return;
  if (!handler) {
    messenger_->setMessageHandlerOnChannel(name_, nullptr);
    return;
  }
  auto state = std::make_shared<StreamState>();
  state->handler = std::move(handler);
  std::weak_ptr<FlutterBinaryMessenger> weak_messenger = messenger_;
  auto handle = [state, name = name_, codec = codec_, weak_messenger](FlutterBinaryMessage message,
                                                                      FlutterBinaryReply reply) {
    auto decoded = decodeMethodCallOrAnswer(*codec, message, "call on event channel", name, reply);
    if (!decoded) return;
    FlutterMethodCall call = std::move(*decoded);
    if (call.method == "listen") {
      cancelStream(*state, nullptr);
      auto open = std::make_shared<std::atomic<bool>>(true);
      auto error = state->handler->onListenWithArguments(
          call.arguments, makeSink(name, weak_messenger, codec, open));
      if (error) {
        open->store(false);
      } else {
        state->open = std::move(open);
      }
      reply(encodeOutcome(*codec, name, error));
    } else if (call.method == "cancel") {
      if (!state->open) {
        reply(codec->encodeErrorEnvelope(
            FlutterError{"error", "No active stream to cancel", nullptr}));
        return;
      }
      reply(encodeOutcome(*codec, name, cancelStream(*state, call.arguments)));
    } else {
      reply(std::nullopt);
    }
  };
  // A stream the Dart side listened to ends with it.
  messenger_->setMessageHandlerOnChannel(
      name_,
      flutter::SessionBoundHandler(std::move(handle), [state] { cancelStream(*state, nullptr); }));
}
