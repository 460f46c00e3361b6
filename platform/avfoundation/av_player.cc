/*
 * Keeps a player's current item, rate and time-control status in step. Every constructed player
 * registers with AVCensus, so the static item callbacks can find the players showing an item. Rate
 * and item changes end in updateTimeControlStatus, which derives paused, playing or waiting from
 * the rate and the item's readiness and buffer. It also starts or stops the item's timebase, and
 * sends key-value notices only when the status changes. At an item's end, the player's action is
 * read before the end notification is posted.
 */
#include "platform/avfoundation/av_player.h"

#include "platform/avfoundation/av_census.h"
#include "platform/avfoundation/av_player_item_notifications.h"
#include "platform/avfoundation/av_queue_player.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/dispatch/dispatch_queue.h"

AVPlayer::AVPlayer() { AVCensus<AVPlayer>::shared().add(this); }

AVPlayer::AVPlayer(std::shared_ptr<AVPlayerItem> item) : current_item_(std::move(item)) {
  AVCensus<AVPlayer>::shared().add(this);
  if (current_item_) {
    current_item_->shownByPlayer(true);
    current_item_->loadFromLibraryIfBacked();
  }
}

// The item hears it is no longer shown before the player leaves the census.
AVPlayer::~AVPlayer() {
  if (current_item_) current_item_->shownByPlayer(false);
  AVCensus<AVPlayer>::shared().remove(this);
}

void AVPlayer::replaceCurrentItemWithItem(std::shared_ptr<AVPlayerItem> item) {
  // Replacing the item with itself does nothing, so its pending seeks survive; otherwise the
  // outgoing item's seeks are cancelled first.
  if (item == current_item_) return;
  if (current_item_) current_item_->cancelPendingSeeks();
  setCurrentItem(std::move(item));
}

void AVPlayer::setVolume(float volume) {
  volume_ = volume;
  if (current_item_) current_item_->setPlaybackVolume(volume);
}

void AVPlayer::setRate(float rate) {
  willChangeValueForKey("rate");
  rate_ = rate;
  didChangeValueForKey("rate");
  // Rate notices are sent on every call, even for the same value. The status and timebase follow
  // in updateTimeControlStatus.
  updateTimeControlStatus();
}

CMTime AVPlayer::currentTime() const {
  return current_item_ ? current_item_->currentTime() : kCMTimeInvalid;
}

void AVPlayer::seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter,
                          AVPlayerItem::SeekCompletion completionHandler) {
  if (current_item_) {
    current_item_->seekToTime(time, toleranceBefore, toleranceAfter, std::move(completionHandler));
  } else if (completionHandler) {
    // With no item the completion still runs with false, later on the main queue, so a caller
    // hears back but never inside this call.
    dispatch_get_main_queue()->async([completion = std::move(completionHandler)] {
      completion(false);
    });
  }
}

void AVPlayer::setCurrentItem(std::shared_ptr<AVPlayerItem> item) {
  willChangeValueForKey("currentItem");
  if (current_item_) {
    // The outgoing item's timebase stops, so its time stays where it was left.
    current_item_->setTimebaseRate(0.0f);
    current_item_->shownByPlayer(false);
  }
  current_item_ = std::move(item);
  if (current_item_) {
    current_item_->shownByPlayer(true);
    current_item_->setPlaybackVolume(volume_);
    current_item_->loadFromLibraryIfBacked();
    // It plays from the moment it is current: what observers of the change take from it then
    // (its time, with when they took it) stays true as it runs on.
    if (timeControlStatusNow() == AVPlayerTimeControlStatusPlaying) {
      current_item_->setTimebaseRate(rate_);
    }
  }
  didChangeValueForKey("currentItem");
  updateTimeControlStatus();
}

AVPlayerTimeControlStatus AVPlayer::timeControlStatusNow() const {
  // A zero rate is paused whatever the item. A nonzero rate plays only with a ready item whose
  // buffer is not empty; otherwise it waits, including when there is no item.
  if (rate_ == 0.0f) return AVPlayerTimeControlStatusPaused;
  if (current_item_ && current_item_->status() == AVPlayerItemStatusReadyToPlay &&
      !current_item_->isPlaybackBufferEmpty()) {
    return AVPlayerTimeControlStatusPlaying;
  }
  return AVPlayerTimeControlStatusWaitingToPlayAtSpecifiedRate;
}

void AVPlayer::updateTimeControlStatus() { setTimeControlStatus(timeControlStatusNow()); }

void AVPlayer::setTimeControlStatus(AVPlayerTimeControlStatus status) {
  // The item's time moves only while it plays.
  if (current_item_) {
    // The timebase rate is set even when the status is unchanged, so a new rate while playing
    // still reaches the item.
    current_item_->setTimebaseRate(status == AVPlayerTimeControlStatusPlaying ? rate_ : 0.0f);
  }
  if (status == time_control_status_) return;
  willChangeValueForKey("timeControlStatus");
  time_control_status_ = status;
  didChangeValueForKey("timeControlStatus");
}

AnyValue AVPlayer::valueForKey(const std::string& key) const {
  if (key == "currentItem") return current_item_;
  if (key == "rate") return double{rate_};
  if (key == "timeControlStatus") return int64_t{time_control_status_};
  return AnyValue();
}

// One item may be current in several players, so each live player showing it recomputes its
// status.
void AVPlayer::itemDidChangeState(const AVPlayerItem& item) {
  for (const auto& player : AVCensus<AVPlayer>::shared().live()) {
    if (player->currentItem().get() == &item) player->updateTimeControlStatus();
  }
}

void AVPlayer::itemDidPlayToEnd(AVPlayerItem& item) {
  std::shared_ptr<AVPlayer> showing;
  for (auto& player : AVCensus<AVPlayer>::shared().live()) {
    // If several players show the item, the last one the census lists is used.
    if (player->currentItem().get() == &item) showing = std::move(player);
  }
  // Observers of the notification may set the action for the next item, not for this one.
  AVPlayerActionAtItemEnd action =
      showing ? showing->actionAtItemEnd() : AVPlayerActionAtItemEndNone;
  NSNotificationCenter::defaultCenter()->postNotificationName(
      AVPlayerItemDidPlayToEndTimeNotification,
      std::static_pointer_cast<void>(item.shared_from_this()));
  // Observers may have replaced the item; the saved action is then not applied to the new one.
  if (!showing || showing->currentItem().get() != &item) return;
  switch (action) {
    case AVPlayerActionAtItemEndAdvance:
      // Advance moves on only for a queue player; a plain player pauses instead.
      if (auto* queue = dynamic_cast<AVQueuePlayer*>(showing.get())) {
        queue->advanceToNextItem();
      } else {
        showing->pause();
      }
      break;
    case AVPlayerActionAtItemEndPause:
      showing->pause();
      break;
    case AVPlayerActionAtItemEndNone:
      break;
  }
}
