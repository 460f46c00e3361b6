// The per-player message-channel layer of the video player: the track records (types 129 to 132)
// with the codec that carries them, the operations every player answers, and the set-up of
// "dev.flutter.pigeon.movie_player_avfoundation.VideoPlayerInstanceApi.<operation>[.<suffix>]".
// Replies are one-element lists, or [code, message, details] for a FlutterError.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/flutter/flutter_binary_messenger.h"
#include "platform/flutter/flutter_codec.h"
#include "platform/flutter/flutter_standard_codec.h"
#include "platform/flutter/generated_message_support.h"
#include "plugins/movie_player_avfoundation/message_layer.g.h"

namespace movie_player_avfoundation {

struct HVPMediaSelectionAudioTrackData : MessageRecord<HVPMediaSelectionAudioTrackData> {
  static constexpr const char* kTypeName = "HVPMediaSelectionAudioTrackData";
  int64_t index = 0;
  std::optional<std::string> displayName;
  std::optional<std::string> languageCode;
  bool isSelected = false;
  std::optional<std::string> commonMetadataTitle;

  flutter::ValueList toList() const;
  // Raises FlutterCodecError for a list of the wrong shape or types.
  static HVPMediaSelectionAudioTrackData fromList(const flutter::ValueList& list);
  std::string description() const;
};

// What both kinds of video track tell of their pictures, the last fields of each.
struct VideoTrackPictures {
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  std::optional<double> frameRate;
  std::optional<std::string> codec;
  bool isSelected = false;
};

struct HVPMediaSelectionVideoTrackData : MessageRecord<HVPMediaSelectionVideoTrackData>,
                                         VideoTrackPictures {
  static constexpr const char* kTypeName = "HVPMediaSelectionVideoTrackData";
  int64_t variantIndex = 0;
  std::optional<std::string> label;
  std::optional<int64_t> bitrate;

  flutter::ValueList toList() const;
  static HVPMediaSelectionVideoTrackData fromList(const flutter::ValueList& list);
  std::string description() const;
};

struct HVPAssetVideoTrackData : MessageRecord<HVPAssetVideoTrackData>, VideoTrackPictures {
  static constexpr const char* kTypeName = "HVPAssetVideoTrackData";
  int64_t trackId = 0;
  std::optional<std::string> label;

  flutter::ValueList toList() const;
  static HVPAssetVideoTrackData fromList(const flutter::ValueList& list);
  std::string description() const;
};

struct HVPNativeVideoTrackData : MessageRecord<HVPNativeVideoTrackData> {
  static constexpr const char* kTypeName = "HVPNativeVideoTrackData";
  std::optional<std::vector<HVPAssetVideoTrackData>> assetTracks;
  std::optional<std::vector<HVPMediaSelectionVideoTrackData>> mediaSelectionTracks;

  flutter::ValueList toList() const;
  static HVPNativeVideoTrackData fromList(const flutter::ValueList& list);
  std::string description() const;
};

// The records by type, 129 to 132.
using HVPVideoPlayerInstanceMessagesRecords =
    MessageRecords<129, HVPMediaSelectionAudioTrackData, HVPMediaSelectionVideoTrackData,
                   HVPAssetVideoTrackData, HVPNativeVideoTrackData>;

using HVPVideoPlayerInstanceMessagesPigeonCodecReader =
    flutter::PigeonCodecReader<HVPVideoPlayerInstanceMessagesRecords>;
using HVPVideoPlayerInstanceMessagesPigeonCodecWriter =
    flutter::PigeonCodecWriter<HVPVideoPlayerInstanceMessagesRecords>;

// The one codec that every player's channels use.
const std::shared_ptr<const FlutterStandardMessageCodec>&
HVPVideoPlayerInstanceMessagesPigeonCodec();

// What a player answers. An operation returning an error replies [code, message, details].
class HVPVideoPlayerInstanceApi {
 public:
  using Status = std::optional<FlutterError>;
  virtual ~HVPVideoPlayerInstanceApi() = default;
  virtual Status setLooping(bool looping) = 0;
  virtual Status setVolume(double volume) = 0;
  virtual Status setPlaybackSpeed(double speed) = 0;
  virtual Status play() = 0;
  virtual int64_t position() = 0;
  virtual void seekTo(int64_t position, std::function<void(Status)> completion) = 0;
  virtual Status pause() = 0;
  virtual Status dispose() = 0;
  virtual std::vector<HVPMediaSelectionAudioTrackData> getAudioTracks() = 0;
  virtual Status selectAudioTrackAtIndex(int64_t index) = 0;
  virtual void getVideoTracks(
      std::function<void(std::optional<HVPNativeVideoTrackData>, Status)> completion) = 0;
  virtual Status selectVideoTrackWithBitrate(int64_t bitrate) = 0;
  virtual Status setPreventsDisplaySleepDuringVideoPlayback(bool prevents) = 0;
};

// Installs the thirteen handlers (each keeping `api` alive), or removes them when `api` is null.
void SetUpHVPVideoPlayerInstanceApiWithSuffix(
    const std::shared_ptr<FlutterBinaryMessenger>& messenger,
    const std::shared_ptr<HVPVideoPlayerInstanceApi>& api, const std::string& messageChannelSuffix);

}  // namespace movie_player_avfoundation
