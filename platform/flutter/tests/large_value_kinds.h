// The large values the allocation tests send each way: every kind of text and typed data, and
// large values nested in a list and a map.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/flutter/value.h"

namespace large_values {

inline constexpr size_t kMiB = size_t{1} << 20;
inline constexpr size_t kLarge = 8 * kMiB;

struct LargeKind {
  const char* name;
  std::function<flutter::Value()> make;
};

// Each kind holds about `size` bytes.
inline std::vector<LargeKind> largeKinds(size_t size = kLarge) {
  using flutter::Value;
  return {
      {"string", [size] { return Value(std::string(size, 'x')); }},
      {"bytes", [size] { return Value(std::vector<uint8_t>(size, 7)); }},
      {"int32s", [size] { return Value(std::vector<int32_t>(size / 4, 7)); }},
      {"int64s", [size] { return Value(std::vector<int64_t>(size / 8, 7)); }},
      {"float32s", [size] { return Value(std::vector<float>(size / 4, 0.5f)); }},
      {"float64s", [size] { return Value(std::vector<double>(size / 8, 0.5)); }},
      {"list",
       [size] {
         flutter::ValueList list;
         for (int i = 0; i < 4; ++i) list.emplace_back(std::string(size / 4, 'x'));
         list.emplace_back(int32_t{1});
         return Value(std::move(list));
       }},
      {"map",
       [size] {
         flutter::ValueMap map;
         for (int i = 0; i < 4; ++i) {
           map.append(Value(int32_t{i}), Value(std::vector<uint8_t>(size / 4, 1)));
         }
         map.append(Value("after"), Value(int32_t{1}));
         return Value(std::move(map));
       }},
  };
}

}  // namespace large_values
