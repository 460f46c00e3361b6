/*
 * Decodes a message's bytes with the standard reader before they reach the handler. It also builds
 * a channel's handler, which either takes the decoded values or gets only the bytes, with nullopt
 * for the values.
 */
#include "platform/flutter/predecoded_message.h"

#include "platform/flutter/flutter_standard_codec.h"

namespace flutter {

PredecodedMessage predecodeStandardMessage(std::span<const uint8_t> bytes, MessageShape shape) {
  PredecodedMessage decoded;
  FlutterStandardReader reader(bytes);
  try {
    if (shape == MessageShape::value) {
      decoded.values.push_back(readWholeMessage(reader));
    } else {
      auto call = readWholeMethodCall(reader);
      decoded.values.reserve(2);
      decoded.values.emplace_back(std::move(call.method));
      decoded.values.push_back(std::move(call.arguments));
    }
  } catch (const FlutterCodecError& error) {
    // Drops any value already read from a partial method call, so the result holds either every
    // value or only the error.
    decoded.values.clear();
    decoded.undecodable = error.what();
    return decoded;
  }
  // Reached only on success, so an undecodable result keeps bytesHeld at 0.
  decoded.bytesHeld = reader.allocationCharged();
  return decoded;
}

FlutterBinaryMessageHandler channelMessageHandler(PredecodedMessageHandler::Handle handle,
                                                  bool takesValues, MessageShape shape) {
  if (takesValues) return PredecodedMessageHandler(std::move(handle), shape);
  return [handle = std::move(handle)](FlutterBinaryMessage message, FlutterBinaryReply reply) {
    handle(std::move(message), std::nullopt, std::move(reply));
  };
}

}  // namespace flutter
