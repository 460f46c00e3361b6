/*
 * Drives a player over one item and reports its state to an event listener. Construction builds
 * the player and a BGRA video output. create then starts an asynchronous load of the tracks, and
 * if the first video track's transform is not the identity, that load sets a rotating video
 * composition. setEventListener attaches key-value observers on the item and on the player's rate,
 * plus an end-of-item notification, and observeValueForKeyPath turns these into listener calls.
 * play, pause and setPlaybackSpeed store the wanted state, and updatePlayingState applies it once
 * the item is ready. dispose sets a shared flag that the pending load callbacks check, and it
 * detaches everything.
 */
#include "plugins/movie_player_avfoundation/hvp_video_player.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_process_info.h"
#include "plugins/movie_player_avfoundation/hvp_video_geometry.h"

namespace movie_player_avfoundation {
namespace {

// The observation contexts, one per observed key.
int kLoadedTimeRangesContext;
// Only the addresses of these contexts matter, as tags that tell the observed keys apart; their
// values are never read.
int kStatusContext;
int kPlaybackLikelyToKeepUpContext;
int kRateContext;

struct ObservedKey {
  const char* key;
  void* context;
};
// Both setEventListener and removeObservers walk this table, so every registration is undone with
// the same key and context. The rate is observed on the player instead.
const ObservedKey kItemKeys[] = {
    {"loadedTimeRanges", &kLoadedTimeRangesContext},
    {"status", &kStatusContext},
    {"playbackLikelyToKeepUp", &kPlaybackLikelyToKeepUpContext},
};

// Requests 32-bit BGRA buffers with IOSurface backing, and tags them with BT.709 primaries,
// transfer function and matrix.
AVOutputSettings outputSettings() {
  return AVOutputSettings{
      {kCVPixelBufferPixelFormatTypeKey, kCVPixelFormatType_32BGRA},
      {kCVPixelBufferIOSurfacePropertiesKey, std::map<std::string, std::any>{}},
      {AVVideoColorPropertiesKey,
       std::map<std::string, std::string>{
           {AVVideoColorPrimariesKey, AVVideoColorPrimaries_ITU_R_709_2},
           {AVVideoTransferFunctionKey, AVVideoTransferFunction_ITU_R_709_2},
           {AVVideoYCbCrMatrixKey, AVVideoYCbCrMatrix_ITU_R_709_2}}},
  };
}

// Chooses between the asynchronous loadTracksWithMediaType and the synchronous
// tracksWithMediaType.
bool isAtLeastMacOS12() {
  return NSProcessInfo::processInfo().isOperatingSystemAtLeastVersion({12, 0, 0});
}

// Returned as the Status of a setter that rejects NaN or an infinity.
FlutterError notFinite(const char* what) {
  return FlutterError{"invalid-argument", std::string(what) + " must be a finite number", nullptr};
}

}  // namespace

std::shared_ptr<HVPVideoPlayer> HVPVideoPlayer::create(std::shared_ptr<HVPAVPlayerItem> item,
                                                       std::shared_ptr<HVPAVFactory> avFactory,
                                                       std::shared_ptr<HVPViewProvider> viewProvider) {
  std::shared_ptr<HVPVideoPlayer> player(
      new HVPVideoPlayer(std::move(item), std::move(avFactory), std::move(viewProvider)));
  // The tracks load starts only after the player is owned by a shared_ptr.
  player->loadTracks();
  return player;
}

HVPVideoPlayer::HVPVideoPlayer(std::shared_ptr<HVPAVPlayerItem> item,
                               std::shared_ptr<HVPAVFactory> avFactory,
                               std::shared_ptr<HVPViewProvider> viewProvider)
    : item_(std::move(item)), view_provider_(std::move(viewProvider)) {
  asset_ = item_->asset();
  player_ = avFactory->playerWithPlayerItem(item_);
  // The player neither advances nor pauses at the end: looping seeks back, completion reports.
  player_->setActionAtItemEnd(AVPlayerActionAtItemEndNone);
  // The output is attached to the item only once the item is ready to play.
  pixel_buffer_source_ = avFactory->videoOutputWithOutputSettings(outputSettings());
}

HVPVideoPlayer::~HVPVideoPlayer() {
  // dispose already removes these observers, so the destructor removes them only for a player that
  // was never disposed.
  if (listeners_registered_ && !disposed()) removeObservers();
  if (end_observer_) NSNotificationCenter::defaultCenter()->removeObserver(end_observer_);
}

void HVPVideoPlayer::loadTracks() {
  // The callback captures the disposed flag and weak pointers, not the player. It therefore
  // neither keeps the player alive nor touches its members.
  asset_->loadValuesAsynchronouslyForKeys(
      {"tracks"}, [disposed = DisposedFlag(disposed_), asset = std::weak_ptr<HVPAVAsset>(asset_),
                   item = std::weak_ptr<HVPAVPlayerItem>(item_)] {
        setUpTracks(disposed, asset, item);
      });
}

void HVPVideoPlayer::setUpTracks(const DisposedFlag& disposed,
                                 const std::weak_ptr<HVPAVAsset>& weakAsset,
                                 const std::weak_ptr<HVPAVPlayerItem>& item) {
  auto asset = weakAsset.lock();
  // Stops if the asset is gone, the player was disposed, or the tracks did not load.
  if (!asset || disposed->load()) return;
  if (asset->statusOfValueForKey("tracks", nullptr) != AVKeyValueStatusLoaded) return;
  auto withTracks = [disposed, weakAsset,
                     item](const std::vector<std::shared_ptr<AVAssetTrack>>& tracks) {
    // Only the first video track is used. With no video track the item keeps its default
    // composition.
    if (tracks.empty()) return;
    std::weak_ptr<AVAssetTrack> track = tracks.front();
    tracks.front()->loadValuesAsynchronouslyForKeys(
        {"preferredTransform"},
        [disposed, weakAsset, item, track] { setUpComposition(disposed, weakAsset, item, track); });
  };
  if (!isAtLeastMacOS12()) {
    withTracks(asset->tracksWithMediaType(AVMediaTypeVideo));
    return;
  }
  asset->loadTracksWithMediaType(
      AVMediaTypeVideo,
      [withTracks](std::optional<std::vector<std::shared_ptr<AVAssetTrack>>> tracks,
                   std::optional<NSError> error) {
        // A failed track load is only logged; no event is sent.
        if (error) {
          NSLog("Error loading tracks: %s", error->description().c_str());
          return;
        }
        if (tracks) withTracks(*tracks);
      });
}

void HVPVideoPlayer::setUpComposition(const DisposedFlag& disposed,
                                      const std::weak_ptr<HVPAVAsset>& weakAsset,
                                      const std::weak_ptr<HVPAVPlayerItem>& weakItem,
                                      const std::weak_ptr<AVAssetTrack>& weakTrack) {
  // Checked again because the transform load may finish after dispose.
  if (disposed->load()) return;
  auto asset = weakAsset.lock();
  auto item = weakItem.lock();
  auto track = weakTrack.lock();
  if (!asset || !item || !track) return;
  if (track->statusOfValueForKey("preferredTransform", nullptr) != AVKeyValueStatusLoaded) return;
  CGAffineTransform transform =
      HVPNormalizedTransform(track->preferredTransform(), track->naturalSize());
  // An identity transform needs no composition.
  if (CGAffineTransformIsIdentity(transform)) return;
  item->setVideoComposition(HVPVideoCompositionWithTransform(transform, asset->duration(), track.get()));
}

void HVPVideoPlayer::setEventListener(std::shared_ptr<HVPVideoEventListener> listener) {
  event_listener_ = std::move(listener);
  // The listener can be replaced at any time, but the observers are registered only once. Setting
  // a null listener silences the handlers, which check it.
  if (!event_listener_ || listeners_registered_) return;
  auto item = player_->currentItem();
  if (!item) return;
  // Reports the current status right away, since the item may already be ready or failed before
  // observation begins.
  reportStatusForPlayerItem(*item);
  auto self = shared_from_this();
  for (const auto& observed : kItemKeys) {
    item->addObserver(self, observed.key, NSKeyValueObservingOptionNew, observed.context);
  }
  player_->addObserver(self, "rate", NSKeyValueObservingOptionNew, &kRateContext);
  end_observer_ = NSNotificationCenter::defaultCenter()->addObserverForName(
      AVPlayerItemDidPlayToEndTimeNotification, item.get(), nullptr,
      [weak = weak_from_this()](const NSNotification& notification) {
        if (auto player = weak.lock()) player->itemDidPlayToEndTime(notification);
      });
  // Kept so that removal targets the item that was observed, whatever currentItem is by then.
  observed_item_ = std::move(item);
  listeners_registered_ = true;
}

void HVPVideoPlayer::removeObservers() {
  if (observed_item_) {
    for (const auto& observed : kItemKeys) {
      observed_item_->removeObserver(*this, observed.key, observed.context);
    }
  }
  player_->removeObserver(*this, "rate", &kRateContext);
}

void HVPVideoPlayer::observeValueForKeyPath(const std::optional<std::string>& /*keyPath*/,
                                            const std::shared_ptr<NSObject>& object,
                                            const std::optional<AnyValue::Dictionary>& /*change*/,
                                            void* context) {
  if (!event_listener_) return;
  if (context == &kLoadedTimeRangesContext) {
    auto* item = dynamic_cast<AVPlayerItem*>(object.get());
    if (item == nullptr) return;
    std::vector<std::vector<int64_t>> regions;
    for (const auto& range : item->loadedTimeRanges()) {
      // Each loaded range becomes a pair of [start, duration] in milliseconds.
      regions.push_back({HVPMillisFromTime(range.start), HVPMillisFromTime(range.duration)});
    }
    event_listener_->videoPlayerDidUpdateBufferRegions(regions);
  } else if (context == &kStatusContext) {
    if (auto* item = dynamic_cast<AVPlayerItem*>(object.get())) reportStatusForPlayerItem(*item);
  } else if (context == &kPlaybackLikelyToKeepUpContext) {
    // The wanted play state is applied again before buffering is reported.
    updatePlayingState();
    auto item = player_->currentItem();
    // Having no item counts as buffering.
    if (item && item->isPlaybackLikelyToKeepUp()) {
      event_listener_->videoPlayerDidEndBuffering();
    } else {
      event_listener_->videoPlayerDidStartBuffering();
    }
  } else if (context == &kRateContext) {
    if (auto* player = dynamic_cast<AVPlayer*>(object.get())) {
      // Only a positive rate counts as playing, so a paused or reversed player reports false.
      event_listener_->videoPlayerDidSetPlaying(player->rate() > 0.0f);
    }
  }
}

void HVPVideoPlayer::reportStatusForPlayerItem(AVPlayerItem& item) {
  // Only ever called with a listener; without one there is nobody to tell.
  if (!event_listener_) return;
  switch (item.status()) {
    case AVPlayerItemStatusReadyToPlay:
      // Later ready statuses are ignored, so the output is added and initialization is reported
      // only once.
      if (is_initialized_) return;
      item.addOutput(pixel_buffer_source_->videoOutput());
      reportInitialized();
      // Applies any play, pause or speed stored before the item was ready.
      updatePlayingState();
      break;
    case AVPlayerItemStatusFailed:
      sendFailedToLoadVideoEvent();
      break;
    case AVPlayerItemStatusUnknown:
      break;
  }
}

void HVPVideoPlayer::reportInitialized() {
  auto item = player_->currentItem();
  if (!item || item->status() != AVPlayerItemStatusReadyToPlay || is_initialized_) return;
  is_initialized_ = true;
  event_listener_->videoPlayerDidInitializeWithDuration(duration(), item->presentationSize());
}

void HVPVideoPlayer::sendFailedToLoadVideoEvent() {
  auto item = player_->currentItem();
  std::optional<NSError> error;
  NSError tracksError;
  // A failure to load the tracks is preferred over the item's own error.
  if (asset_->statusOfValueForKey("tracks", &tracksError) == AVKeyValueStatusFailed) {
    error = tracksError;
  } else if (item) {
    error = item->error();
  }
  // An ordered set of the texts: duplicates are dropped, the first kept.
  std::vector<std::string> texts = {"Failed to load video"};
  auto add = [&texts](const std::string& text) {
    if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end()) {
      texts.push_back(text);
    }
  };
  if (error) {
    add(error->localizedDescription);
    if (error->localizedFailureReason) add(*error->localizedFailureReason);
    if (const auto& underlying = error->underlyingError) {
      add(underlying->localizedDescription);
      if (underlying->localizedFailureReason) add(*underlying->localizedFailureReason);
    }
  }
  std::string message;
  // Joined with ": ". For example, "Failed to load video", "A", "B" gives "Failed to load video:
  // A: B".
  for (const auto& text : texts) message += (message.empty() ? "" : ": ") + text;
  event_listener_->videoPlayerDidErrorWithMessage(message);
}

