// Reading a call's arguments over flutter::Value, addressed by key (a map) or by position (a
// list). Every read answers the value or nothing: the lenient reads take a missing argument and a
// value of another type alike as absent; the required reads (those given an ArgumentErrors) also
// keep the error to answer, worded in the plug-in's style.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/flutter/argument_errors.h"
#include "platform/flutter/value.h"

namespace flutter {

// What a key that holds null reads as.
enum class NullEntry { kAbsent, kValue };

// Reads of one value: the value, or nullopt (null) when it is of another type.
std::optional<std::string> stringOf(const Value& value);
std::optional<bool> booleanOf(const Value& value);
// A Boolean, or an integer read as the platform's numbers read it (non-zero is true).
std::optional<bool> booleanOrIntegerOf(const Value& value);
// Any number, Booleans included, read as the platform's numbers read it.
std::optional<bool> numericBooleanOf(const Value& value);
std::optional<int64_t> numericIntegerOf(const Value& value);
std::optional<int64_t> integerOf(const Value& value);
// Any number, Booleans included, read as the platform's numbers read it, saturated to 32 bits.
std::optional<int32_t> numericInt32Of(const Value& value);
// An integer, or a finite double truncated toward zero, saturated to 32 bits; not a Boolean.
std::optional<int32_t> truncatedInt32Of(const Value& value);
// A number (Booleans included) or a string, read as the platform's intValue reads it (a string by
// its leading integer), saturated to 32 bits.
std::optional<int32_t> int32ValueOf(const Value& value);
std::optional<double> floatingPointOf(const Value& value);
// An integer or a double, as a double; NaN and infinities included.
std::optional<double> numberOf(const Value& value);
// The same, without NaN and infinities.
std::optional<double> finiteNumberOf(const Value& value);
// The raw bytes of typed data of any element type.
std::optional<std::span<const uint8_t>> typedDataBytes(const Value& value);
// The bytes of a list of 8-bit elements only.
std::optional<std::span<const uint8_t>> byteListOf(const Value& value);
const ValueMap* valueMapOf(const Value& value);
const ValueList* valueListOf(const Value& value);
// A map whose every key and value is a string.
std::optional<std::map<std::string, std::string>> stringMapOf(const Value& value);
// A list of integers only, or Int32 or Int64 typed data.
std::optional<std::vector<int64_t>> integersOf(const Value& value);
// The string elements of a list, the others dropped; none for a value that is not a list.
std::vector<std::string> stringElementsOf(const Value& value);
// The value, or null where there is none.
template <typename T>
Value valueOrNull(const std::optional<T>& value) {
  return value ? Value(*value) : Value();
}

// The reads shared by both ways of addressing an argument. `Self` answers `find(where)` (null when
// the argument is absent), `present(where, errors, requirement)` (the same, after keeping the error
// of a missing one) and `named(where)` (the argument as an error names it).
template <typename Self, typename Where>
class ArgumentReads {
 public:
  // The value `read` takes from the argument; nothing when it is absent or `read` refuses it.
  template <typename Read>
  auto lenient(Where where, Read read) const {
    const Value* value = self().find(where);
    return value != nullptr ? read(*value) : decltype(read(*value)){};
  }
  // The same, after keeping that the argument is missing, or not `requirement`.
  template <typename Read>
  auto required(Where where, ArgumentErrors& errors, std::string_view requirement,
                Read read) const {
    const Value* value = self().present(where, errors, requirement);
    if (value == nullptr) return decltype(read(*value)){};
    auto read_value = read(*value);
    if (!read_value) errors.reject(self().named(where), requirement);
    return read_value;
  }

  bool has(Where where) const { return self().find(where) != nullptr; }

