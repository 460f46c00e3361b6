/*
 * Encodes and decodes the three plug-in-level records and wires the five
 * AVFoundationVideoPlayerApi operations to their channels. Each incoming message goes through
 * setUpOperations to `answer`, which runs the operation's handler. The handler checks the
 * arguments with the message_arguments readers, calls the API, and turns the API's result or error
 * into the reply list sent back. Argument errors are answered as replies, while a record list of
 * the wrong shape throws FlutterCodecError from fromList during decoding.
 */
#include "plugins/movie_player_avfoundation/messages.g.h"

#include <functional>
#include <utility>
#include <vector>

#include "platform/flutter/flutter_message_envelope.h"
#include "plugins/movie_player_avfoundation/message_arguments.h"

namespace movie_player_avfoundation {
namespace {

using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;


// Throwing here lets the codec reader report the whole message as malformed. Marking it noreturn
// lets callers treat a failed check as the end of the path.
[[noreturn]] void malformed(const char* record) {
  throw FlutterCodecError(std::string(record) + ": the list does not hold its fields");
}

// Checks the bounds and the type before use, so a short list or a non-integer field throws rather
// than reading past the end or yielding a default.
int64_t integerField(const ValueList& list, size_t index, const char* record) {
  if (index >= list.size()) malformed(record);
  auto integer = list[index].asInteger();
  if (!integer) malformed(record);
  return *integer;
}

}  // namespace

// PlatformVideoViewCreationParams.

ValueList PlatformVideoViewCreationParams::toList() const { return ValueList{Value(playerId)}; }

// Only element 0 is read; extra elements are ignored.
PlatformVideoViewCreationParams PlatformVideoViewCreationParams::fromList(const ValueList& list) {
  return PlatformVideoViewCreationParams(integerField(list, 0, kTypeName));
}

std::string PlatformVideoViewCreationParams::description() const {
  return "PlatformVideoViewCreationParams(playerId: " + std::to_string(playerId) + ")";
}

// CreationOptions.

ValueList CreationOptions::toList() const {
  ValueMap headers;
  // Iterating the std::map writes the headers in ascending name order.
  for (const auto& [name, value] : httpHeaders) headers.append(Value(name), Value(value));
  return ValueList{Value(uri), Value(std::move(headers))};
}

CreationOptions CreationOptions::fromList(const ValueList& list) {
  // At least the uri and the header map are required; elements beyond the second are ignored.
  if (list.size() < 2) malformed(kTypeName);
  const auto* uri = list[0].asString();
  const auto* headers = list[1].asMap();
  if (uri == nullptr || headers == nullptr) malformed(kTypeName);
  CreationOptions options(*uri, {});
  // Every header name and value must be a string. If the same name is iterated twice, the later
  // value overwrites the earlier.
  for (const auto& [name, value] : *headers) {
    if (!name.asString() || !value.asString()) malformed(kTypeName);
    options.httpHeaders[*name.asString()] = *value.asString();
  }
  return options;
}

std::string CreationOptions::description() const {
  // Reuses toList's header map, so the headers are printed in the same form they are encoded.
  return "CreationOptions(uri: " + uri + ", httpHeaders: " + toList()[1].debugString() + ")";
}

// TexturePlayerIds.

ValueList TexturePlayerIds::toList() const { return ValueList{Value(playerId), Value(textureId)}; }

// Both ids are required integers; a missing or non-integer one throws.
TexturePlayerIds TexturePlayerIds::fromList(const ValueList& list) {
  return TexturePlayerIds(integerField(list, 0, kTypeName), integerField(list, 1, kTypeName));
}

std::string TexturePlayerIds::description() const {
  return "TexturePlayerIds(playerId: " + std::to_string(playerId) +
         ", textureId: " + std::to_string(textureId) + ")";
}

// The codec.

const std::shared_ptr<const FlutterStandardMessageCodec>& VideoPlayerPluginMessagesPigeonCodec() {
  // Every caller gets the same codec, built from this layer's reader and writer.
  return flutter::sharedPigeonCodec<VideoPlayerPluginMessagesPigeonCodecReader,
                                    VideoPlayerPluginMessagesPigeonCodecWriter>();
}

// Set-up.

namespace {

using Api = AVFoundationVideoPlayerApi;
// Answers the reply list for a decoded message.
using Handler = std::function<ValueList(Api& api, const Value& message)>;

// `name` becomes the last segment of the channel name, before the optional suffix.
struct Operation {
  const char* name;
  Handler handler;
};

template <typename T>
ValueList replyOf(PigeonResult<T> result, const std::function<Value(T&)>& toValue) {
  if (auto* error = std::get_if<PigeonError>(&result)) return flutter::wrapError(*error);
  return flutter::wrapResult(toValue(std::get<T>(result)));
}

// Both create operations share one argument check. `texture` picks the API call: texture ids are
// answered as a record, and a platform-view id as a plain integer.
ValueList create(Api& api, const Value& message, const char* operation, bool texture) {
  auto list = argumentList(message, 1, operation);
  if (auto* error = std::get_if<FlutterError>(&list)) return flutter::wrapError(*error);
  auto options = recordArgument<CreationOptions>(*std::get<0>(list), 0);
  if (auto* error = std::get_if<FlutterError>(&options)) return flutter::wrapError(*error);
  const auto& record = *std::get<0>(options);
  if (texture) {
    return replyOf<TexturePlayerIds>(api.createForTextureView(record), [](TexturePlayerIds& ids) {
      return Value(std::make_shared<const TexturePlayerIds>(ids));
    });
  }
  return replyOf<int64_t>(api.createForPlatformView(record),
                          [](int64_t& id) { return Value(id); });
}

ValueList setMixWithOthers(Api& api, const Value& message) {
  auto list = argumentList(message, 1, "setMixWithOthers");
  if (auto* error = std::get_if<FlutterError>(&list)) return flutter::wrapError(*error);
  // A null argument reads as false.
  auto mix = boolArgument(*std::get<0>(list), 0);
  if (auto* error = std::get_if<FlutterError>(&mix)) return flutter::wrapError(*error);
  api.setMixWithOthers(std::get<bool>(mix));
  return flutter::wrapResult(Value());
}

ValueList getAssetUrl(Api& api, const Value& message) {
  auto list = argumentList(message, 2, "getAssetUrl");
  if (auto* error = std::get_if<FlutterError>(&list)) return flutter::wrapError(*error);
  const auto& arguments = *std::get<0>(list);
  // The asset name is read directly, so null or a non-string fails with its own message, while a
  // null package is accepted and reads as nullopt.
  const auto* asset = arguments[0].asString();
  if (asset == nullptr) {
    return flutter::wrapError(
        FlutterError{"invalid-argument", "argument 0 must be the asset name", nullptr});
  }
  auto package = optionalStringArgument(arguments, 1);
  if (auto* error = std::get_if<FlutterError>(&package)) return flutter::wrapError(*error);
  auto url = api.getAssetUrl(*asset, std::get<0>(package));
  // A missing URL is answered as null rather than as an error.
  return flutter::wrapResult(url ? Value(*url) : Value());
}

const std::vector<Operation>& operations() {
  // A function-local static: setUpOperations captures each entry by reference in its channel
  // handler, so the table must outlive the channels.
  static const std::vector<Operation> table = {
      {"initialize",
       [](Api& api, const Value& message) {
         // Accepts no message at all or an empty list; anything else is an argument error.
         auto none = argumentList(message, 0, "initialize");
         if (auto* error = std::get_if<FlutterError>(&none)) return flutter::wrapError(*error);
         api.initialize();
         return flutter::wrapResult(Value());
       }},
      {"createForPlatformView",
       [](Api& api, const Value& message) {
         return create(api, message, "createForPlatformView", false);
       }},
      {"createForTextureView",
       [](Api& api, const Value& message) {
         return create(api, message, "createForTextureView", true);
       }},
      {"setMixWithOthers", setMixWithOthers},
      {"getAssetUrl", getAssetUrl},
  };
  return table;
}

void answer(Api& api, const Operation& operation, const Value& message, const FlutterReply& reply) {
  // The reply list is wrapped as one Value for the codec to encode.
  reply(Value(operation.handler(api, message)));
}

}  // namespace

void AVFoundationVideoPlayerApiSetup::setUp(const std::shared_ptr<FlutterBinaryMessenger>& messenger,
                                            const std::shared_ptr<AVFoundationVideoPlayerApi>& api,
                                            const std::string& messageChannelSuffix) {
  // The API name and suffix form each channel name, and a null `api` removes the handlers instead
  // of installing them.
  setUpOperations(messenger, "AVFoundationVideoPlayerApi", api, messageChannelSuffix,
                  VideoPlayerPluginMessagesPigeonCodec(), operations(), answer);
}

}  // namespace movie_player_avfoundation