void HVPVideoPlayer::itemDidPlayToEndTime(const NSNotification& notification) {
  if (is_looping_) {
    // The action at item end is none, so the rate holds and playback resumes from zero without a
    // completion event.
    if (auto item = std::static_pointer_cast<AVPlayerItem>(notification.object)) {
      item->seekToTime(kCMTimeZero, nullptr);
    }
  } else if (event_listener_) {
    event_listener_->videoPlayerDidComplete();
  }
}

void HVPVideoPlayer::updatePlayingState() {
  // Before initialization, play, pause and speed are only stored.
  if (!is_initialized_) return;
  if (!is_playing_) {
    player_->pause();
  } else if (target_playback_speed_) {
    updateRate();
  } else {
    player_->play();
  }
}

void HVPVideoPlayer::updateRate() {
  // Narrowed with saturation: a speed beyond single precision must not overflow to infinity.
  constexpr double kLargestFloat = std::numeric_limits<float>::max();
  // For example, 1e40 becomes the largest float rather than an infinity.
  float speed =
      static_cast<float>(std::clamp(*target_playback_speed_, -kLargestFloat, kLargestFloat));
  auto item = player_->currentItem();
  bool ready = item && item->status() == AVPlayerItemStatusReadyToPlay;
  // For example, a speed of 4 on an item that cannot fast-forward becomes 2 once the item is
  // ready. Before the item is ready, the rate is left as it is.
  if (speed > 2.0f && !(item && item->canPlayFastForward())) {
    if (!ready) return;
    speed = 2.0f;
  }
  if (speed < 1.0f && !(item && item->canPlaySlowForward())) {
    if (!ready) return;
    speed = 1.0f;
  }
  player_->setRate(speed);
}