  // Lenient reads.
  std::optional<std::string> string(Where where) const { return lenient(where, stringOf); }
  std::optional<bool> boolean(Where where) const { return lenient(where, booleanOf); }
  // Whether the argument is the Boolean true.
  bool isTrue(Where where) const { return boolean(where).value_or(false); }
  std::optional<bool> numericBoolean(Where where) const { return lenient(where, numericBooleanOf); }
  std::optional<int64_t> numericInteger(Where where) const {
    return lenient(where, numericIntegerOf);
  }
  std::optional<int64_t> integer(Where where) const { return lenient(where, integerOf); }
  std::optional<int32_t> int32(Where where) const { return narrowed<int32_t>(integer(where)); }
  std::optional<uint32_t> uint32(Where where) const { return narrowed<uint32_t>(integer(where)); }
  std::optional<int32_t> numericInt32(Where where) const { return lenient(where, numericInt32Of); }
  std::optional<int32_t> truncatedInt32(Where where) const {
    return lenient(where, truncatedInt32Of);
  }
  // A double only.
  std::optional<double> floatingPoint(Where where) const { return lenient(where, floatingPointOf); }
  std::optional<double> number(Where where) const { return lenient(where, numberOf); }
  std::optional<double> finiteNumber(Where where) const { return lenient(where, finiteNumberOf); }
  std::optional<std::span<const uint8_t>> bytes(Where where) const {
    return lenient(where, typedDataBytes);
  }
  const ValueMap* map(Where where) const { return lenient(where, valueMapOf); }
  const ValueList* list(Where where) const { return lenient(where, valueListOf); }
  // A list of strings only; one element of another type makes it absent.
  std::optional<std::vector<std::string>> strings(Where where) const;
  std::optional<std::vector<int64_t>> integers(Where where) const {
    return lenient(where, integersOf);
  }
  std::vector<std::string> stringElements(Where where) const {
    const Value* value = self().find(where);
    return value != nullptr ? stringElementsOf(*value) : std::vector<std::string>();
  }
  // Whatever the argument holds, coerced as the platform's number and string objects answer.
  std::optional<bool> boolValue(Where where) const {
    return lenient(where, [](const Value& value) { return std::optional(value.boolValue()); });
  }
  std::optional<int64_t> intValue(Where where) const {
    return lenient(where, [](const Value& value) { return std::optional(value.intValue()); });
  }
  std::optional<double> doubleValue(Where where) const {
    return lenient(where, [](const Value& value) { return std::optional(value.doubleValue()); });
  }
  std::optional<int32_t> int32Value(Where where) const { return lenient(where, int32ValueOf); }

  // Required reads: the value, or nothing after keeping in `errors` that the argument is missing,
  // or not `need`. Narrow integers are first integers, then in range; finite numbers first numbers.
  using Need = std::string_view;
  std::optional<std::string> string(Where where, ArgumentErrors& errors,
                                    Need need = "a string") const {
    return required(where, errors, need, stringOf);
  }
  std::optional<bool> boolean(Where where, ArgumentErrors& errors, Need need = "a Boolean") const {
    return required(where, errors, need, booleanOf);
  }
  std::optional<bool> booleanOrInteger(Where where, ArgumentErrors& errors,
                                       Need need = "a Boolean") const {
    return required(where, errors, need, booleanOrIntegerOf);
  }
  std::optional<int64_t> integer(Where where, ArgumentErrors& errors,
                                 Need need = "an integer") const {
    return required(where, errors, need, integerOf);
  }
  std::optional<int32_t> int32(Where where, ArgumentErrors& errors,
                               Need range = "a 32-bit integer") const {
    return narrowed<int32_t>(where, errors, range);
  }
  std::optional<uint32_t> uint32(Where where, ArgumentErrors& errors,
                                 Need range = "an unsigned 32-bit integer") const {
    return narrowed<uint32_t>(where, errors, range);
  }
  std::optional<double> floatingPoint(Where where, ArgumentErrors& errors,
                                      Need need = "a double") const {
    return required(where, errors, need, floatingPointOf);
  }
  std::optional<double> number(Where where, ArgumentErrors& errors, Need need = "a number") const {
    return required(where, errors, need, numberOf);
  }
  std::optional<double> finiteNumber(Where where, ArgumentErrors& errors,
                                     Need finite = "a finite number") const;
  std::optional<std::span<const uint8_t>> bytes(Where where, ArgumentErrors& errors,
                                                Need need = "typed data") const {
    return required(where, errors, need, typedDataBytes);
  }
  std::optional<std::span<const uint8_t>> byteList(Where where, ArgumentErrors& errors,
                                                   Need need = "a byte list") const {
    return required(where, errors, need, byteListOf);
  }
  const ValueMap* map(Where where, ArgumentErrors& errors, Need need = "a map") const {
    return required(where, errors, need, valueMapOf);
  }
  const ValueList* list(Where where, ArgumentErrors& errors, Need need = "a list") const {
    return required(where, errors, need, valueListOf);
  }
  std::optional<std::map<std::string, std::string>> stringMap(
      Where where, ArgumentErrors& errors, Need need = "a map of strings to strings") const {
    return required(where, errors, need, stringMapOf);
  }

