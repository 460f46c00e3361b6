// Playing, pausing, the setters, seeking, and the processing state kept in step with the engine.
#include <cstdlib>

#include "platform/foundation/ns_date.h"
#include "plugins/playlist_audio/audio_player.h"
#include "plugins/playlist_audio/audio_player_exception.h"
#include "plugins/playlist_audio/media_time.h"

namespace playlist_audio {
namespace {

// Seeks to another leaf that land this close to where it already stands are skipped.
constexpr int32_t kCloseEnoughMilliseconds = 100;

// The new value of an observed change, when it is of type T.
template <typename T>
const T* newValueAs(const std::optional<AnyValue::Dictionary>& change) {
  const AnyValue* value = change ? findValue(*change, NSKeyValueChangeNewKey) : nullptr;
  return value != nullptr ? value->getIf<T>() : nullptr;
}

}  // namespace

void AudioPlayer::play(FlutterResult result) {
  if (playing_) {
    if (result) result(flutter::ValueMap{});
    return;
  }
  if (result) {
    answerPendingPlay();
    play_result_ = std::move(result);
  }
  playing_ = true;
  if (player_) player_->setRate(speed_);
  updatePosition();
}

void AudioPlayer::pause() {
  if (!playing_) return;
  playing_ = false;
  if (player_) player_->pause();
  updatePosition();
  broadcastPlaybackEvent();
  answerPendingPlay();
}

void AudioPlayer::complete() {
  updatePosition();
  processing_state_ = ProcessingState::completed;
  broadcastPlaybackEvent();
  answerPendingPlay();
}

void AudioPlayer::setVolume(float volume) {
  volume_ = volume;
  if (player_) player_->setVolume(volume);
}

void AudioPlayer::setSpeed(float speed) {
  speed_ = speed;
  // A list that completed stands paused at its end: the speed applies when it plays again.
  if (playing_ && player_ && processing_state_ != ProcessingState::completed) {
    player_->setRate(speed);
  }
  // The Dart side counts on from the newest event at the speed it set: from here on, that must
  // be an event taken at the change.
  restampAndBroadcast();
}

void AudioPlayer::setAutomaticallyWaitsToMinimizeStalling(bool waits) {
  automatically_waits_to_minimize_stalling_ = waits;
  if (player_) player_->setAutomaticallyWaitsToMinimizeStalling(waits);
}

void AudioPlayer::setAllowsExternalPlayback(bool allows) {
  allows_external_playback_ = allows;
  if (player_) player_->setAllowsExternalPlayback(allows);
}

void AudioPlayer::setCanUseNetworkResourcesForLiveStreamingWhilePaused(bool can) {
  load_control_->setCanUseNetworkResourcesForLiveStreamingWhilePaused(can);
  for (const auto& leaf : indexed_audio_sources_) {
    leaf->applyCanUseNetworkResourcesForLiveStreamingWhilePaused();
  }
}

void AudioPlayer::setPreferredPeakBitRate(std::optional<flutter::Value> bitRate) {
  load_control_->setPreferredPeakBitRate(std::move(bitRate));
  for (const auto& leaf : indexed_audio_sources_) leaf->applyPreferredPeakBitRate();
}

void AudioPlayer::seek(CMTime position, std::optional<int64_t> index, SeekCompletion completion) {
  int count = static_cast<int>(indexed_audio_sources_.size());
  if (index && (*index < 0 || *index >= count)) {
    // Checked before anything changes: the call fails and the player stays as it was.
    throw AudioPlayerException("seek index outside the sequence");
  }
  if (processing_state_ == ProcessingState::idle || processing_state_ == ProcessingState::loading ||
      count == 0 || !player_) {
    completion(false);
    return;
  }
  int target = index ? static_cast<int>(*index) : index_;
  ++seek_generation_;
  empty_item_ends_ = 0;
  if (target == index_) {
    if (playing_) player_->pause();
    seek_pos_ = position;
    enterBuffering();
    updatePosition();
    broadcastPlaybackEvent();
    currentLeaf()->seek(position,
                        settleWhenSeekEnds(&AudioPlayer::settleSeekOnSameLeaf, completion));
    return;
  }
  if (playing_) player_->pause();
  // The leaf leaves the queue (which rewinds it for later): a seek waiting for its item would
  // wait for good.
  if (auto leaf = currentLeaf()) leaf->dropQueuedSeek();
  seek_pos_ = position;
  updatePosition();
  enqueueFrom(target);
  auto leaf = currentLeaf();
  int32_t distance = millisecondsFromTime(CMTimeSubtract(leafPosition(*leaf), position));
  if (std::abs(static_cast<int64_t>(distance)) <= kCloseEnoughMilliseconds) {
    seek_pos_ = kCMTimeInvalid;
    // Play moved on: a list that had completed no longer has.
    if (processing_state_ == ProcessingState::completed) {
      enterBuffering();
      followBufferOf(player_->currentItem().get());
    }
    resumeIfPlaying();
    // Where the leaf stands, not the target it was close enough to.
    restampAndBroadcast();
    completion(true);
    return;
  }
  enterBuffering();
  updatePosition();
  broadcastPlaybackEvent();
  leaf->seek(position, settleWhenSeekEnds(&AudioPlayer::settleSeekOnOtherLeaf, completion));
}

AudioPlayer::SeekCompletion AudioPlayer::settleWhenSeekEnds(void (AudioPlayer::*settle)(),
                                                            SeekCompletion completion) {
  return [weak = weak_from_this(), settle, completion = std::move(completion),
          generation = seek_generation_](bool finished) {
    auto self = weak.lock();
    if (self && self->player_ && generation == self->seek_generation_) {
      // The seek is over: positions are where the item landed (a target past the end lands at
      // the end), taken now.
      self->seek_pos_ = kCMTimeInvalid;
      ((*self).*settle)();
      self->restampAndBroadcast();
    }
    completion(finished);
  };
}

void AudioPlayer::settleSeekOnSameLeaf() {
  updatePosition();
  if (playing_) {
    player_->setRate(speed_);
    return;
  }
  followBufferOf(player_->currentItem().get());
  updatePosition();
  if (processing_state_ != ProcessingState::buffering) broadcastPlaybackEvent();
}

void AudioPlayer::settleSeekOnOtherLeaf() {
  const auto& current = player_->currentItem();
  auto leaf = currentLeaf();
  if (!playing_ && (!buffer_unconfirmed_ || (current && current->isPlaybackBufferFull())) && leaf &&
      leaf->playerItem() && leaf->playerItem()->status() == AVPlayerItemStatusReadyToPlay) {
    leaveBuffering();
    updatePosition();
    broadcastPlaybackEvent();
  }
  resumeIfPlaying();
}

void AudioPlayer::resumeIfPlaying() {
  if (playing_ && player_) player_->setRate(speed_);
}

void AudioPlayer::enterBuffering() {
  if (processing_state_ != ProcessingState::idle) processing_state_ = ProcessingState::buffering;
}

void AudioPlayer::leaveBuffering() {
  if (processing_state_ == ProcessingState::loading ||
      processing_state_ == ProcessingState::buffering) {
    processing_state_ = ProcessingState::ready;
  }
}

void AudioPlayer::followBufferOf(const AVPlayerItem* item) {
  // A list that completed stays so while the engine stands paused at its end, whatever item an
  // edit brings forward and however its buffer fills: only playing again ends the completion.
  if (processing_state_ == ProcessingState::completed && (!player_ || player_->rate() == 0.0f)) {
    return;
  }
  if (item != nullptr && item->isPlaybackBufferEmpty()) {
    enterBuffering();
  } else {
    leaveBuffering();
  }
}

void AudioPlayer::updatePosition() {
  update_position_ = getCurrentPosition();
  update_time_ = static_cast<int64_t>(NSDate().timeIntervalSince1970() * 1000.0);
}

void AudioPlayer::observeValueForKeyPath(const std::optional<std::string>& keyPath,
                                         const std::shared_ptr<NSObject>& object,
                                         const std::optional<AnyValue::Dictionary>& change,
                                         void* /*context*/) {
  if (!keyPath) return;
  auto item = std::dynamic_pointer_cast<AVPlayerItem>(object);
  if (*keyPath == "status") {
    const auto* status = newValueAs<int64_t>(change);
    auto known = status != nullptr ? static_cast<AVPlayerItemStatus>(*status)
                                   : AVPlayerItemStatusUnknown;
    if (item) onItemStatusChanged(item, known);
  } else if (*keyPath == "playbackBufferEmpty" || *keyPath == "playbackBufferFull") {
    if (item) onItemBufferChanged(*item);
  } else if (*keyPath == "timeControlStatus") {
    if (const auto* status = newValueAs<int64_t>(change)) {
      onTimeControlStatusChanged(static_cast<AVPlayerTimeControlStatus>(*status));
    }
  } else if (*keyPath == "currentItem") {
    const auto* current = newValueAs<std::shared_ptr<NSObject>>(change);
    currentItemChanged(current ? std::dynamic_pointer_cast<AVPlayerItem>(*current) : nullptr);
  } else if (*keyPath == "loadedTimeRanges") {
    if (item) onLoadedTimeRangesChanged(*item);
  }
}

// Holds the item through the leaf's queued seek and the answers below.
void AudioPlayer::onItemStatusChanged(std::shared_ptr<AVPlayerItem> item,
                                      AVPlayerItemStatus status) {
  if (auto indexed = std::dynamic_pointer_cast<IndexedPlayerItem>(item)) {
    if (auto leaf = indexed->audioSource()) leaf->onStatusChanged(status);
  }
  if (!isCurrentItem(*item)) return;
  if (status == AVPlayerItemStatusFailed) {
    sendErrorForItem(item);
    return;
  }
  if (status != AVPlayerItemStatusReadyToPlay) return;
  if (playing_) {
    if (player_->timeControlStatus() == AVPlayerTimeControlStatusWaitingToPlayAtSpecifiedRate) {
      enterBuffering();
    } else {
      leaveBuffering();
    }
  } else {
    followBufferOf(item.get());
  }
  updatePosition();
  broadcastPlaybackEvent();
  answerPendingLoad();
}

void AudioPlayer::onItemBufferChanged(AVPlayerItem& item) {
  if (!isCurrentItem(item) || CMTIME_IS_VALID(seek_pos_) || playing_) return;
  followBufferOf(&item);
  updatePosition();
  broadcastPlaybackEvent();
}

void AudioPlayer::onTimeControlStatusChanged(AVPlayerTimeControlStatus status) {
  if (status == AVPlayerTimeControlStatusPlaying) {
    leaveBuffering();
  } else if (status == AVPlayerTimeControlStatusWaitingToPlayAtSpecifiedRate) {
    if (processing_state_ != ProcessingState::completed) enterBuffering();
  } else {
    return;
  }
  updatePosition();
  broadcastPlaybackEvent();
}

void AudioPlayer::onLoadedTimeRangesChanged(AVPlayerItem& item) {
  if (!isCurrentItem(item)) return;
  int32_t buffered = getBufferedPosition();
  if (buffered == buffered_position_) return;
  buffered_position_ = buffered;
  broadcastPlaybackEvent();
}

}  // namespace playlist_audio
