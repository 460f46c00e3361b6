/*
 * Turns a decoded message into the arguments the channel handlers read by position. argumentList
 * first checks that the message is a list of the expected length, and each typed reader then takes
 * one element through the shared argument reader. Every failure becomes a FlutterError with code
 * "invalid-argument", its message built by atPosition, which the caller sends back in place of a
 * result.
 */
#include "plugins/movie_player_avfoundation/message_arguments.h"

namespace movie_player_avfoundation {
namespace {

constexpr const char* kInvalidArgumentCode = "invalid-argument";

// Formats the message for one bad element: position "0" with requirement "an integer" gives
// "argument 0 must be an integer".
std::string atPosition(std::string_view position, std::string_view requirement) {
  std::string message = "argument ";
  message.append(position).append(" must be ").append(requirement);
  return message;
}

// Null reads as `T{}`; a value `read` refuses is the error.
template <typename T, typename Read>
ArgumentOr<T> nullAsAbsent(const flutter::ValueList& list, size_t index,
                           std::string_view requirement, Read read) {
  // A missing or null element returns a value-initialized T (0, 0.0, false or nullopt) without
  // consulting `read`.
  const flutter::ArgumentList arguments(&list);
  if (!arguments.has(index)) return T{};
  flutter::ArgumentErrors errors = argumentErrors();
  auto value = arguments.required(index, errors, requirement, read);
  // `read` refused the element, so the error the reader recorded becomes the result instead of a
  // value.
  if (!value) return errors.error();
  return T(*value);
}

}  // namespace

flutter::ArgumentErrors argumentErrors() {
  return flutter::ArgumentErrors({.code = kInvalidArgumentCode, .wrong = &atPosition});
}

ArgumentOr<const flutter::ValueList*> argumentList(const flutter::Value& message, size_t count,
                                                   const std::string& operation) {
  // A static empty list, so the pointer returned for an operation without arguments stays valid
  // after the call.
  static const flutter::ValueList kNoArguments;
  // The Dart side sends no message at all for an operation without arguments.
  if (count == 0 && message.isNull()) return &kNoArguments;
  const flutter::ValueList* list = message.asList();
  // A non-list or a wrong length both fail; for example, setLooping with two arguments fails with
  // "setLooping expects a list of 1 argument(s)". With count 0, an empty list passes this check.
  if (list == nullptr || list->size() != count) {
    flutter::ArgumentErrors errors = argumentErrors();
    errors.fail(operation + " expects a list of " + std::to_string(count) + " argument(s)");
    return errors.error();
  }
  return list;
}

ArgumentOr<int64_t> integerArgument(const flutter::ValueList& list, size_t index) {
  return nullAsAbsent<int64_t>(list, index, "an integer", flutter::integerOf);
}

ArgumentOr<double> doubleArgument(const flutter::ValueList& list, size_t index) {
  return nullAsAbsent<double>(list, index, "a double", flutter::floatingPointOf);
}

ArgumentOr<bool> boolArgument(const flutter::ValueList& list, size_t index) {
  return nullAsAbsent<bool>(list, index, "a boolean", flutter::booleanOf);
}

ArgumentOr<std::optional<std::string>> optionalStringArgument(const flutter::ValueList& list,
                                                              size_t index) {
  return nullAsAbsent<std::optional<std::string>>(list, index, "a string or null",
                                                  flutter::stringOf);
}

}  // namespace movie_player_avfoundation