int64_t HVPVideoPlayer::duration() const {
  auto item = player_->currentItem();
  // Returns 0 with no item, as after dispose.
  if (!item || !item->asset()) return 0;
  return HVPMillisFromTime(item->asset()->duration());
}

HVPVideoPlayer::Status HVPVideoPlayer::setLooping(bool looping) {
  is_looping_ = looping;
  return std::nullopt;
}

HVPVideoPlayer::Status HVPVideoPlayer::setVolume(double volume) {
  // For example, 1.5 plays at 1.0 and -0.2 plays at 0.0.
  if (!std::isfinite(volume)) return notFinite("volume");
  player_->setVolume(static_cast<float>(std::clamp(volume, 0.0, 1.0)));
  return std::nullopt;
}

HVPVideoPlayer::Status HVPVideoPlayer::setPlaybackSpeed(double speed) {
  if (!std::isfinite(speed)) return notFinite("speed");
  // Kept even before initialization, and applied then.
  target_playback_speed_ = speed;
  updatePlayingState();
  return std::nullopt;
}

HVPVideoPlayer::Status HVPVideoPlayer::play() {
  is_playing_ = true;
  updatePlayingState();
  return std::nullopt;
}

HVPVideoPlayer::Status HVPVideoPlayer::pause() {
  is_playing_ = false;
  updatePlayingState();
  return std::nullopt;
}

