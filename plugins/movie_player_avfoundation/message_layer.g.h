// What the two message-channel layers of the video player share: the shape of a record of their
// codecs and the installing of one handler per operation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/flutter/flutter_basic_message_channel.h"
#include "platform/flutter/flutter_binary_messenger.h"
#include "platform/flutter/flutter_codec.h"
#include "platform/flutter/flutter_standard_codec.h"
#include "platform/flutter/generated_message_support.h"

namespace movie_player_avfoundation {

// A record of a layer's codec: a custom value named `Record::kTypeName`, equal to and hashed
// like another by the fields its `toList()` lists. Wrap one in a Value with std::make_shared.
template <typename Record>
struct MessageRecord : flutter::CustomValue {
  std::string typeName() const override { return Record::kTypeName; }
  bool equals(const flutter::CustomValue& other) const override {
    return flutter::recordEquals(record(), other);
  }
  uint64_t messageHash() const override {
    return flutter::recordHash(Record::kTypeName, record().toList());
  }

 private:
  const Record& record() const { return static_cast<const Record&>(*this); }
};

// The records of a layer's codec as the shared codec plumbing reads and writes them: type
// `kFirstType` is the first record listed, each next one the next type.
template <uint8_t kFirstType, typename... Records>
struct MessageRecords {
  static bool holds(uint8_t type) {
    return type >= kFirstType && type - kFirstType < static_cast<int>(sizeof...(Records));
  }

  // Raises FlutterCodecError for fields that are not the record's list.
  static flutter::Value read(uint8_t type, const flutter::Value& fields) {
    const flutter::ValueList* list = fields.asList();
    if (list == nullptr) throw FlutterCodecError("a record must be written as a list");
    std::optional<flutter::Value> record;
    uint8_t next = kFirstType;
    (readAs<Records>(*list, type, next++, record), ...);
    if (!record) throw FlutterCodecError("not a record of this codec");
    return std::move(*record);
  }

  static std::optional<std::pair<uint8_t, flutter::ValueList>> write(const flutter::Value& value) {
    std::optional<std::pair<uint8_t, flutter::ValueList>> written;
    uint8_t next = kFirstType;
    (writeAs<Records>(value, next++, written), ...);
    return written;
  }

 private:
  template <typename Record>
  static void readAs(const flutter::ValueList& fields, uint8_t type, uint8_t recordType,
                     std::optional<flutter::Value>& record) {
    if (type == recordType) {
      record.emplace(std::make_shared<const Record>(Record::fromList(fields)));
    }
  }

  template <typename Record>
  static void writeAs(const flutter::Value& value, uint8_t type,
                      std::optional<std::pair<uint8_t, flutter::ValueList>>& written) {
    if (written) return;
    if (auto record = value.asCustom<Record>()) written.emplace(type, record->toList());
  }
};

// Installs a handler on "dev.flutter.pigeon.movie_player_avfoundation.<api>.<operation>[.<suffix>]"
// for each operation (named by its `name`), each keeping `api` alive and answering through
// `answer`; or removes them all when `api` is null. The operations outlive the channels.
template <typename Api, typename Operation>
void setUpOperations(const std::shared_ptr<FlutterBinaryMessenger>& messenger,
                     const std::string& apiName, const std::shared_ptr<Api>& api,
                     const std::string& suffix,
                     const std::shared_ptr<const FlutterStandardMessageCodec>& codec,
                     const std::vector<Operation>& operations,
                     void (*answer)(Api&, const Operation&, const flutter::Value&,
                                    const FlutterReply&)) {
  for (const auto& operation : operations) {
    FlutterBasicMessageChannel channel(
        flutter::pigeonChannelName("movie_player_avfoundation", apiName, operation.name, suffix),
        messenger, codec);
    if (!api) {
      channel.setMessageHandler(nullptr);
      continue;
    }
    channel.setMessageHandler(
        [api, &operation, answer](const flutter::Value& message, FlutterReply reply) {
          answer(*api, operation, message, reply);
        });
  }
}

}  // namespace movie_player_avfoundation
