#include "platform/avfoundation/av_player_item.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/avfoundation/av_census.h"
#include "platform/avfoundation/av_player.h"
#include "platform/avfoundation/cm_time_dictionary.h"
#include "platform/avfoundation/internal/item_clock.h"
#include "platform/avfoundation/internal/library_access.h"
#include "platform/avfoundation/internal/media_audio_sink.h"
#include "platform/dispatch/dispatch_time.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/quartzcore/ca_media_timing.h"

namespace {

// Completions run on the main queue, as the platform delivers them.
void completeLater(AVPlayerItem::SeekCompletion completion, bool finished) {
  if (!completion) return;
  dispatch_get_main_queue()->async([completion = std::move(completion), finished] {
    completion(finished);
  });
}

// A picture of `size` turned as its track's preferred transform turns it (a phone's video
// stands upright): the size of the turned picture.
CGSize shownSize(CGSize size, const CGAffineTransform& transform) {
  CGRect turned = CGRectApplyAffineTransform(CGRect{{0, 0}, size}, transform);
  if (!(std::isfinite(turned.size.width) && std::isfinite(turned.size.height))) return size;
  return turned.size;
}

}  // namespace

std::atomic<bool> AVPlayerItem::seeks_held_{false};

std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithAsset(std::shared_ptr<AVURLAsset> asset) {
  auto item = makeObject<AVPlayerItem>(std::move(asset));
  item->loadFromLibraryIfBacked();
  return item;
}

AVPlayerItem::AVPlayerItem(std::shared_ptr<AVURLAsset> asset)
    : asset_(std::move(asset)), clock_(std::make_shared<avfoundation::internal::ItemClock>()) {
  AVCensus<AVPlayerItem>::shared().add(this);
}

AVPlayerItem::~AVPlayerItem() {
  clock_->markGone();
  // The sink ends on its own queue: never wait here for a decode in progress.
  if (audio_sink_) avfoundation::internal::MediaAudioSink::stop(std::move(audio_sink_));
  AVCensus<AVPlayerItem>::shared().remove(this);
  if (pending_seek_) completeLater(std::move(pending_seek_->completion), false);
}

CMTime AVPlayerItem::currentTime() const { return clock_->currentTime(); }

float AVPlayerItem::timebaseRate() const { return clock_->rate(); }

void AVPlayerItem::setPlaybackVolume(float volume) { clock_->setVolume(volume); }

void AVPlayerItem::setCurrentTime(CMTime time) {
  end_reached_ = false;
  clock_->moveTo(time);
  scheduleEnd();
}

void AVPlayerItem::setTimebaseRate(float rate) {
  const float before = clock_->rate();
  // The same rate again changes nothing: an item at its end does not end again.
  if (!clock_->setRate(rate)) return;
  // Nor does running on there at another speed: only a new start (from a stop, or from running
  // backward) plays to the end again.
  if (end_reached_ && before > 0.0f && rate > 0.0f) return;
  end_reached_ = false;
  scheduleEnd();
}

CMTime AVPlayerItem::itemTimeForHostTime(double hostTimeInSeconds) const {
  return clock_->itemTimeForHostTime(hostTimeInSeconds);
}

void AVPlayerItem::loadFromLibraryIfBacked() {
  if (library_load_started_ || !asset_ ||
      !avfoundation::internal::LibraryAccess::isLibraryBacked(*asset_)) {
    return;
  }
  library_load_started_ = true;
  asset_->loadValuesAsynchronouslyForKeys({"playable", "tracks", "duration"},
                                          [weak = weak_from_this()] {
    dispatch_get_main_queue()->async([weak] {
      if (auto self = weak.lock()) self->applyLibraryLoad();
    });
  });
}

