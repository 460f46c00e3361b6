/*
 * Adapts value-level message handlers and sends to the byte-level binary messenger, using the
 * channel's codec. setMessageHandler wraps the handler in a closure that takes either values
 * already decoded off the main thread or the raw bytes. The closure decodes the bytes when needed,
 * answers undecodable messages itself with an error list, and encodes the handler's answer. The
 * two sendMessage overloads encode the outgoing value and decode any reply. A channel without a
 * messenger ignores every call.
 */
#include "platform/flutter/flutter_basic_message_channel.h"

#include "platform/flutter/flutter_faults.h"
#include "platform/flutter/flutter_method_channel.h"
#include "platform/flutter/predecoded_message.h"

using flutter::Value;
using flutter::ValueList;

std::shared_ptr<FlutterBasicMessageChannel> FlutterBasicMessageChannel::messageChannelWithName(
    const std::string& name, std::shared_ptr<FlutterBinaryMessenger> messenger,
    std::shared_ptr<const FlutterMessageCodec> codec) {
  return std::make_shared<FlutterBasicMessageChannel>(name, std::move(messenger), std::move(codec));
}

FlutterBasicMessageChannel::FlutterBasicMessageChannel(
    std::string name, std::shared_ptr<FlutterBinaryMessenger> messenger,
    std::shared_ptr<const FlutterMessageCodec> codec)
    : name_(std::move(name)),
      messenger_(std::move(messenger)),
      codec_(codec ? std::move(codec) : FlutterStandardMessageCodec::sharedInstance()) {}

void FlutterBasicMessageChannel::setMessageHandler(FlutterMessageHandler handler) {
  if (!messenger_) return;
  if (!handler) {
    messenger_->setMessageHandlerOnChannel(name_, nullptr);
    return;
  }
  // Captures copies of the codec, name and handler and nothing of the channel itself, so the
  // closure does not depend on the channel object.
  auto handle = [codec = codec_, name = name_, handler = std::move(handler)](
                    FlutterBinaryMessage message,
                    std::optional<flutter::PredecodedMessage> predecoded,
                    FlutterBinaryReply reply) {
    const auto answerUndecodable = [&](const std::string& why) {
      reply(codec->encode(ValueList{Value(kFlutterMalformedMessageCode),
                                    Value("Undecodable message on channel '" + name + "': " + why),
                                    Value()}));
    };
    // When decoding off the main thread has already failed, the message is answered with the
    // recorded reason and the bytes are not decoded again.
    if (predecoded && predecoded->undecodable) {
      answerUndecodable(*predecoded->undecodable);
      return;
    }
    Value decoded;
    // Only a single predecoded value is used. With any other count, for example two values, the
    // bytes are decoded here instead.
    if (predecoded && predecoded->values.size() == 1) {
      decoded = std::move(predecoded->values[0]);
    } else {
      try {
        // A missing message is decoded as an empty span; what that yields is up to the codec.
        decoded = codec->decode(message ? std::span<const uint8_t>(*message)
                                        : std::span<const uint8_t>());
      } catch (const FlutterCodecError& error) {
        answerUndecodable(error.what());
        return;
      }
    }
    handler(std::move(decoded), [codec, reply, name](const Value& answer) {
      try {
        reply(codec->encode(answer));
      } catch (const FlutterCodecError& error) {
        flutter::reportFault("Reply on '" + name + "' could not be encoded: " + error.what());
        // An answer that cannot be encoded is reported, and the Dart side still gets an encoded
        // error list, so its call does not go unanswered.
        reply(codec->encode(ValueList{
            Value(kFlutterEncodingErrorCode),
            Value(std::string("The answer could not be encoded: ") + error.what()), Value()}));
      }
    });
  };
  // dynamic_cast gives null for any codec other than the standard one, so the flag passed on is
  // false for custom codecs.
  const auto* standard = dynamic_cast<const FlutterStandardMessageCodec*>(codec_.get());
  messenger_->setMessageHandlerOnChannel(
      name_, flutter::channelMessageHandler(std::move(handle),
                                            standard && standard->readsOnlyStandardTypes(),
                                            flutter::MessageShape::value));
}

namespace {

// The message's bytes; nullopt, after the fault is reported, when it cannot be encoded.
FlutterBinaryMessage encodeMessage(const FlutterMessageCodec& codec, const std::string& channel,
                                   const Value& message) {
  try {
    return codec.encode(message);
  } catch (const FlutterCodecError& error) {
    flutter::reportFault("Message on '" + channel + "' could not be encoded: " + error.what());
    return std::nullopt;
  }
}

}  // namespace

void FlutterBasicMessageChannel::sendMessage(const Value& message) {
  if (!messenger_) return;
  auto bytes = encodeMessage(*codec_, name_, message);
  // A message that cannot be encoded is dropped after its fault has been reported.
  if (bytes) messenger_->sendOnChannel(name_, std::move(bytes));
}

void FlutterBasicMessageChannel::sendMessage(
    const Value& message, std::function<void(const std::optional<Value>& reply)> callback) {
  if (!messenger_) return;
  auto bytes = encodeMessage(*codec_, name_, message);
  if (!bytes) {
    // As for a Dart side that is not there: the caller's reply is "no reply".
    if (callback) callback(std::nullopt);
    return;
  }
  messenger_->sendOnChannel(
      name_, std::move(bytes),
      [codec = codec_, callback = std::move(callback)](FlutterBinaryMessage reply) {
        if (!callback) return;
        // A null reply means the Dart side did not answer; a reply that fails to decode reaches
        // the callback the same way, as nullopt.
        if (!reply) {
          callback(std::nullopt);
          return;
        }
        try {
          callback(codec->decode(*reply));
        } catch (const FlutterCodecError&) {
          callback(std::nullopt);
        }
      });
}
