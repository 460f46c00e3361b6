/*
 * Holds the one-value reads and the out-of-line parts of the key and position readers. A
 * single-value read answers nullopt or null for a value of the wrong type. The templated
 * ArgumentReads members are instantiated here for both readers, which is what the header's extern
 * template declarations rely on. Readers hold only pointers into the caller's Value.
 */
#include "platform/flutter/argument_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

namespace flutter {

std::optional<std::string> stringOf(const Value& value) {
  if (const std::string* text = value.asString()) return *text;
  return std::nullopt;
}

std::optional<bool> booleanOf(const Value& value) {
  if (const bool* flag = value.getIf<bool>()) return *flag;
  return std::nullopt;
}

std::optional<bool> booleanOrIntegerOf(const Value& value) {
  // Integers are tested first, so 0 reads as false and any non-zero integer as true through
  // boolValue. Anything else must be an actual Boolean.
  if (value.isInteger()) return value.boolValue();
  return booleanOf(value);
}

std::optional<bool> numericBooleanOf(const Value& value) {
  if (value.isNumber()) return value.boolValue();
  return std::nullopt;
}

std::optional<int64_t> numericIntegerOf(const Value& value) {
  if (value.isNumber()) return value.intValue();
  return std::nullopt;
}

std::optional<int64_t> integerOf(const Value& value) { return value.asInteger(); }

namespace {

// Clamps rather than wraps: 5000000000 reads as 2147483647, and -5000000000 reads as -2147483648.
int32_t saturatedInt32(int64_t integer) {
  return static_cast<int32_t>(std::clamp<int64_t>(integer, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::optional<int32_t> numericInt32Of(const Value& value) {
  if (value.isNumber()) return saturatedInt32(value.intValue());
  return std::nullopt;
}

std::optional<int32_t> truncatedInt32Of(const Value& value) {
  if (auto integer = value.asInteger()) return saturatedInt32(*integer);
  // NaN and infinities are refused before intValue is asked. A finite double goes through intValue
  // and is then clamped, as in the integer branch.
  if (const double* real = value.getIf<double>(); real != nullptr && std::isfinite(*real)) {
    return saturatedInt32(value.intValue());
  }
  return std::nullopt;
}

std::optional<int32_t> int32ValueOf(const Value& value) {
  // Strings are accepted alongside numbers. Every other type, lists and maps included, is refused.
  if (value.isNumber() || value.asString() != nullptr) return saturatedInt32(value.intValue());
  return std::nullopt;
}

std::optional<double> floatingPointOf(const Value& value) {
  if (const double* number = value.getIf<double>()) return *number;
  return std::nullopt;
}

std::optional<double> numberOf(const Value& value) {
  // Integers are tried first, so both integer and double storage give a double. An int64 beyond
  // 2^53 may lose precision in the conversion.
  if (auto integer = value.asInteger()) return static_cast<double>(*integer);
  return floatingPointOf(value);
}

std::optional<double> finiteNumberOf(const Value& value) {
  auto number = numberOf(value);
  if (number && !std::isfinite(*number)) return std::nullopt;
  return number;
}

std::optional<std::span<const uint8_t>> typedDataBytes(const Value& value) {
  return std::visit(
      [](const auto& stored) -> std::optional<std::span<const uint8_t>> {
        using Stored = std::decay_t<decltype(stored)>;
        // Only these five vector kinds count as typed data. The span length is element count times
        // element size, so three int32 elements give a 12-byte span. That span aliases the Value's
        // storage.
        if constexpr (std::is_same_v<Stored, std::vector<uint8_t>> ||
                      std::is_same_v<Stored, std::vector<int32_t>> ||
                      std::is_same_v<Stored, std::vector<int64_t>> ||
                      std::is_same_v<Stored, std::vector<float>> ||
                      std::is_same_v<Stored, std::vector<double>>) {
          return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(stored.data()),
                                          stored.size() * sizeof(typename Stored::value_type));
        } else {
          return std::nullopt;
        }
      },
      value.storage());
}

std::optional<std::span<const uint8_t>> byteListOf(const Value& value) {
  if (const auto* bytes = value.getIf<std::vector<uint8_t>>()) return std::span(*bytes);
  return std::nullopt;
}

const ValueMap* valueMapOf(const Value& value) { return value.asMap(); }

const ValueList* valueListOf(const Value& value) { return value.asList(); }

std::optional<std::map<std::string, std::string>> stringMapOf(const Value& value) {
  const ValueMap* map = value.asMap();
  if (map == nullptr) return std::nullopt;
  std::map<std::string, std::string> fields;
  for (const auto& [key, entry] : *map) {
    // A single non-string key or value refuses the whole map; the entry is not skipped.
    if (key.asString() == nullptr || entry.asString() == nullptr) return std::nullopt;
    fields[*key.asString()] = *entry.asString();
  }
  return fields;
}

std::optional<std::vector<int64_t>> integersOf(const Value& value) {
  // Int32 typed data is widened element by element and Int64 typed data is copied. A generic list
  // must then hold only integers.
  if (const auto* words = value.getIf<std::vector<int32_t>>()) {
    return std::vector<int64_t>(words->begin(), words->end());
  }
  if (const auto* longs = value.getIf<std::vector<int64_t>>()) return *longs;
  const ValueList* elements = value.asList();
  if (elements == nullptr) return std::nullopt;
  std::vector<int64_t> integers;
  integers.reserve(elements->size());
  for (const Value& element : *elements) {
    auto integer = element.asInteger();
    if (!integer) return std::nullopt;
    integers.push_back(*integer);
  }
  return integers;
}

std::vector<std::string> stringElementsOf(const Value& value) {
  std::vector<std::string> texts;
  if (const ValueList* elements = value.asList()) {
    for (const Value& element : *elements) {
      // Other elements are skipped silently, unlike `strings()`, which refuses the whole list.
      if (const std::string* text = element.asString()) texts.push_back(*text);
    }
  }
  return texts;
}

template <typename Self, typename Where>
std::optional<std::vector<std::string>> ArgumentReads<Self, Where>::strings(Where where) const {
  const ValueList* elements = list(where);
  if (elements == nullptr) return std::nullopt;
  std::vector<std::string> texts;
  texts.reserve(elements->size());
  for (const Value& element : *elements) {
    if (element.asString() == nullptr) return std::nullopt;
    texts.push_back(*element.asString());
  }
  return texts;
}

template <typename Self, typename Where>
std::optional<double> ArgumentReads<Self, Where>::finiteNumber(Where where, ArgumentErrors& errors,
                                                               std::string_view finite) const {
  // The required number read keeps the missing or not-a-number error first. Only a present NaN or
  // infinity is rejected with the `finite` wording.
  auto value = number(where, errors);
  if (value && !std::isfinite(*value)) {
    errors.reject(self().named(where), finite);
    return std::nullopt;
  }
  return value;
}

// The out-of-line members exist only in this file, so each Self type used with ArgumentReads needs
// a line here.
template class ArgumentReads<ArgumentReader, std::string_view>;
template class ArgumentReads<ArgumentList, size_t>;

// `map_` is null for non-map arguments, so every key then reads as absent. `whole_` serves only
// wholeString.
ArgumentReader::ArgumentReader(const Value& arguments, NullEntry null)
    : whole_(&arguments), map_(arguments.asMap()), null_(null) {}

// There is no whole value here, so wholeString always keeps its message for a reader built this
// way.
ArgumentReader::ArgumentReader(const ValueMap* map, NullEntry null)
    : whole_(nullptr), map_(map), null_(null) {}

bool ArgumentReader::isMapWithStringKeys() const {
  return map_ != nullptr && std::all_of(map_->begin(), map_->end(), [](const auto& entry) {
           return entry.first.asString() != nullptr;
         });
}

const Value* ArgumentReader::find(std::string_view key) const {
  const Value* value = map_ != nullptr ? map_->find(key) : nullptr;
  // Under kAbsent, a key holding null is treated exactly like a missing key. Under kValue, the
  // null Value is handed to the read function.
  if (value != nullptr && null_ == NullEntry::kAbsent && value->isNull()) return nullptr;
  return value;
}

const Value* ArgumentReader::present(std::string_view key, ArgumentErrors& errors,
                                     std::string_view requirement) const {
  // When the style words non-map arguments, that error replaces the missing-key error. Otherwise
  // the key is simply reported missing.
  if (map_ == nullptr && errors.refusesNonMap()) {
    errors.notAMap();
    return nullptr;
  }
  const Value* value = find(key);
  if (value == nullptr) errors.missing(key, requirement);
  return value;
}

std::optional<std::string> ArgumentReader::wholeString(ArgumentErrors& errors,
                                                       std::string_view message) const {
  auto text = whole_ != nullptr ? stringOf(*whole_) : std::nullopt;
  if (!text) errors.fail(std::string(message));
  return text;
}

ArgumentList::ArgumentList(const Value& message) : list_(message.asList()) {}

ArgumentList::ArgumentList(const ValueList* list) : list_(list) {}

const Value& ArgumentList::at(size_t index) const {
  // Indices past the end, or a null list, return this static null Value, so callers always get a
  // reference.
  static const Value missing;
  return index < size() ? (*list_)[index] : missing;
}

const Value* ArgumentList::find(size_t index) const {
  const Value& value = at(index);
  return value.isNull() ? nullptr : &value;
}

bool ArgumentList::holds(size_t count, ArgumentErrors& errors, std::string_view message) const {
  // size() is already 0 for a null list, so the `list_` check matters only when `count` is 0. A
  // non-list message then still fails.
  if (size() >= count && list_ != nullptr) return true;
  errors.fail(std::string(message));
  return false;
}

const Value* ArgumentList::present(size_t index, ArgumentErrors& errors,
                                   std::string_view requirement) const {
  const Value* value = find(index);
  // The error names the argument by position, so index 2 reaches the style as the key "2".
  if (value == nullptr) errors.missing(named(index), requirement);
  return value;
}

}  // namespace flutter
