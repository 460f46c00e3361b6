/*
 * Keeps only the first argument error of a call, as a FlutterError with the style's code. Every
 * recording method does nothing once an error is kept, and `error()` falls back to a general
 * message.
 */
#include "platform/flutter/argument_errors.h"

#include <utility>

namespace flutter {

std::string quotedKeyMustBe(std::string_view key, std::string_view requirement) {
  std::string message = "\"";
  message.append(key).append("\" must be ").append(requirement);
  return message;
}

ArgumentErrors::ArgumentErrors(ArgumentErrorStyle style) : style_(std::move(style)) {
  // Calling an empty std::function throws, so `wrong` is given the quoted wording here. `missing`
  // may stay empty because `missing()` then falls back to `wrong`.
  if (!style_.wrong) style_.wrong = &quotedKeyMustBe;
}

void ArgumentErrors::reject(std::string_view key, std::string_view requirement) {
  if (!first_) fail(style_.wrong(key, requirement));
}

void ArgumentErrors::missing(std::string_view key, std::string_view requirement) {
  if (first_) return;
  fail(style_.missing ? style_.missing(key) : style_.wrong(key, requirement));
}

void ArgumentErrors::notAMap() {
  if (!first_) fail(style_.notAMap);
}

void ArgumentErrors::fail(std::string message) {
  if (!first_) first_ = FlutterError{style_.code, std::move(message), Value()};
}

FlutterError ArgumentErrors::error() const {
  return first_.value_or(FlutterError{style_.code, "Invalid arguments", Value()});
}

}  // namespace flutter
