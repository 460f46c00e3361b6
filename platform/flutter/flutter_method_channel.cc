/*
 * Connects method channels to a binary messenger. An incoming message becomes a FlutterMethodCall,
 * taken from the transport's predecoded values when they fit or else decoded with the channel's
 * codec. That call goes to the handler with a FlutterResult whose callback encodes the answer into
 * the reply. Outgoing calls are encoded and sent, and their replies are decoded back into a
 * FlutterMethodResponse. Undecodable calls get a malformed_message reply; answers or calls that
 * fail to encode are reported as faults and, where a callback waits, become encoding_error.
 */
#include "platform/flutter/flutter_method_channel.h"

#include "platform/flutter/flutter_faults.h"
#include "platform/flutter/predecoded_message.h"

namespace {

// The call is described only here, on the error path: a call that decodes builds no text.
void answerUndecodable(const FlutterMethodCodec& codec, std::string_view kind,
                       const std::string& channel, const std::string& why,
                       const FlutterBinaryReply& reply) {
  // For example: "Undecodable method call on channel 'camera': Message is truncated".
  std::string message = "Undecodable ";
  message.append(kind).append(" '").append(channel).append("': ").append(why);
  reply(codec.encodeErrorEnvelope(
      FlutterError{kFlutterMalformedMessageCode, std::move(message), nullptr}));
}

constexpr std::string_view kMethodCallKind = "method call on channel";

// Takes the call the transport decoded, when it holds one: a name and the arguments.
bool takePredecodedCall(std::optional<flutter::PredecodedMessage>& predecoded,
                        FlutterMethodCall& call) {
  // Decoding falls back to the bytes unless the transport produced exactly two values whose first
  // is a string. When the call is taken, both values are moved out of predecoded.
  if (!predecoded || predecoded->values.size() != 2) return false;
  auto* method = predecoded->values[0].getIf<std::string>();
  if (method == nullptr) return false;
  call.method = std::move(*method);
  call.arguments = std::move(predecoded->values[1]);
  return true;
}

}  // namespace

std::optional<FlutterMethodCall> decodeMethodCallOrAnswer(const FlutterMethodCodec& codec,
                                                          const FlutterBinaryMessage& message,
                                                          std::string_view kind,
                                                          const std::string& channel,
                                                          const FlutterBinaryReply& reply) {
  // Only FlutterCodecError is caught and answered; any other exception from the codec passes to
  // the caller.
  try {
    // An absent message decodes as an empty span; with the standard codec that is a truncated
    // message, answered as malformed.
    return codec.decodeMethodCall(message ? std::span<const uint8_t>(*message)
                                          : std::span<const uint8_t>());
  } catch (const FlutterCodecError& error) {
    answerUndecodable(codec, kind, channel, error.what(), reply);
    return std::nullopt;
  }
}

std::shared_ptr<FlutterMethodChannel> FlutterMethodChannel::methodChannelWithName(
    const std::string& name, std::shared_ptr<FlutterBinaryMessenger> messenger,
    std::shared_ptr<const FlutterMethodCodec> codec) {
  return std::make_shared<FlutterMethodChannel>(name, std::move(messenger), std::move(codec));
}

// A null codec falls back to the shared standard method codec, so codec_ is never null afterwards.
FlutterMethodChannel::FlutterMethodChannel(std::string name,
                                           std::shared_ptr<FlutterBinaryMessenger> messenger,
                                           std::shared_ptr<const FlutterMethodCodec> codec)
    : name_(std::move(name)),
      messenger_(std::move(messenger)),
      codec_(codec ? std::move(codec) : FlutterStandardMethodCodec::sharedInstance()) {}