void AVPlayerItem::applyLibraryLoad() {
  if (status_ != AVPlayerItemStatusUnknown) return;
  // Outputs added while the file was not yet open start decoding once it is; those added when
  // the item turns ready (as observers of its status do) start by themselves.
  auto waitingOutputs = outputs_;
  NSError error;
  if (asset_->statusOfValueForKey("playable", &error) != AVKeyValueStatusLoaded) {
    error_ = std::move(error);
    // A seek that waited for the file goes nowhere.
    if (!seeks_held_) finishSeek(false);
    change("status", status_, AVPlayerItemStatusFailed);
    AVPlayer::itemDidChangeState(*this);
    return;
  }
  // Indefinite for a file that does not tell its length: it plays to the end its decoders find.
  CMTime duration = asset_->duration();
  const auto video = asset_->tracksWithMediaType(AVMediaTypeVideo);
  if (!video.empty()) {
    presentation_size_ = shownSize(video[0]->presentationSize(), video[0]->preferredTransform());
  }
  // The streams it plays are those of its tracks: a file played for its sound that has none
  // plays nothing, and ends where it stands whatever its header declares.
  std::set<avfoundation::internal::StreamKind> plays;
  if (!video.empty()) plays.insert(avfoundation::internal::StreamKind::kVideo);
  if (!asset_->tracksWithMediaType(AVMediaTypeAudio).empty()) {
    plays.insert(avfoundation::internal::StreamKind::kAudio);
  }
  clock_->runOnHostClock(duration, std::move(plays));
  clock_->setOnEndLearned([weak = weak_from_this()] {
    dispatch_get_main_queue()->async([weak] {
      if (auto self = weak.lock()) self->endLearned();
    });
  });
  change("duration", duration_, duration);
  // A local file is all there as soon as it opened; one of unknown length has no known range.
  std::vector<CMTimeRange> whole;
  if (CMTIME_IS_NUMERIC(duration)) whole.push_back(CMTimeRangeMake(kCMTimeZero, duration));
  change("seekableTimeRanges", seekable_ranges_, whole);
  // A seek that waited for the file lands now that its length is known, before the item is told
  // ready.
  if (!seeks_held_) finishSeek(true);
  change("loadedTimeRanges", loaded_ranges_, whole);
  change("playbackBufferEmpty", buffer_empty_, false);
  change("playbackBufferFull", buffer_full_, true);
  change("status", status_, AVPlayerItemStatusReadyToPlay);
  change("playbackLikelyToKeepUp", likely_to_keep_up_, true);
  AVPlayer::itemDidChangeState(*this);
  updateAudioSink();
  for (const auto& output : waitingOutputs) output->attachmentChanged();
  scheduleEnd();
}

void AVPlayerItem::setForwardPlaybackEndTime(CMTime time) {
  end_reached_ = false;
  forward_end_ = time;
  clock_->setForwardEnd(time);
  scheduleEnd();
}

CMTime AVPlayerItem::playbackEnd() const {
  CMTime end = clock_->end();
  if (!CMTIME_IS_NUMERIC(forward_end_)) return end;
  return CMTIME_IS_NUMERIC(end) ? CMTimeMinimum(end, forward_end_) : forward_end_;
}

void AVPlayerItem::shownByPlayer(bool shown) {
  shown_by_players_ += shown ? 1 : -1;
  updateAudioSink();
}

void AVPlayerItem::updateAudioSink() {
  using avfoundation::internal::MediaAudioSink;
  if (shown_by_players_ <= 0 || status_ != AVPlayerItemStatusReadyToPlay) {
    // The sink ends on its own queue: never wait here for a decode in progress.
    if (audio_sink_) MediaAudioSink::stop(std::move(audio_sink_));
    return;
  }
  if (audio_sink_ || !asset_ || !avfoundation::internal::LibraryAccess::isLibraryBacked(*asset_) ||
      asset_->tracksWithMediaType(AVMediaTypeAudio).empty()) {
    return;
  }
  auto file = avfoundation::internal::LibraryAccess::file(*asset_);
  if (!file) {
    clock_->streamUnreadable(avfoundation::internal::StreamKind::kAudio);
    return;
  }
  // The sink follows the clock, never the item: it must not become its last owner.
  audio_sink_ = MediaAudioSink::start(std::move(file), clock_);
}

void AVPlayerItem::scheduleEnd() {
  if (!clock_->runsOnHostClock()) return;
  uint64_t generation = ++end_generation_;
  float rate = clock_->rate();
  CMTime end = playbackEnd();
  if (rate <= 0.0f || !CMTIME_IS_NUMERIC(end)) return;
  double remaining = CMTimeGetSeconds(CMTimeSubtract(end, clock_->currentTime())) / rate;
  bool alreadyPast = !(remaining > 0);
  if (alreadyPast) remaining = 0;
  remaining = std::min(remaining, 86400.0 * 365);
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(remaining * NSEC_PER_SEC)),
                 dispatch_get_main_queue(), [weak = weak_from_this(), generation, alreadyPast] {
                   if (auto self = weak.lock()) self->reachEndIfDue(generation, alreadyPast);
                 });
}

void AVPlayerItem::endLearned() {
  // Reached already where the time stands: an end that moves back behind it (streams that end
  // before the length their header declares) is the same end, told once. The clock keeps the
  // time within the end.
  if (end_reached_) return;
  scheduleEnd();
}

