/*
 * Converts the four track records to and from the ordered lists the codec carries, and gives each
 * record a readable description. Decoding goes through FieldReader, which checks a list's length
 * and each field's type and throws FlutterCodecError at the first mismatch. The two video track
 * records share their picture fields through withPictures, readPictures and picturesText, which
 * append, read and describe those fields after each record's own. On the channel side, a static
 * table pairs each operation name with its argument count and a handler. answer checks the
 * argument list, and the handler unwraps the arguments, calls HVPVideoPlayerInstanceApi and
 * replies, either at once or from the API's completion callback.
 */
#include "plugins/movie_player_avfoundation/video_player_instance_messages.g.h"

#include <functional>
#include <sstream>
#include <utility>

#include "platform/flutter/flutter_message_envelope.h"
#include "plugins/movie_player_avfoundation/message_arguments.h"

namespace movie_player_avfoundation {
namespace {

using flutter::Value;
using flutter::ValueList;


// Reads the fields of one record, raising FlutterCodecError on a wrong shape or type.
class FieldReader {
 public:
  // Only a minimum length is checked, so a list longer than `count` is accepted and its extra
  // elements are ignored.
  FieldReader(const ValueList& list, size_t count, const char* record) : list_(list), record_(record) {
    if (list.size() < count) fail();
  }
  // Used for required fields: null has no integer value, so a null element fails as well.
  int64_t integer(size_t index) const {
    auto value = list_[index].asInteger();
    if (!value) fail();
    return *value;
  }
  bool flag(size_t index) const {
    // No conversion is made: null or any non-bool element fails, which keeps isSelected required.
    if (!list_[index].is<bool>()) fail();
    return list_[index].get<bool>();
  }
  std::optional<std::string> text(size_t index) const {
    if (list_[index].isNull()) return std::nullopt;
    if (const auto* value = list_[index].asString()) return *value;
    // fail() is [[noreturn]], so reaching this line for a non-string, non-null element throws and
    // never falls off the end without a value.
    fail();
  }
  std::optional<int64_t> optionalInteger(size_t index) const {
    if (list_[index].isNull()) return std::nullopt;
    return integer(index);
  }
  std::optional<double> optionalDouble(size_t index) const {
    if (list_[index].isNull()) return std::nullopt;
    // Unlike integer(), nothing is converted here: the element must pass is<double> itself.
    if (!list_[index].is<double>()) fail();
    return list_[index].get<double>();
  }
  template <typename Record>
  std::optional<std::vector<Record>> records(size_t index) const {
    if (list_[index].isNull()) return std::nullopt;
    const auto* items = list_[index].asList();
    // A null list is allowed, but a non-null element must be a list whose items all decode as
    // `Record`; each record is copied into the result.
    if (items == nullptr) fail();
    std::vector<Record> result;
    for (const auto& item : *items) {
      auto record = item.asCustom<Record>();
      if (!record) fail();
      result.push_back(*record);
    }
    return result;
  }

