/*
 * Reads host-operation arguments by position. Each failed read becomes a thrown PigeonError with
 * the invalid-argument code and a message built from the method name.
 */
#include "plugins/wkwebview_host/web_kit_library/pigeon_arguments.h"

namespace wkwebview_host {

PigeonArguments::PigeonArguments(std::string method, const flutter::Value& message)
    : method_(std::move(method)), arguments_(message) {}

flutter::ArgumentErrors PigeonArguments::errors() const {
  return flutter::ArgumentErrors(
      {.code = kInvalidArgumentCode,
       .wrong = [method = method_](std::string_view position, std::string_view expected) {
         std::string message = method;
         message.append(" expects ").append(expected).append(" as argument ").append(position);
         return message + ".";
       }});
}

void PigeonArguments::raise(const flutter::ArgumentErrors& errors) {
  FlutterError error = errors.error();
  // The code, message and details are moved across unchanged, so the reply carries the same three
  // parts.
  throw PigeonError(std::move(error.code), std::move(error.message), std::move(error.details));
}

void PigeonArguments::fail(size_t index, const std::string& expected) const {
  flutter::ArgumentErrors kept = errors();
  // The position is the index written in decimal, so index 2 reads as "argument 2" in the message.
  kept.reject(std::to_string(index), expected);
  raise(kept);
}

int64_t PigeonArguments::identifier(size_t index) const {
  // This uses the same reader as integer; only the wording of the error differs.
  return *read(index, "an integer identifier", flutter::integerOf);
}

int64_t PigeonArguments::integer(size_t index) const {
  return *read(index, "an integer", flutter::integerOf);
}

bool PigeonArguments::boolean(size_t index) const {
  return *read(index, "a boolean", flutter::booleanOf);
}

double PigeonArguments::number(size_t index) const {
  return *read(index, "a number", flutter::numberOf);
}

std::string PigeonArguments::string(size_t index) const {
  return *read(index, "a string", flutter::stringOf);
}

std::optional<std::string> PigeonArguments::optionalString(size_t index) const {
  if (!arguments_.has(index)) return std::nullopt;
  return string(index);
}

double PigeonArguments::finiteNumber(size_t index) const {
  flutter::ArgumentErrors kept = errors();
  // The list's own finiteNumber records its rejection in kept, and raise then throws it.
  auto real = arguments_.finiteNumber(index, kept);
  if (!real) raise(kept);
  return *real;
}

std::optional<std::vector<uint8_t>> PigeonArguments::optionalBytes(size_t index) const {
  if (!arguments_.has(index)) return std::nullopt;
  auto bytes = *read(index, "typed byte data or null", flutter::byteListOf);
  // The bytes are copied out of the message into an owned vector, so they outlive the handler's
  // read.
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::optional<std::map<std::string, std::string>> PigeonArguments::optionalStringMap(
    size_t index) const {
  if (!arguments_.has(index)) return std::nullopt;
  return read(index, "a map of strings to strings or null", flutter::stringMapOf);
}

}  // namespace wkwebview_host
