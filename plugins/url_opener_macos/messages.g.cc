/*
 * Encodes and decodes the URL opener's error enumeration and result record, and serves its two
 * operations on message channels. A result record travels as a two-element list: the boolean, then
 * either a wrapped error or null. The codec tags errors with 129 and records with 130 and leaves
 * every other value to the standard types. Set-up installs one handler per operation, or removes
 * the handlers when no API is given. Each handler reads the URL string from the first list
 * element, calls the API and replies with its outcome.
 */
#include "plugins/url_opener_macos/messages.g.h"

#include <utility>

#include "platform/flutter/argument_reader.h"
#include "platform/flutter/flutter_basic_message_channel.h"

namespace url_opener_macos {
namespace {

using flutter::Value;
using flutter::ValueList;

constexpr uint8_t kUrlOpenerErrorType = 129;
constexpr uint8_t kUrlOpenerBoolResultType = 130;

}  // namespace

// UrlOpenerBoolResult.

ValueList UrlOpenerBoolResult::toList() const {
  // An absent error is written as null, so the list always has two elements.
  return ValueList{value,
                   error ? Value(std::make_shared<const UrlOpenerErrorValue>(*error)) : Value()};
}

UrlOpenerBoolResult UrlOpenerBoolResult::fromList(const ValueList& list) {
  // Any elements after the first two are ignored.
  if (list.size() < 2 || !list[0].is<bool>()) {
    throw FlutterCodecError("UrlOpenerBoolResult: expected [Boolean, error or nil]");
  }
  UrlOpenerBoolResult result{list[0].get<bool>(), std::nullopt};
  // A null, or a value that is not a known error, leaves the error empty instead of failing.
  if (const Value* error = nilOrValue(&list[1])) {
    if (auto known = error->asCustom<UrlOpenerErrorValue>()) result.error = known->error();
  }
  return result;
}

std::string UrlOpenerBoolResult::description() const {
  // Whenever an error is present, it prints the name of the single enumerator.
  return std::string("UrlOpenerBoolResult(value: ") + (value ? "true" : "false") +
         ", error: " + (error ? "Optional(url_opener_macos.UrlOpenerError.invalidUrl)" : "nil") +
         ")";
}

uint64_t UrlOpenerBoolResult::hash() const {
  return flutter::recordHash("UrlOpenerBoolResult", toList());
}

bool operator==(const UrlOpenerBoolResult& a, const UrlOpenerBoolResult& b) {
  // Errors compare only by whether they are present, matching UrlOpenerErrorValue, which treats
  // any two errors as equal.
  return deepEquals(Value(a.value), Value(b.value)) && a.error.has_value() == b.error.has_value();
}

std::optional<UrlOpenerError> urlOpenerErrorFromRawValue(int64_t rawValue) {
  // Only the raw value of invalidUrl maps back. Any other value gives nullopt, which the codec
  // turns into null.
  if (rawValue == static_cast<int64_t>(UrlOpenerError::invalidUrl)) {
    return UrlOpenerError::invalidUrl;
  }
  return std::nullopt;
}

// The codec.

namespace {

// The enumeration and the record above the standard types.
struct MessagesRecords {
  static bool holds(uint8_t type) {
    return type == kUrlOpenerErrorType || type == kUrlOpenerBoolResultType;
  }
  static Value read(uint8_t type, const Value& fields) {
    if (type == kUrlOpenerErrorType) {
      // A raw value that is not an integer, or is not known, decodes as null instead of throwing.
      auto integer = fields.asInteger();
      auto error = integer ? urlOpenerErrorFromRawValue(*integer) : std::nullopt;
      if (!error) return Value();
      return Value(std::make_shared<const UrlOpenerErrorValue>(*error));
    }
    const ValueList* list = fields.asList();
    // A record tag over anything but a list is rejected here, and a list in the wrong form throws
    // in fromList.
    if (list == nullptr) throw FlutterCodecError("a record must be written as a list");
    return Value(
        std::make_shared<const UrlOpenerBoolResultValue>(UrlOpenerBoolResult::fromList(*list)));
  }
  static std::optional<std::pair<uint8_t, Value>> write(const Value& value) {
    if (auto error = value.asCustom<UrlOpenerErrorValue>()) {
      // An error is written as its int32 raw value.
      return std::pair{kUrlOpenerErrorType, Value(static_cast<int32_t>(error->error()))};
    }
    if (auto result = value.asCustom<UrlOpenerBoolResultValue>()) {
      return std::pair{kUrlOpenerBoolResultType, Value(result->record().toList())};
    }
    // Any other value is left to the standard codec.
    return std::nullopt;
  }
};

}  // namespace

const std::shared_ptr<const FlutterStandardMessageCodec>& MessagesPigeonCodec() {
  return flutter::sharedPigeonCodec<MessagesRecords>();
}

// Set-up.

namespace {

using Operation = ErrorOr<UrlOpenerBoolResult> (UrlOpenerApi::*)(const std::string& url);

void install(const std::shared_ptr<FlutterBinaryMessenger>& messenger, const std::string& name,
             const std::shared_ptr<UrlOpenerApi>& api, Operation operation,
             const char* operationName) {
  FlutterBasicMessageChannel channel(name, messenger, MessagesPigeonCodec());
  // With no API, the channel's handler is removed.
  if (!api) {
    channel.setMessageHandler(nullptr);
    return;
  }
  channel.setMessageHandler(
      [api, operation, operationName](const Value& message, FlutterReply reply) {
        // Yields no URL for anything other than a list whose first element is a string, including
        // a bare integer.
        const auto url = flutter::ArgumentList(message).string(0);
        if (!url) {
          reply(Value(flutter::wrapError(FlutterError{
              "invalid-argument",
              std::string(operationName) + " expects a list whose first element is the URL string",
              nullptr})));
          return;
        }
        // The member pointer selects canLaunchUrl or launchUrl. A successful result is wrapped as
        // a result record value.
        reply(Value(flutter::wrapOutcome(((*api).*operation)(*url), [](UrlOpenerBoolResult result) {
          return Value(std::make_shared<const UrlOpenerBoolResultValue>(result));
        })));
      });
}

}  // namespace

void UrlOpenerApiSetup::setUp(const std::shared_ptr<FlutterBinaryMessenger>& messenger,
                              std::shared_ptr<UrlOpenerApi> api,
                              const std::string& messageChannelSuffix) {
  // Both operation channels use the same package and API names and the same optional suffix.
  auto channel = [&](const char* operation) {
    return flutter::pigeonChannelName("url_opener_macos", "UrlOpenerApi", operation,
                                      messageChannelSuffix);
  };
  install(messenger, channel("canLaunchUrl"), api, &UrlOpenerApi::canLaunchUrl, "canLaunchUrl");
  install(messenger, channel("launchUrl"), api, &UrlOpenerApi::launchUrl, "launchUrl");
}

}  // namespace url_opener_macos