void AVPlayerItem::reachEndIfDue(uint64_t generation, bool alreadyPast) {
  if (generation != end_generation_) return;
  CMTime end = playbackEnd();
  CMTime now = clock_->currentTime();
  if (!CMTIME_IS_NUMERIC(end) || CMTimeCompare(now, end) < 0) {
    scheduleEnd();  // woken early: wait for the rest
    return;
  }
  ++end_generation_;
  // A time put past a forward end before it ran (a seek there) stays where it was put.
  clock_->settleAt(alreadyPast ? now : end);
  end_reached_ = true;
  AVPlayer::itemDidPlayToEnd(*this);
}

std::optional<AVMutableVideoComposition> AVPlayerItem::videoComposition() const {
  std::lock_guard lock(shared_mutex_);
  return composition_;
}

void AVPlayerItem::setVideoComposition(std::optional<AVMutableVideoComposition> composition) {
  {
    std::lock_guard lock(shared_mutex_);
    composition_ = std::move(composition);
  }
  // The outputs of a library-backed item draw what they hand out anew, the frame for now
  // included.
  if (!asset_ || !avfoundation::internal::LibraryAccess::isLibraryBacked(*asset_)) return;
  dispatch_get_main_queue()->async([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    for (const auto& output : self->outputs_) output->attachmentChanged();
  });
}

void AVPlayerItem::addOutput(std::shared_ptr<AVPlayerItemOutput> output) {
  if (!output) return;
  if (std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end()) {
    output->attachTo(weak_from_this());
    outputs_.push_back(std::move(output));
  }
}

void AVPlayerItem::removeOutput(const AVPlayerItemOutput* output) {
  std::erase_if(outputs_, [output](const auto& held) {
    if (held.get() != output) return false;
    held->attachTo({});
    return true;
  });
}

void AVPlayerItem::seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter,
                              SeekCompletion completion) {
  cancelPendingSeeks();
  uint64_t generation = ++seek_generation_;
  pending_seek_ =
      PendingSeek{time, toleranceBefore, toleranceAfter, std::move(completion), generation};
  if (seeks_held_) return;
  dispatch_get_main_queue()->async([weak = weak_from_this(), generation] {
    auto self = weak.lock();
    if (!self || !self->pending_seek_ || self->pending_seek_->generation != generation) return;
    // Until its file is open an item does not know where it ends, so a seek past the end would
    // land past it: the seek waits for the open (applyLibraryLoad), which is bounded.
    if (self->library_load_started_ && self->status_ == AVPlayerItemStatusUnknown) return;
    self->finishSeek(true);
  });
}

void AVPlayerItem::seekToTime(CMTime time, SeekCompletion completion) {
  seekToTime(time, kCMTimePositiveInfinity, kCMTimePositiveInfinity, std::move(completion));
}

void AVPlayerItem::cancelPendingSeeks() {
  if (!pending_seek_) return;
  auto completion = std::move(pending_seek_->completion);
  pending_seek_.reset();
  completeLater(std::move(completion), false);
}

void AVPlayerItem::finishSeek(bool finished) {
  if (!pending_seek_) return;
  PendingSeek seek = std::move(*pending_seek_);
  pending_seek_.reset();
  if (finished) {
    CMTime target = seek.time;
    if (CMTIME_IS_NUMERIC(duration_) &&
        (CMTIME_IS_POSITIVE_INFINITY(target) || CMTimeCompare(target, duration_) > 0)) {
      target = duration_;
    }
    if (CMTIME_IS_NUMERIC(target)) setCurrentTime(CMTimeMaximum(target, kCMTimeZero));
  }
  completeLater(std::move(seek.completion), finished);
}

AnyValue AVPlayerItem::valueForKey(const std::string& key) const {
  auto ranges = [](const std::vector<CMTimeRange>& list) {
    AnyValue::Array array;
    for (const auto& range : list) array.emplace_back(CMTimeRangeCopyAsDictionary(range));
    return array;
  };
  if (key == "status") return int64_t{status_};
  if (key == "duration") return CMTimeCopyAsDictionary(duration_);
  if (key == "loadedTimeRanges") return ranges(loaded_ranges_);
  if (key == "seekableTimeRanges") return ranges(seekable_ranges_);
  if (key == "playbackBufferEmpty") return buffer_empty_;
  if (key == "playbackBufferFull") return buffer_full_;
  if (key == "playbackLikelyToKeepUp") return likely_to_keep_up_;
  return AnyValue();
}