void FlutterMethodChannel::setMethodCallHandler(FlutterMethodCallHandler handler) {
  // Without a messenger the channel does nothing: it neither installs nor removes a handler.
  if (!messenger_) return;
  if (!handler) {
    messenger_->setMessageHandlerOnChannel(name_, nullptr);
    connection_ = 0;
    return;
  }
  // The closure holds its own copies of the codec pointer and the name, so it does not depend on
  // the channel object staying alive.
  auto handle = [codec = codec_, name = name_, handler = std::move(handler)](
                    FlutterBinaryMessage message,
                    std::optional<flutter::PredecodedMessage> predecoded,
                    FlutterBinaryReply reply) {
    // When the transport already found the bytes undecodable, its reason is used and nothing is
    // decoded again.
    if (predecoded && predecoded->undecodable) {
      answerUndecodable(*codec, kMethodCallKind, name, *predecoded->undecodable, reply);
      return;
    }
    FlutterMethodCall call;
    if (!takePredecodedCall(predecoded, call)) {
      auto decoded = decodeMethodCallOrAnswer(*codec, message, kMethodCallKind, name, reply);
      if (!decoded) return;
      call = std::move(*decoded);
    }
    // The callback keeps its own copy of the method name because call is moved into the handler
    // below.
    FlutterResult result(
        [codec, reply, name, method = call.method](FlutterMethodResponse response) {
          // Not-implemented is sent as an absent reply rather than as an envelope, matching how
          // invokeMethod below reads an absent reply.
          if (std::holds_alternative<FlutterMethodNotImplementedType>(response)) {
            reply(std::nullopt);
            return;
          }
          try {
            if (auto* error = std::get_if<FlutterError>(&response)) {
              reply(codec->encodeErrorEnvelope(*error));
            } else {
              reply(codec->encodeSuccessEnvelope(std::get<flutter::Value>(response)));
            }
          } catch (const FlutterCodecError& error) {
            // An answer the codec cannot encode, such as text that is not UTF-8, is reported and
            // replaced by an encoding_error envelope, so the Dart side still gets a reply.
            flutter::reportFault("Answer to '" + method + "' on '" + name +
                                 "' could not be encoded: " + error.what());
            reply(codec->encodeErrorEnvelope(FlutterError{
                kFlutterEncodingErrorCode,
                std::string("The answer could not be encoded: ") + error.what(), nullptr}));
          }
        },
        "'" + call.method + "' on channel '" + name + "'");
    // If the handler drops result without calling it, FlutterResult's destructor answers
    // unanswered_call, since a description was given.
    handler(std::move(call), std::move(result));
  };
  // readsOnlyStandardTypes compares exact types, so a subclass of the standard codec, or one with
  // another reader-writer, passes false.
  const auto* standard = dynamic_cast<const FlutterStandardMethodCodec*>(codec_.get());
  connection_ = messenger_->setMessageHandlerOnChannel(
      name_, flutter::channelMessageHandler(std::move(handle),
                                            standard && standard->readsOnlyStandardTypes(),
                                            flutter::MessageShape::methodCall));
}

namespace {

// The call's bytes; nullopt, after the fault is reported, when its arguments cannot be encoded.
FlutterBinaryMessage encodeCall(const FlutterMethodCodec& codec, const std::string& channel,
                                FlutterMethodCall call, std::string& failure) {
  try {
    return codec.encodeMethodCall(call);
  } catch (const FlutterCodecError& error) {
    // failure carries the codec's reason back so the callback overload can put it in its error.
    failure = error.what();
    flutter::reportFault("Call of '" + call.method + "' on '" + channel +
                         "' could not be encoded: " + failure);
    return std::nullopt;
  }
}

}  // namespace

void FlutterMethodChannel::invokeMethod(const std::string& method, flutter::Value arguments) {
  if (!messenger_) return;
  std::string failure;
  auto message = encodeCall(*codec_, name_, {method, std::move(arguments)}, failure);
  // A call that failed to encode is dropped after its fault report; nothing is sent.
  if (message) messenger_->sendOnChannel(name_, std::move(message));
}

void FlutterMethodChannel::invokeMethod(const std::string& method, flutter::Value arguments,
                                        std::function<void(FlutterMethodResponse)> callback) {
  // Without a messenger nothing is sent and callback is not called.
  if (!messenger_) return;
  std::string failure;
  auto message = encodeCall(*codec_, name_, {method, std::move(arguments)}, failure);
  if (!message) {
    if (callback) {
      // The callback is answered at once, before anything is sent, with the reason the encode
      // failed.
      callback(FlutterError{kFlutterEncodingErrorCode,
                            "The call could not be encoded: " + failure, nullptr});
    }
    return;
  }
  messenger_->sendOnChannel(
      name_, std::move(message),
      [codec = codec_, callback = std::move(callback)](FlutterBinaryMessage reply) {
        if (!callback) return;
        // An absent or empty reply means no Dart handler answered, and it is passed on as
        // not-implemented.
        if (!reply || reply->empty()) {
          callback(FlutterMethodNotImplemented);
          return;
        }
        try {
          auto envelope = codec->decodeEnvelope(*reply);
          if (auto* error = std::get_if<FlutterError>(&envelope)) {
            callback(std::move(*error));
          } else {
            callback(std::move(std::get<flutter::Value>(envelope)));
          }
        } catch (const FlutterCodecError& error) {
          // A reply that does not decode still reaches the callback, as malformed_message with the
          // codec's reason.
          callback(FlutterError{kFlutterMalformedMessageCode,
                                std::string("Undecodable reply: ") + error.what(), nullptr});
        }
      });
}
