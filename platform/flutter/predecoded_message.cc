#include "platform/flutter/predecoded_message.h"

#include "platform/flutter/flutter_standard_codec.h"

namespace flutter {

std::optional<PredecodedMessage> predecodeStandardMessage(std::span<const uint8_t> bytes) {
  // A method call is the most a message holds.
  constexpr size_t kMostValues = 2;
  FlutterStandardReader reader(bytes);
  PredecodedMessage decoded;
  decoded.values.reserve(kMostValues);
  try {
    while (reader.hasMore()) {
      if (decoded.values.size() == kMostValues) return std::nullopt;
      decoded.values.push_back(reader.readValue());
    }
  } catch (const FlutterCodecError&) {
    return std::nullopt;
  }
  if (decoded.values.empty()) return std::nullopt;
  decoded.bytesHeld = reader.allocationCharged();
  return decoded;
}

FlutterBinaryMessageHandler channelMessageHandler(PredecodedMessageHandler::Handle handle,
                                                  bool takesValues) {
  if (takesValues) return PredecodedMessageHandler(std::move(handle));
  return [handle = std::move(handle)](FlutterBinaryMessage message, FlutterBinaryReply reply) {
    handle(std::move(message), std::nullopt, std::move(reply));
  };
}

}  // namespace flutter
