// A long message from the Dart side, decoded before it reaches the main thread, so that the main
// thread does no work per byte of a large value: it only moves the decoded values to the handler,
// or answers the error the channel's codec found.
//
// Decoding is pure: the standard reader, bounded by the frame limit, the nesting budget and the
// allocation budget, reading the message as the channel's own codec would. Only a channel whose
// codec reads nothing but the standard types takes it; any other gets the bytes as before.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/flutter/flutter_binary_messenger.h"

namespace flutter {

// What a channel's codec reads a message as.
enum class MessageShape { value, methodCall };

struct PredecodedMessage {
  // The message's values in order: a value, or a method call's name and arguments.
  std::vector<Value> values;
  // About what the values hold in memory, as the decode was charged for them.
  size_t bytesHeld = 0;
  // Set, with no values, when the bytes do not decode: the codec's words for why.
  std::optional<std::string> undecodable;
};

// `bytes` read with the standard reader as a message of `shape`.
PredecodedMessage predecodeStandardMessage(std::span<const uint8_t> bytes, MessageShape shape);

// A message handler that takes a message's values when the transport decoded them, and its bytes
// otherwise. As a FlutterBinaryMessageHandler it gets the bytes only.
class PredecodedMessageHandler {
 public:
  using Handle =
      std::function<void(FlutterBinaryMessage message, std::optional<PredecodedMessage> predecoded,
                         FlutterBinaryReply reply)>;

  PredecodedMessageHandler(Handle handle, MessageShape shape)
      : handle_(std::move(handle)), shape_(shape) {}

  MessageShape shape() const { return shape_; }

  void operator()(FlutterBinaryMessage message, FlutterBinaryReply reply) const {
    handle_(std::move(message), std::nullopt, std::move(reply));
  }
  void operator()(FlutterBinaryMessage message, std::optional<PredecodedMessage> predecoded,
                  FlutterBinaryReply reply) const {
    handle_(std::move(message), std::move(predecoded), std::move(reply));
  }

 private:
  Handle handle_;
  MessageShape shape_;
};

// The handler a channel installs for `handle`: one that takes the messages the transport decoded
// as `shape` when `takesValues` (its codec reads only the standard types), else one that gets the
// bytes.
FlutterBinaryMessageHandler channelMessageHandler(PredecodedMessageHandler::Handle handle,
                                                  bool takesValues, MessageShape shape);

}  // namespace flutter
