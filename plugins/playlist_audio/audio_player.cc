/*
 * Creates one player on its own three channels and answers the Dart side's method calls for it. A
 * static table maps each method name to a handler. Each handler reads its arguments through
 * AudioArguments, clamps or checks them, calls the queue, transport or edit code, and then
 * answers. Most handlers answer at once with an empty map; "load", "play" and "seek" answer later,
 * from the code they call. Disposal answers any pending calls, releases the queue player and its
 * observers, and detaches the channels, and running it twice does nothing.
 */
#include "plugins/playlist_audio/audio_player.h"

#include <algorithm>

#include "plugins/playlist_audio/audio_method_table.h"
#include "plugins/playlist_audio/audio_player_exception.h"
#include "plugins/playlist_audio/media_time.h"

namespace playlist_audio {
namespace {

// The platform plays rates from 1/32 to 32 and volumes from silence (0) to full (1); clamping
// in double first also keeps the float conversion defined.
constexpr double kMinSpeed = 1.0 / 32;
constexpr double kMaxSpeed = 32.0;

// The success answer of most handlers, built fresh for each call.
flutter::Value emptyMap() { return flutter::ValueMap{}; }

}  // namespace

std::shared_ptr<AudioPlayer> AudioPlayer::create(std::shared_ptr<FlutterBinaryMessenger> messenger,
                                                 const std::string& playerId,
                                                 const flutter::Value& loadConfiguration) {
  // The constructor is private, so make_shared cannot reach it; the pointer is wrapped directly.
  std::shared_ptr<AudioPlayer> player(new AudioPlayer(messenger, playerId));
  // The load control exists before the handler is installed, so no call can reach a player without
  // one.
  player->configureLoadControl(loadConfiguration);
  // The handler holds only a weak pointer, so the channel does not keep the player alive through a
  // player, channel, handler, player cycle.
  std::weak_ptr<AudioPlayer> weak = player;
  player->method_channel_->setMethodCallHandler(
      [weak](const FlutterMethodCall& call, FlutterResult result) {
        if (auto target = weak.lock()) {
          target->handleMethodCall(call, std::move(result));
        } else {
          // Once the player is gone, calls still on its channel are answered as not implemented.
          result(FlutterMethodNotImplemented);
        }
      });
  return player;
}

// Each channel name is a prefix plus the player id; for id "7" the method channel is
// "com.quillmark.playlist_audio.methods.7".
AudioPlayer::AudioPlayer(const std::shared_ptr<FlutterBinaryMessenger>& messenger,
                         const std::string& playerId)
    : method_channel_(FlutterMethodChannel::methodChannelWithName(
          kPlayerMethodChannelPrefix + playerId, messenger)),
      event_channel_(BetterEventChannel::create(kPlayerEventChannelPrefix + playerId, messenger)),
      data_event_channel_(
          BetterEventChannel::create(kPlayerDataChannelPrefix + playerId, messenger)) {}

AudioPlayer::~AudioPlayer() = default;

// Only the null value skips the configuration: a missing one counts as present and empty.
void AudioPlayer::configureLoadControl(const flutter::Value& loadConfiguration) {
  // A fresh load control is made even for a null configuration, so load_control_ is never null
  // after create.
  load_control_ = std::make_shared<LoadControl>();
  if (loadConfiguration.isNull()) return;
  const auto* darwin = loadConfiguration.find("darwinLoadControl");
  // A null darwinLoadControl also keeps the defaults, while a missing one reads every key as
  // missing.
  if (darwin != nullptr && darwin->isNull()) return;
  // A copy of the entry, or nullopt when the map or the key is missing, so an absent value stays
  // apart from a null one.
  auto entry = [darwin](std::string_view key) -> std::optional<flutter::Value> {
    const auto* value = darwin != nullptr ? darwin->find(key) : nullptr;
    return value != nullptr ? std::optional<flutter::Value>(*value) : std::nullopt;
  };
  // A missing flag reads false, so a present configuration without
  // "automaticallyWaitsToMinimizeStalling" turns the field's default of true into false.
  auto flag = [&entry](std::string_view key) {
    auto value = entry(key);
    return value && value->boolValue();
  };
  load_control_->setPreferredForwardBufferDuration(entry("preferredForwardBufferDuration"));
  load_control_->setCanUseNetworkResourcesForLiveStreamingWhilePaused(
      flag("canUseNetworkResourcesForLiveStreamingWhilePaused"));
  load_control_->setPreferredPeakBitRate(entry("preferredPeakBitRate"));
  automatically_waits_to_minimize_stalling_ = flag("automaticallyWaitsToMinimizeStalling");
}

void AudioPlayer::dispose(bool silently) {
  // The first call sets disposed_, so any later call returns here.
  if (disposed_) return;
  disposed_ = true;
  // The pending load is answered with an error before its item and engine are torn down.
  answerPendingLoad(FlutterError{"10000000", "Connection aborted", nullptr});
  if (player_) {
    if (processing_state_ != ProcessingState::idle) {
      player_->pause();
      // The position is taken after the pause, so the final event carries where play stopped.
      updatePosition();
      if (!silently) broadcastPlaybackEvent();
      processing_state_ = ProcessingState::idle;
    }
    for (const auto& leaf : indexed_audio_sources_) {
      removeLeafObservers(*leaf);
      // Seeks a leaf has queued are dropped, so none runs against the released engine.
      leaf->dropQueuedSeek();
    }
    indexed_audio_sources_.clear();
    audio_source_.reset();
    // The engine's own observers go before the last reference to it is dropped.
    player_->removeObserver(*this, "currentItem");
    player_->removeObserver(*this, "timeControlStatus");
    player_.reset();
  }
  answerPendingPlay();
  // Observers of items that are no longer leaves (a loop's second items) go too.
  while (!observed_items_.empty()) {
    // Entries whose item is not an IndexedPlayerItem are erased here; the loop relies on
    // removeItemObservers to erase the others, or it would not end.
    auto item = std::dynamic_pointer_cast<IndexedPlayerItem>(observed_items_.begin()->second.item);
    if (item) {
      removeItemObservers(item);
    } else {
      observed_items_.erase(observed_items_.begin());
    }
  }
  event_channel_->dispose();
  data_event_channel_->dispose();
  // Clearing the handler drops the weak-pointer lambda; calls after this reach no handler.
  method_channel_->setMethodCallHandler(nullptr);
}

void AudioPlayer::handleMethodCall(const FlutterMethodCall& call, FlutterResult result) {
  // Built once and shared by every player. "setSkipSilence" and "setAndroidAudioAttributes" go to
  // handleIgnored, which reports success and changes nothing.
  static const MethodTable<AudioPlayer> kMethods = {
      {"load", &AudioPlayer::handleLoad},
      {"play", &AudioPlayer::handlePlay},
      {"pause", &AudioPlayer::handlePause},
      {"setVolume", &AudioPlayer::handleSetVolume},
      {"setSkipSilence", &AudioPlayer::handleIgnored},
      {"setSpeed", &AudioPlayer::handleSetSpeed},
      {"setLoopMode", &AudioPlayer::handleSetLoopMode},
      {"setShuffleMode", &AudioPlayer::handleSetShuffleMode},
      {"setShuffleOrder", &AudioPlayer::handleSetShuffleOrder},
      {"setAutomaticallyWaitsToMinimizeStalling", &AudioPlayer::handleSetAutomaticallyWaits},
      {"setCanUseNetworkResourcesForLiveStreamingWhilePaused",
       &AudioPlayer::handleSetCanUseNetwork},
      {"setPreferredPeakBitRate", &AudioPlayer::handleSetPreferredPeakBitRate},
      {"setAllowsExternalPlayback", &AudioPlayer::handleSetAllowsExternalPlayback},
      {"seek", &AudioPlayer::handleSeek},
      {"concatenatingInsertAll", &AudioPlayer::handleInsertAll},
      {"concatenatingRemoveRange", &AudioPlayer::handleRemoveRange},
      {"concatenatingMove", &AudioPlayer::handleMove},
      {"setAndroidAudioAttributes", &AudioPlayer::handleIgnored},
  };
  dispatchMethodCall(*this, kMethods, call, result);
}

void AudioPlayer::handleLoad(const AudioArguments& arguments, const FlutterResult& result) {
  const auto* source = arguments.entry("audioSource");
  // Both read nullopt when missing or null; a missing position becomes kCMTimeInvalid and a
  // missing source the null value.
  auto initialPosition = arguments.integerOrNull("initialPosition");
  auto initialIndex = arguments.integerOrNull("initialIndex");
  // The result is handed on: load keeps it and answers once the item settles or fails.
  load(source != nullptr ? *source : flutter::Value(),
       initialPosition ? timeFromMicroseconds(*initialPosition) : kCMTimeInvalid, initialIndex,
       result);
}

// play keeps the result too; dispose answers it when it is still pending.
void AudioPlayer::handlePlay(const AudioArguments&, const FlutterResult& result) { play(result); }

void AudioPlayer::handlePause(const AudioArguments&, const FlutterResult& result) {
  pause();
  result(emptyMap());
}

void AudioPlayer::handleSetVolume(const AudioArguments& arguments, const FlutterResult& result) {
  // finiteNumber raises for NaN or infinity before the clamp, so 1.7 plays at 1.0 and -0.2 at 0.
  setVolume(static_cast<float>(std::clamp(arguments.finiteNumber("volume"), 0.0, 1.0)));
  result(emptyMap());
}

void AudioPlayer::handleIgnored(const AudioArguments&, const FlutterResult& result) {
  result(emptyMap());
}

void AudioPlayer::handleSetSpeed(const AudioArguments& arguments, const FlutterResult& result) {
  // For example, 0.01 becomes 1/32 (0.03125) and 100 becomes 32.
  setSpeed(static_cast<float>(std::clamp(arguments.finiteNumber("speed"), kMinSpeed, kMaxSpeed)));
  result(emptyMap());
}

void AudioPlayer::handleSetLoopMode(const AudioArguments& arguments, const FlutterResult& result) {
  // int32 raises for values outside the 32-bit range; others reach setLoopMode unchanged.
  setLoopMode(arguments.int32("loopMode"));
  result(emptyMap());
}

void AudioPlayer::handleSetShuffleMode(const AudioArguments& arguments,
                                       const FlutterResult& result) {
  // Only 1 enables shuffle; any other integer, and a missing key (read as 0), disables it.
  setShuffleModeEnabled(arguments.integer("shuffleMode") == 1);
  result(emptyMap());
}

void AudioPlayer::handleSetShuffleOrder(const AudioArguments& arguments,
                                        const FlutterResult& result) {
  const auto* source = arguments.entry("audioSource");
  setShuffleOrder(source != nullptr ? *source : flutter::Value());
  result(emptyMap());
}

void AudioPlayer::handleSetAutomaticallyWaits(const AudioArguments& arguments,
                                              const FlutterResult& result) {
  setAutomaticallyWaitsToMinimizeStalling(arguments.boolean("enabled"));
  result(emptyMap());
}

void AudioPlayer::handleSetCanUseNetwork(const AudioArguments& arguments,
                                         const FlutterResult& result) {
  setCanUseNetworkResourcesForLiveStreamingWhilePaused(arguments.boolean("enabled"));
  result(emptyMap());
}

void AudioPlayer::handleSetPreferredPeakBitRate(const AudioArguments& arguments,
                                                const FlutterResult& result) {
  const auto* bitRate = arguments.entry("bitRate");
  // A missing, null or numeric bitRate passes and anything else raises before any change; missing
  // becomes nullopt, while null passes as the null value.
  if (bitRate != nullptr && !bitRate->isNull() && !bitRate->isNumber()) {
    throw AudioPlayerException("bitRate must be a number");
  }
  setPreferredPeakBitRate(bitRate != nullptr ? std::optional<flutter::Value>(*bitRate)
                                             : std::nullopt);
  result(emptyMap());
}

void AudioPlayer::handleSetAllowsExternalPlayback(const AudioArguments& arguments,
                                                  const FlutterResult& result) {
  // Read as an integer, where only 1 allows it.
  setAllowsExternalPlayback(arguments.integer("allowsExternalPlayback") == 1);
  result(emptyMap());
}

void AudioPlayer::handleSeek(const AudioArguments& arguments, const FlutterResult& result) {
  auto position = arguments.integerOrNull("position");
  // A missing or null position becomes positive infinity. The completion ignores its flag, so the
  // call is answered with success once the seek ends.
  seek(position ? timeFromMicroseconds(*position) : kCMTimePositiveInfinity,
       arguments.integerOrNull("index"), [result](bool) { result(emptyMap()); });
}

void AudioPlayer::handleInsertAll(const AudioArguments& arguments, const FlutterResult& result) {
  // All arguments, including the shuffle order, are read before the edit runs, so a bad argument
  // raises with the tree unchanged. A missing "index" reads as 0, and a negative one appends.
  concatenatingInsertAll(arguments.string("id"), arguments.integer("index"),
                         arguments.list("children"),
                         readShuffleOrder(arguments.entry("shuffleOrder")));
  result(emptyMap());
}

void AudioPlayer::handleRemoveRange(const AudioArguments& arguments, const FlutterResult& result) {
  concatenatingRemoveRange(arguments.string("id"), arguments.integer("startIndex"),
                           arguments.integer("endIndex"),
                           readShuffleOrder(arguments.entry("shuffleOrder")));
  result(emptyMap());
}

void AudioPlayer::handleMove(const AudioArguments& arguments, const FlutterResult& result) {
  concatenatingMove(arguments.string("id"), arguments.integer("currentIndex"),
                    arguments.integer("newIndex"),
                    readShuffleOrder(arguments.entry("shuffleOrder")));
  result(emptyMap());
}

}  // namespace playlist_audio
