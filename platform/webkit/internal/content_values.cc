/*
 * Decodes one tagged value tree from a protocol reader into AnyValue, turning strings and
 * dictionary keys into valid UTF-8. readValue recurses into arrays and dictionaries, bounded by a
 * depth limit and by a count of values shared across the whole tree. Any bad tag, bound or count
 * makes the whole read fail. readScriptValue starts the count, rejects a read that ran past the
 * reader's data, and reports how many values were used.
 */
#include "platform/webkit/internal/content_values.h"

#include "platform/webkit/content_process/content_limits.h"
#include "platform/webkit/internal/text_encoding.h"

namespace webkit::content {
namespace {

// Deeper than any copy the content process makes (64 levels).
constexpr int kMaxDepth = 128;

// Passed by reference through the recursion, so sibling and nested values all draw from one pool.
struct ReadBudget {
  size_t values_left;
};

std::optional<AnyValue> readValue(ProtocolReader& in, int depth, ReadBudget& budget) {
  // Containers count as values too: an array of three integers uses four.
  if (depth > kMaxDepth || budget.values_left == 0) return std::nullopt;
  --budget.values_left;
  switch (static_cast<ValueTag>(in.byte())) {
    case ValueTag::kUndefined:
      return AnyValue();
    case ValueTag::kNull:
      return AnyValue(NSNull{});
    case ValueTag::kFalse:
      return AnyValue(false);
    case ValueTag::kTrue:
      return AnyValue(true);
    case ValueTag::kInteger:
      return AnyValue(static_cast<int64_t>(in.u64()));
    case ValueTag::kDouble:
      return AnyValue(in.f64());
    case ValueTag::kString:
      return AnyValue(withValidUtf8(in.string()));
    case ValueTag::kArray: {
      // A count larger than the bytes left cannot be met, so it fails before reserve can allocate
      // for it.
      uint32_t count = in.u32();
      // Every value takes at least its tag.
      if (count > in.remaining()) return std::nullopt;
      AnyValue::Array array;
      array.reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        auto element = readValue(in, depth + 1, budget);
        if (!element) return std::nullopt;
        array.push_back(std::move(*element));
      }
      return AnyValue(std::move(array));
    }
    case ValueTag::kDictionary: {
      uint32_t count = in.u32();
      // The check allows at most one entry for each five bytes left: 20 bytes allow 4.
      if (count > in.remaining() / 5) return std::nullopt;
      AnyValue::Dictionary dictionary;
      dictionary.reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        std::string key = withValidUtf8(in.string());
        auto element = readValue(in, depth + 1, budget);
        if (!element) return std::nullopt;
        dictionary.emplace_back(std::move(key), std::move(*element));
      }
      return AnyValue(std::move(dictionary));
    }
  }
  // A tag outside the known ones ends the read with a failure.
  return std::nullopt;
}

}  // namespace

std::optional<AnyValue> readScriptValue(ProtocolReader& in, size_t* values) {
  ReadBudget budget{kMaxScriptValues};
  auto value = readValue(in, 0, budget);
  // Reads past the end yield values anyway, so the reader's state decides here.
  if (!in.ok()) return std::nullopt;
  // The values used are what the budget lost: for three integers in an array, 4.
  if (values != nullptr) *values = kMaxScriptValues - budget.values_left;
  return value;
}

}  // namespace webkit::content