 private:
  [[noreturn]] void fail() const {
    // The message names the record, for example "HVPAssetVideoTrackData: the list does not hold
    // its fields".
    throw FlutterCodecError(std::string(record_) + ": the list does not hold its fields");
  }
  // A reference, so a reader must not outlive the list it was built over.
  const ValueList& list_;
  const char* record_;
};

template <typename T>
Value optional(const std::optional<T>& value) {
  return value ? Value(*value) : Value();
}

template <typename Record>
Value optionalRecords(const std::optional<std::vector<Record>>& records) {
  if (!records) return Value();
  ValueList list;
  // Each record is wrapped as a shared const object, so the codec writes it as its custom type and
  // not as a plain list.
  for (const auto& record : *records) list.emplace_back(std::make_shared<const Record>(record));
  return Value(std::move(list));
}

// The text of an optional field as the platform's format "%@" writes it.
template <typename T>
std::string text(const std::optional<T>& value) {
  // Numbers use the stream's default format: a frameRate of 29.97 prints "29.97" and 30.0 prints
  // "30"; strings print unquoted.
  if (!value) return "(null)";
  std::ostringstream out;
  out << *value;
  return out.str();
}

const char* text(bool flag) { return flag ? "true" : "false"; }

template <typename Record>
std::string listText(const std::optional<std::vector<Record>>& records) {
  // A vector with two records prints "(A, B)", where A and B are the records' descriptions; an
  // empty vector prints "()".
  if (!records) return "(null)";
  std::string out = "(";
  for (size_t i = 0; i < records->size(); ++i) {
    out += (i == 0 ? "" : ", ") + (*records)[i].description();
  }
  return out + ")";
}

// The picture fields end each video track's list: written after `fields`, read from `first` on,
// described last.
ValueList withPictures(ValueList fields, const VideoTrackPictures& pictures) {
  // Five fields in a fixed order: a media-selection track has 3 + 5 = 8 fields and an asset track
  // 2 + 5 = 7, the counts their fromList methods require.
  fields.insert(fields.end(), {optional(pictures.width), optional(pictures.height),
                               optional(pictures.frameRate), optional(pictures.codec),
                               Value(pictures.isSelected)});
  return fields;
}

void readPictures(const FieldReader& fields, size_t first, VideoTrackPictures& pictures) {
  // Must read the same order withPictures writes, from index `first` up to `first + 4`.
  pictures.width = fields.optionalInteger(first);
  pictures.height = fields.optionalInteger(first + 1);
  pictures.frameRate = fields.optionalDouble(first + 2);
  pictures.codec = fields.text(first + 3);
  pictures.isSelected = fields.flag(first + 4);
}

std::string picturesText(const VideoTrackPictures& pictures) {
  // Starts with ", " and closes the record's parenthesis, so each caller's text ends without its
  // own ")".
  return ", width: " + text(pictures.width) + ", height: " + text(pictures.height) +
         ", frameRate: " + text(pictures.frameRate) + ", codec: " + text(pictures.codec) +
         ", isSelected: " + text(pictures.isSelected) + ")";
}

}  // namespace

// HVPMediaSelectionAudioTrackData.

ValueList HVPMediaSelectionAudioTrackData::toList() const {
  // The order here fixes the indices fromList reads, 0 to 4; a change must be made in both.
  return ValueList{Value(index), optional(displayName), optional(languageCode), Value(isSelected),
                   optional(commonMetadataTitle)};
}

HVPMediaSelectionAudioTrackData HVPMediaSelectionAudioTrackData::fromList(const ValueList& list) {
  FieldReader fields(list, 5, kTypeName);
  HVPMediaSelectionAudioTrackData record;
  record.index = fields.integer(0);
  record.displayName = fields.text(1);
  record.languageCode = fields.text(2);
  record.isSelected = fields.flag(3);
  record.commonMetadataTitle = fields.text(4);
  return record;
}

std::string HVPMediaSelectionAudioTrackData::description() const {
  return "HVPMediaSelectionAudioTrackData(index: " + std::to_string(index) +
         ", displayName: " + text(displayName) + ", languageCode: " + text(languageCode) +
         ", isSelected: " + text(isSelected) +
         ", commonMetadataTitle: " + text(commonMetadataTitle) + ")";
}

// HVPMediaSelectionVideoTrackData.

ValueList HVPMediaSelectionVideoTrackData::toList() const {
  // Own fields sit at 0 to 2, and the picture fields follow at 3 to 7.
  return withPictures(ValueList{Value(variantIndex), optional(label), optional(bitrate)}, *this);
}

HVPMediaSelectionVideoTrackData HVPMediaSelectionVideoTrackData::fromList(const ValueList& list) {
  FieldReader fields(list, 8, kTypeName);
  HVPMediaSelectionVideoTrackData record;
  record.variantIndex = fields.integer(0);
  record.label = fields.text(1);
  record.bitrate = fields.optionalInteger(2);
  readPictures(fields, 3, record);
  return record;
}

std::string HVPMediaSelectionVideoTrackData::description() const {
  return "HVPMediaSelectionVideoTrackData(variantIndex: " + std::to_string(variantIndex) +
         ", label: " + text(label) + ", bitrate: " + text(bitrate) + picturesText(*this);
}

// HVPAssetVideoTrackData.

ValueList HVPAssetVideoTrackData::toList() const {
  // Own fields sit at 0 to 1, and the picture fields follow at 2 to 6.
  return withPictures(ValueList{Value(trackId), optional(label)}, *this);
}

HVPAssetVideoTrackData HVPAssetVideoTrackData::fromList(const ValueList& list) {
  FieldReader fields(list, 7, kTypeName);
  HVPAssetVideoTrackData record;
  record.trackId = fields.integer(0);
  record.label = fields.text(1);
  readPictures(fields, 2, record);
  return record;
}

std::string HVPAssetVideoTrackData::description() const {
  return "HVPAssetVideoTrackData(trackId: " + std::to_string(trackId) + ", label: " + text(label) +
         picturesText(*this);
}

// HVPNativeVideoTrackData.

ValueList HVPNativeVideoTrackData::toList() const {
  // Either list may be absent and is then sent as null rather than as an empty list.
  return ValueList{optionalRecords(assetTracks), optionalRecords(mediaSelectionTracks)};
}

HVPNativeVideoTrackData HVPNativeVideoTrackData::fromList(const ValueList& list) {
  FieldReader fields(list, 2, kTypeName);
  HVPNativeVideoTrackData record;
  record.assetTracks = fields.records<HVPAssetVideoTrackData>(0);
  record.mediaSelectionTracks = fields.records<HVPMediaSelectionVideoTrackData>(1);
  return record;
}

std::string HVPNativeVideoTrackData::description() const {
  return "HVPNativeVideoTrackData(assetTracks: " + listText(assetTracks) +
         ", mediaSelectionTracks: " + listText(mediaSelectionTracks) + ")";
}

// The codec.

const std::shared_ptr<const FlutterStandardMessageCodec>& HVPVideoPlayerInstanceMessagesPigeonCodec() {
  return flutter::sharedPigeonCodec<HVPVideoPlayerInstanceMessagesPigeonCodecReader,
                                    HVPVideoPlayerInstanceMessagesPigeonCodecWriter>();
}

// Set-up.

namespace {

using Api = HVPVideoPlayerInstanceApi;
using Handler = std::function<void(Api& api, const ValueList& arguments, const FlutterReply& reply)>;

// argumentCount is checked by answer before the handler runs, so a handler may index its arguments
// up to that count.
struct Operation {
  const char* name;
  size_t argumentCount;
  Handler handler;
};

void replyStatus(const FlutterReply& reply, const Api::Status& status) {
  // Success carries null as its result, so every operation answered here replies either [null] or
  // an error list.
  reply(Value(status ? flutter::wrapError(*status) : flutter::wrapResult(Value())));
}

// An operation taking one argument of type T, read by `read`.
template <typename T>
Handler withArgument(ArgumentOr<T> (*read)(const ValueList&, size_t), Api::Status (Api::*call)(T)) {
  // If `read` reports an error, the reply is sent and the API method is never called.
  return [read, call](Api& api, const ValueList& arguments, const FlutterReply& reply) {
    auto argument = read(arguments, 0);
    if (auto* error = std::get_if<FlutterError>(&argument)) {
      reply(Value(flutter::wrapError(*error)));
      return;
    }
    replyStatus(reply, (api.*call)(std::get<T>(argument)));
  };
}

Handler withoutArgument(Api::Status (Api::*call)()) {
  return [call](Api& api, const ValueList&, const FlutterReply& reply) {
    replyStatus(reply, (api.*call)());
  };
}

void seekTo(Api& api, const ValueList& arguments, const FlutterReply& reply) {
  auto position = integerArgument(arguments, 0);
  if (auto* error = std::get_if<FlutterError>(&position)) {
    reply(Value(flutter::wrapError(*error)));
    return;
  }
  // The reply is captured by value and sent only when the API calls the completion, which may
  // happen after this function returns.
  api.seekTo(std::get<int64_t>(position), [reply](Api::Status status) { replyStatus(reply, status); });
}

void getAudioTracks(Api& api, const ValueList&, const FlutterReply& reply) {
  ValueList tracks;
  // Tracks are moved into the shared records; this operation has no error path and always replies
  // with a result list.
  for (auto& track : api.getAudioTracks()) {
    tracks.emplace_back(std::make_shared<const HVPMediaSelectionAudioTrackData>(std::move(track)));
  }
  reply(Value(flutter::wrapResult(Value(std::move(tracks)))));
}

void getVideoTracks(Api& api, const ValueList&, const FlutterReply& reply) {
  api.getVideoTracks([reply](std::optional<HVPNativeVideoTrackData> data, Api::Status status) {
    // The status is checked first, so any data that comes with an error is dropped; on success,
    // absent data replies [null].
    if (status) {
      reply(Value(flutter::wrapError(*status)));
    } else {
      reply(Value(flutter::wrapResult(
          data ? Value(std::make_shared<const HVPNativeVideoTrackData>(std::move(*data))) : Value())));
    }
  });
}

const std::vector<Operation>& operations() {
  // Built once, on the first call; each of the thirteen names maps to exactly one Api member, and
  // the counts are 1 for the setters, seekTo and the selectors and 0 for the rest.
  static const std::vector<Operation> table = {
      {"setLooping", 1, withArgument<bool>(boolArgument, &Api::setLooping)},
      {"setVolume", 1, withArgument<double>(doubleArgument, &Api::setVolume)},
      {"setPlaybackSpeed", 1, withArgument<double>(doubleArgument, &Api::setPlaybackSpeed)},
      {"play", 0, withoutArgument(&Api::play)},
      {"getPosition", 0,
       [](Api& api, const ValueList&, const FlutterReply& reply) {
         // position() cannot report an error, so the position is always wrapped as a result.
         reply(Value(flutter::wrapResult(Value(api.position()))));
       }},
      {"seekTo", 1, seekTo},
      {"pause", 0, withoutArgument(&Api::pause)},
      {"dispose", 0, withoutArgument(&Api::dispose)},
      {"getAudioTracks", 0, getAudioTracks},
      {"selectAudioTrack", 1, withArgument<int64_t>(integerArgument, &Api::selectAudioTrackAtIndex)},
      {"getVideoTracks", 0, getVideoTracks},
      {"selectVideoTrack", 1,
       withArgument<int64_t>(integerArgument, &Api::selectVideoTrackWithBitrate)},
      {"setPreventsDisplaySleepDuringVideoPlayback", 1,
       withArgument<bool>(boolArgument, &Api::setPreventsDisplaySleepDuringVideoPlayback)},
  };
  return table;
}

void answer(Api& api, const Operation& operation, const Value& message, const FlutterReply& reply) {
  // The message must be a list holding the operation's argument count; otherwise the error reply
  // is sent and the handler is skipped.
  auto list = argumentList(message, operation.argumentCount, operation.name);
  if (auto* error = std::get_if<FlutterError>(&list)) {
    reply(Value(flutter::wrapError(*error)));
    return;
  }
  operation.handler(api, *std::get<0>(list), reply);
}

}  // namespace

void SetUpHVPVideoPlayerInstanceApiWithSuffix(const std::shared_ptr<FlutterBinaryMessenger>& messenger,
                                              const std::shared_ptr<HVPVideoPlayerInstanceApi>& api,
                                              const std::string& messageChannelSuffix) {
  // The base name "VideoPlayerInstanceApi" together with the suffix selects this player's
  // channels; the whole table and answer are handed over in one call.
  setUpOperations(messenger, "VideoPlayerInstanceApi", api, messageChannelSuffix,
                  HVPVideoPlayerInstanceMessagesPigeonCodec(), operations(), answer);
}

}  // namespace movie_player_avfoundation