int64_t HVPVideoPlayer::position() {
  return player_ ? HVPMillisFromTime(player_->currentTime()) : 0;
}

void HVPVideoPlayer::seekTo(int64_t position, std::function<void(Status)> completion) {
  // The timescale is 1000, so 2500 is 2.5 seconds.
  CMTime target = CMTimeMake(position, 1000);
  // The end itself is reached within a millisecond either side.
  CMTime tolerance = position == duration() ? CMTimeMake(1, 1000) : kCMTimeZero;
  player_->seekToTime(target, tolerance, tolerance, [completion = std::move(completion)](bool) {
    // The completion is told success whether or not the seek finished.
    if (completion) completion(std::nullopt);
  });
}

HVPVideoPlayer::Status HVPVideoPlayer::setPreventsDisplaySleepDuringVideoPlayback(bool prevents) {
  player_->setPreventsDisplaySleepDuringVideoPlayback(prevents);
  return std::nullopt;
}

HVPVideoPlayer::Status HVPVideoPlayer::dispose() {
  // The flag is shared with the pending loads. A second dispose returns at once.
  if (disposed_->exchange(true)) return std::nullopt;
  // The hook may drop the last outside reference to this player.
  auto self = shared_from_this();
  if (listeners_registered_) {
    if (end_observer_) NSNotificationCenter::defaultCenter()->removeObserver(end_observer_);
    end_observer_.reset();
    removeObservers();
  }
  // Loads still pending would answer nobody and hold what they captured: cancelling them
  // answers the calls that wait on them (a track list, for one) now.
  if (auto item = player_->currentItem()) {
    if (item->asset()) item->asset()->cancelLoading();
    // Whoever still holds the item, its output decodes no more: the file and decoder go now.
    if (auto output = pixel_buffer_source_ ? pixel_buffer_source_->videoOutput() : nullptr) {
      item->removeOutput(output.get());
    }
  }
  // Leaves the player with no item, so duration() and the observers' item lookups find none.
  player_->replaceCurrentItemWithItem(nullptr);
  // Moved out and cleared before the call, so the hook runs at most once even if it re-enters.
  if (auto onDisposed = std::move(on_disposed_)) {
    on_disposed_ = nullptr;
    onDisposed();
  }
  // The listener is told last; the event bridge detaches its channel handler and discards its
  // queue.
  if (event_listener_) event_listener_->videoPlayerWasDisposed();
  return std::nullopt;
}

}  // namespace movie_player_avfoundation
