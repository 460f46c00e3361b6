// Reading the arguments of a message by position, through the one argument reader: each read
// answers the value or the error reply to send instead, worded "argument <n> must be ...".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/flutter/argument_reader.h"
#include "platform/flutter/flutter_codec.h"

namespace movie_player_avfoundation {

template <typename T>
using ArgumentOr = std::variant<T, FlutterError>;

// The message as the list of arguments; an error when it is not a list of exactly `count` (for
// no arguments, null or an empty list).
ArgumentOr<const flutter::ValueList*> argumentList(const flutter::Value& message, size_t count,
                                                   const std::string& operation);

// Element `index`: null reads as absent (0, false or nothing); another type is an error.
ArgumentOr<int64_t> integerArgument(const flutter::ValueList& list, size_t index);
ArgumentOr<double> doubleArgument(const flutter::ValueList& list, size_t index);
ArgumentOr<bool> boolArgument(const flutter::ValueList& list, size_t index);
ArgumentOr<std::optional<std::string>> optionalStringArgument(const flutter::ValueList& list,
                                                              size_t index);

// The layer's wording of argument errors.
flutter::ArgumentErrors argumentErrors();

// A record of the layer's codec; null or another type is an error.
template <typename Record>
ArgumentOr<std::shared_ptr<const Record>> recordArgument(const flutter::ValueList& list,
                                                         size_t index) {
  flutter::ArgumentErrors errors = argumentErrors();
  auto record = flutter::ArgumentList(&list).required(
      index, errors, std::string("a ") + Record::kTypeName,
      [](const flutter::Value& value) { return value.asCustom<Record>(); });
  if (!record) return errors.error();
  return record;
}

}  // namespace movie_player_avfoundation
