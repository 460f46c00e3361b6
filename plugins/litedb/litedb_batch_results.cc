/*
 * Collects a batch's per-operation answers and encodes them straight into Flutter's standard codec
 * as a list of one-entry maps, each keyed "error" or "result". Each append adds its entry's share
 * to a running size estimate, which writeTo uses to reserve the writer's buffer before it writes
 * anything.
 */
#include "plugins/litedb/litedb_batch_results.h"

#include <limits>
#include <string_view>

#include "platform/flutter/flutter_standard_codec.h"

namespace litedb {
void LiteDbBatchResults::append(bool isError, flutter::Value value) {
  size_hint_ += kEntryHead + flutterEncodedSizeHint(value);
  entries_.push_back(Entry{isError, std::move(value)});
}

void LiteDbBatchResults::writeTo(FlutterStandardWriter& writer) const {
  // The list's size field holds at most 32 bits, so a larger batch cannot be encoded at all.
  if (entries_.size() > std::numeric_limits<uint32_t>::max()) {
    throw FlutterCodecError("Container too large to encode");
  }
  writer.reserve(size_hint_);
  writer.writeByte(FlutterStandardFieldList);
  writer.writeSize(static_cast<uint32_t>(entries_.size()));
  for (const Entry& entry : entries_) {
    writer.writeByte(FlutterStandardFieldMap);
    writer.writeSize(1);
    writer.writeByte(FlutterStandardFieldString);
    writer.writeUTF8(entry.is_error ? std::string_view("error") : std::string_view("result"));
    writer.writeValue(entry.value);
  }
}

}  // namespace litedb
