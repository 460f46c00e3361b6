// The argument list of a host operation, read by position through the one argument reader. Every
// read either answers a value of the expected type or throws the PigeonError "invalid-argument"
// naming the operation and the position, which the operation's handler answers for it. It reads
// the message in place, so it is valid only while the handler runs: a handler that answers later
// keeps what it read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/flutter/argument_reader.h"
#include "platform/flutter/generated_message_support.h"
#include "platform/flutter/value.h"
#include "plugins/wkwebview_host/web_kit_library/native_object_value.h"
#include "plugins/wkwebview_host/web_kit_library/pigeon_enumerations.h"

namespace wkwebview_host {

using flutter::PigeonError;

class PigeonArguments {
 public:
  static constexpr const char* kInvalidArgumentCode = "invalid-argument";

  // `method` is "<API>.<operation>"; a message that is not a list holds no arguments.
  PigeonArguments(std::string method, const flutter::Value& message);
  PigeonArguments(const PigeonArguments&) = delete;
  PigeonArguments& operator=(const PigeonArguments&) = delete;

  size_t size() const { return arguments_.size(); }
  // The argument as it came; null when it is missing.
  const flutter::Value& value(size_t index) const { return arguments_.at(index); }

  // An identifier: an integer, 32-bit or 64-bit.
  int64_t identifier(size_t index) const;
  int64_t integer(size_t index) const;
  bool boolean(size_t index) const;
  double number(size_t index) const;
  std::string string(size_t index) const;
  // Null counts as absent.
  std::optional<std::string> optionalString(size_t index) const;
  double finiteNumber(size_t index) const;
  // Typed byte data; null counts as absent.
  std::optional<std::vector<uint8_t>> optionalBytes(size_t index) const;
  // A map of strings to strings; null counts as absent.
  std::optional<std::map<std::string, std::string>> optionalStringMap(size_t index) const;

  // A native object of type T (references arrive resolved by the codec).
  template <typename T>
  std::shared_ptr<T> instance(size_t index) const {
    return read(index, "a live native object of the expected kind", objectFromValue<T>);
  }
  template <typename T>
  std::shared_ptr<T> optionalInstance(size_t index) const {
    if (!arguments_.has(index)) return nullptr;
    return instance<T>(index);
  }

  template <typename E>
  E enumeration(size_t index) const {
    return *read(index, "a case of " + std::string(PigeonEnumeration<E>::name),
                 enumerationFromValue<E>);
  }
  // A list whose every element is a case of E.
  template <typename E>
  std::vector<E> enumerations(size_t index) const {
    return *read(index, "a list of " + std::string(PigeonEnumeration<E>::name),
                 [](const flutter::Value& value) -> std::optional<std::vector<E>> {
                   const flutter::ValueList* list = value.asList();
                   if (list == nullptr) return std::nullopt;
                   std::vector<E> cases;
                   cases.reserve(list->size());
                   for (const auto& element : *list) {
                     auto decoded = enumerationFromValue<E>(element);
                     if (!decoded) return std::nullopt;
                     cases.push_back(*decoded);
                   }
                   return cases;
                 });
  }
  // A map whose every key is a case of E, with the values as they came.
  template <typename E>
  std::vector<std::pair<E, flutter::Value>> keyedByEnumeration(size_t index) const {
    return *read(index, "a map of " + std::string(PigeonEnumeration<E>::name),
                 [](const flutter::Value& value)
                     -> std::optional<std::vector<std::pair<E, flutter::Value>>> {
                   const flutter::ValueMap* map = value.asMap();
                   if (map == nullptr) return std::nullopt;
                   std::vector<std::pair<E, flutter::Value>> entries;
                   for (const auto& [key, entry] : *map) {
                     auto decoded = enumerationFromValue<E>(key);
                     if (!decoded) return std::nullopt;
                     entries.emplace_back(*decoded, entry);
                   }
                   return entries;
                 });
  }

  // Throws the "invalid-argument" error: argument `index` is not `expected`.
  [[noreturn]] void fail(size_t index, const std::string& expected) const;

 private:
  flutter::ArgumentErrors errors() const;
  // Throws the error kept in `errors`.
  [[noreturn]] static void raise(const flutter::ArgumentErrors& errors);
  // What `reading` takes from argument `index`; throws when it is missing or not `requirement`.
  template <typename Reading>
  auto read(size_t index, std::string_view requirement, Reading reading) const {
    flutter::ArgumentErrors kept = errors();
    auto value = arguments_.required(index, kept, requirement, reading);
    if (!value) raise(kept);
    return value;
  }

  std::string method_;
  flutter::ArgumentList arguments_;
};

}  // namespace wkwebview_host
