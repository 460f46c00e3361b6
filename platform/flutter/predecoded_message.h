// A long message from the Dart side, decoded before it reaches the main thread, so that the main
// thread does no work per byte of a large value: it only moves the decoded values to the handler.
//
// Decoding is pure: the standard reader, bounded by the frame limit, the nesting budget and the
// allocation budget. Only a channel whose codec reads nothing but the standard types takes the
// values; any other gets the bytes as before, and bytes that do not decode this way are decoded
// by the channel itself, so that its error answers stay what they are.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/flutter/flutter_binary_messenger.h"

namespace flutter {

struct PredecodedMessage {
  // The message's values in order: a message holds one, a method call two (name, arguments).
  std::vector<Value> values;
  // About what the values hold in memory, as the decode was charged for them.
  size_t bytesHeld = 0;
};

// The values of `bytes` read with the standard reader; nullopt when they do not decode so (a
// plug-in's own type, more than two values, malformed or empty).
std::optional<PredecodedMessage> predecodeStandardMessage(std::span<const uint8_t> bytes);

// A message handler that takes a message's values when the transport decoded them, and its bytes
// otherwise. As a FlutterBinaryMessageHandler it gets the bytes only.
class PredecodedMessageHandler {
 public:
  using Handle =
      std::function<void(FlutterBinaryMessage message, std::optional<PredecodedMessage> predecoded,
                         FlutterBinaryReply reply)>;

  explicit PredecodedMessageHandler(Handle handle) : handle_(std::move(handle)) {}

  void operator()(FlutterBinaryMessage message, FlutterBinaryReply reply) const {
    handle_(std::move(message), std::nullopt, std::move(reply));
  }
  void operator()(FlutterBinaryMessage message, std::optional<PredecodedMessage> predecoded,
                  FlutterBinaryReply reply) const {
    handle_(std::move(message), std::move(predecoded), std::move(reply));
  }

 private:
  Handle handle_;
};

// The handler a channel installs for `handle`: one that takes the values the transport decoded
// when `takesValues` (its codec reads only the standard types), else one that gets the bytes.
FlutterBinaryMessageHandler channelMessageHandler(PredecodedMessageHandler::Handle handle,
                                                  bool takesValues);

}  // namespace flutter