 private:
  const Self& self() const { return static_cast<const Self&>(*this); }

  template <typename Narrow>
  static std::optional<Narrow> narrowed(std::optional<int64_t> integer) {
    if (!integer || !std::in_range<Narrow>(*integer)) return std::nullopt;
    return static_cast<Narrow>(*integer);
  }
  template <typename Narrow>
  std::optional<Narrow> narrowed(Where where, ArgumentErrors& errors,
                                 std::string_view range) const {
    auto value = integer(where, errors);
    auto narrow = narrowed<Narrow>(value);
    if (value && !narrow) errors.reject(self().named(where), range);
    return narrow;
  }
};

// Arguments addressed by key: a map.
class ArgumentReader : public ArgumentReads<ArgumentReader, std::string_view> {
 public:
  // Arguments that are not a map read as an empty map. `arguments` must outlive the reader.
  explicit ArgumentReader(const Value& arguments, NullEntry null = NullEntry::kAbsent);
  // A map within the arguments; null reads as an empty map. `map` must outlive the reader.
  explicit ArgumentReader(const ValueMap* map, NullEntry null = NullEntry::kAbsent);

  bool isMap() const { return map_ != nullptr; }
  // Whether the arguments are a map whose every key is a string.
  bool isMapWithStringKeys() const;
  // Null when the key is missing, or holds null under NullEntry::kAbsent.
  const Value* find(std::string_view key) const;

  // The arguments themselves as a string; else `message` is kept.
  std::optional<std::string> wholeString(ArgumentErrors& errors, std::string_view message) const;

 private:
  friend class ArgumentReads<ArgumentReader, std::string_view>;
  const Value* present(std::string_view key, ArgumentErrors& errors,
                       std::string_view requirement) const;
  static std::string_view named(std::string_view key) { return key; }

  const Value* whole_;
  const ValueMap* map_;
  NullEntry null_;
};

// Arguments addressed by position: a list, whose null elements and elements past its end are
// absent. Errors name an argument by its position in decimal.
class ArgumentList : public ArgumentReads<ArgumentList, size_t> {
 public:
  // A message that is not a list holds no arguments. `message` must outlive the reader.
  explicit ArgumentList(const Value& message);
  // `list` (may be null) must outlive the reader.
  explicit ArgumentList(const ValueList* list);

  bool isList() const { return list_ != nullptr; }
  size_t size() const { return list_ != nullptr ? list_->size() : 0; }
  // The argument as it came; null when it is missing.
  const Value& at(size_t index) const;
  const Value* find(size_t index) const;
  // Whether the message is a list of at least `count` arguments; else `message` is kept.
  bool holds(size_t count, ArgumentErrors& errors, std::string_view message) const;

 private:
  friend class ArgumentReads<ArgumentList, size_t>;
  const Value* present(size_t index, ArgumentErrors& errors, std::string_view requirement) const;
  static std::string named(size_t index) { return std::to_string(index); }

  const ValueList* list_;
};

extern template class ArgumentReads<ArgumentReader, std::string_view>;
extern template class ArgumentReads<ArgumentList, size_t>;

}  // namespace flutter
