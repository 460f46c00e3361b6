/*
 * Mirrors a player's state into the system's now-playing info centre and remote command centre,
 * and forwards remote commands back over a method channel. configure, setState, setMediaItem and
 * stopService each take mutex_ and change shared fields (playing_, position_, speed_, actions_,
 * media_item_, artwork_). updateNowPlayingInfo then offers every entry to fields_ and publishes
 * the whole table only when one changed. Commands are activated on the first playing state and
 * stay active until stopService, which disables them, removes their targets and clears what was
 * published. Artwork is read on artwork_queue_ and applied on the main queue only if its item is
 * still the latest, which a generation counter tracks.
 */
#include "plugins/now_playing/now_playing_bridge.h"

#include "platform/appkit/ns_image.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/mediaplayer/mp_media_item_property.h"

namespace now_playing {
namespace {

// An absent text gives an absent value, so the entry is left out of the table rather than set to
// an empty string.
std::optional<MPNowPlayingInfoValue> stringValue(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return MPNowPlayingInfoValue(*text);
}

// Gives null when the file does not load as an image. The artwork's handler returns the one loaded
// image whatever size is asked for, so its bounds are the image's own size.
std::shared_ptr<MPMediaItemArtwork> artworkFromFile(const std::string& path) {
  auto image = NSImage::initWithContentsOfFile(path);
  if (!image) return nullptr;
  return std::make_shared<MPMediaItemArtwork>(image->size(), [image](CGSize) { return image; });
}

}  // namespace

// handler_channel_ carries every remote command back to the Dart side; the plug-in passes the
// channel made by the first registration.
NowPlayingBridge::NowPlayingBridge(std::shared_ptr<FlutterMethodChannel> handlerChannel)
    : handler_channel_(std::move(handlerChannel)) {}

// The intervals are only stored here. They reach a skip command when updateControl next applies
// it, which happens when its enabled state flips or on the first pass after an activation.
void NowPlayingBridge::configure(const SkipIntervals& intervals) {
  std::lock_guard lock(mutex_);
  intervals_ = intervals;
}

// The playing flag, speed and position are compared with their previous values so that a state
// differing only in its actions republishes nothing; a missing speed compares as 0. Commands are
// activated only by a playing state, so a paused state before anything has played leaves every
// command untouched.
void NowPlayingBridge::setState(const PlaybackState& state) {
  std::lock_guard lock(mutex_);
  actions_ = state.actions;
  const bool was_playing = playing_;
  const double old_speed = speed_.value_or(0);
  const int64_t old_position = position_;
  playing_ = state.playing;
  position_ = state.position;
  speed_ = state.speed;
  // Activation must come first, because updateControls does nothing while command_center_ is null.
  if (playing_ && !command_center_) activateCommandCenter();
  updateControls();
  // For example, playing at 5000 ms and speed 1.5, then the same with other actions, publishes
  // nothing; moving to 6250 ms goes through.
  if (playing_ != was_playing || speed_.value_or(0) != old_speed || position_ != old_position) {
    updateNowPlayingInfo();
  }
}

// done runs once on each path: at once when there is no art file, otherwise on the main queue
// after the read, even if the bridge is gone or the item was superseded.
void NowPlayingBridge::setMediaItem(std::optional<MediaItem> item, std::function<void()> done) {
  std::optional<std::string> artworkFile;
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    media_item_ = std::move(item);
    artwork_ = nullptr;
    // Each call raises the generation, so a read still pending for an earlier item finds that it
    // is superseded.
    generation = ++media_item_generation_;
    if (media_item_) artworkFile = media_item_->artworkFile;
    // With an art file, publishing waits for the read, so the item and its artwork appear together
    // in one publication.
    if (!artworkFile) updateNowPlayingInfo();
  }
  // done runs outside the lock, so the answer it sends is never given while mutex_ is held.
  if (!artworkFile) {
    done();
    return;
  }
  // An image file is the caller's to choose, and may be slow to read: never on the main thread.
  // Only the latest item's art can be shown, so a read superseded before it starts is skipped.
  artwork_queue_->async([weak = weak_from_this(), path = std::move(*artworkFile), generation,
                         done = std::move(done)]() mutable {
    // Stays null when the bridge is gone, when the item was superseded before the read began, or
    // when the file is not an image; applying a null artwork clears the artwork entry.
    std::shared_ptr<MPMediaItemArtwork> artwork;
    if (auto self = weak.lock(); self && self->isLatestItem(generation)) {
      artwork = artworkFromFile(path);
    }
    // The generation is checked again on the main queue, since another item may have arrived while
    // the file was being read.
    dispatch_get_main_queue()->async(
        [weak, artwork = std::move(artwork), generation, done = std::move(done)] {
          if (auto self = weak.lock()) self->applyArtwork(generation, artwork);
          done();
        });
  });
}

// Takes the lock because it is called on the artwork queue while the main thread may be raising
// the generation.
bool NowPlayingBridge::isLatestItem(uint64_t generation) {
  std::lock_guard lock(mutex_);
  return generation == media_item_generation_;
}

// A result for a superseded item is dropped without publishing, so only the latest item's art can
// appear.
void NowPlayingBridge::applyArtwork(uint64_t generation,
                                    const std::shared_ptr<MPMediaItemArtwork>& artwork) {
  std::lock_guard lock(mutex_);
  if (generation != media_item_generation_) return;
  artwork_ = artwork;
  updateNowPlayingInfo();
}

// While inactive, command_center_ is null: no command is touched, and updateControls below returns
// at once.
void NowPlayingBridge::stopService() {
  std::lock_guard lock(mutex_);
  if (command_center_) {
    // The rate command loses its target here too: disabled now, it is skipped when the table is
    // applied below, and the next activation would give it a second target.
    for (const auto& command : {command_center_->changePlaybackRateCommand(),
                                command_center_->togglePlayPauseCommand()}) {
      command->setEnabled(false);
      command->removeTarget(std::nullopt);
    }
  }
  info_center_->setNowPlayingInfo(std::nullopt);
  // The centre now shows nothing: forget what was published there, and that anything played, so
  // that the next playing state publishes everything again.
  fields_.clear();
  playing_ = false;
  actions_.reset();
  updateControls();
  // Cleared only after updateControls has run, so that the next activation applies every slot
  // whatever its current enabled state, instead of skipping those that already match.
  controls_applied_ = false;
  command_center_ = nullptr;
  commands_ = {};
}

// Resolves each slot's command once into commands_, indexed by action number. An action with no
// slot gets null and is ignored from then on. The toggle command gets its target here, whatever
// the actions say, and keeps it until stopService.
void NowPlayingBridge::activateCommandCenter() {
  command_center_ = MPRemoteCommandCenter::sharedCommandCenter();
  const auto& slots = remoteCommandSlots();
  for (size_t action = 0; action < kActionCount; ++action) {
    commands_[action] = slots[action] ? slots[action]->command(*command_center_) : nullptr;
  }
  command_center_->changePlaybackRateCommand()->setEnabled(true);
  auto toggle = command_center_->togglePlayPauseCommand();
  toggle->setEnabled(true);
  addTarget(kTogglePlayPauseAction, *toggle);
  for (const auto& unused :
       {command_center_->enableLanguageOptionCommand(),
        command_center_->disableLanguageOptionCommand(), command_center_->ratingCommand(),
        command_center_->likeCommand(), command_center_->dislikeCommand(),
        command_center_->bookmarkCommand()}) {
    unused->setEnabled(false);
  }
}

void NowPlayingBridge::updateControls() {
  // Without activation nothing is applied and controls_applied_ is left as it was.
  if (!command_center_) return;
  for (size_t action = 0; action < kActionCount; ++action) updateControl(action);
  controls_applied_ = true;
}

void NowPlayingBridge::updateControl(size_t action) {
  const auto& slot = remoteCommandSlots()[action];
  const auto& command = commands_[action];
  if (!slot || !command) return;
  const bool enabled = actions_.test(action);
  // Once the controls have been applied, a command whose enabled state already matches is left
  // alone, so that repeating a state never adds a second target.
  if (controls_applied_ && command->isEnabled() == enabled) return;
  command->setEnabled(enabled);
  switch (slot->rule) {
    case CommandRule::enabledOnly:
      return;
    case CommandRule::target:
      if (enabled) {
        addTarget(action, *command);
      } else {
        command->removeTarget(std::nullopt);
      }
      return;
    case CommandRule::skipInterval: {
      // A disabled skip command loses its target even without an interval, so that enabling
      // it again cannot leave it with two.
      if (!enabled) {
        command->removeTarget(std::nullopt);
        return;
      }
      // Intervals are in milliseconds.
      auto interval = action == kSkipBackwardAction ? intervals_.rewind : intervals_.fastForward;
      // An interval missing or below 1 ms leaves the command enabled but without a target, so
      // sending it reaches no handler.
      if (!interval || *interval < 1) return;
      addTarget(action, *command);
      if (auto skip = std::dynamic_pointer_cast<MPSkipIntervalCommand>(command)) {
        // Offered in whole seconds by integer division: 10000 gives 10 and 999 gives 0.
        skip->setPreferredIntervals({static_cast<double>(*interval / 1000)});
      }
      return;
    }
  }
}

// The handler holds the bridge weakly, so a command sent after the bridge is gone reports failure
// instead of keeping the bridge alive.
void NowPlayingBridge::addTarget(size_t action, MPRemoteCommand& command) {
  std::weak_ptr<NowPlayingBridge> weak = weak_from_this();
  command.addTargetWithHandler([weak, action](const MPRemoteCommandEvent& event) {
    auto self = weak.lock();
    return self ? self->sendCommand(action, event) : MPRemoteCommandHandlerStatusCommandFailed;
  });
}

// When the slot cannot turn the event into arguments, this returns failure without calling the
// channel.
MPRemoteCommandHandlerStatus NowPlayingBridge::sendCommand(size_t action,
                                                           const MPRemoteCommandEvent& event) {
  const auto& slot = remoteCommandSlots()[action];
  auto arguments = slot->arguments(event);
  if (!arguments) return MPRemoteCommandHandlerStatusCommandFailed;
  handler_channel_->invokeMethod(slot->method, std::move(*arguments));
  return MPRemoteCommandHandlerStatusSuccess;
}

// Each entry is offered to fields_ on every call, and update reports whether it changed the entry;
// the table is published only if one did. Without a media item, the item's entries are not offered
// at all. Milliseconds become seconds: a duration of 180000 gives 180.0 and a position of 6250
// gives 6.25.
void NowPlayingBridge::updateNowPlayingInfo() {
  bool changed = false;
  if (media_item_) {
    changed |= fields_.update(MPMediaItemPropertyTitle, stringValue(media_item_->title));
    changed |= fields_.update(MPMediaItemPropertyAlbumTitle, stringValue(media_item_->album));
    changed |= fields_.update(MPMediaItemPropertyArtist, stringValue(media_item_->artist));
    changed |= fields_.update(MPMediaItemPropertyPlaybackDuration, media_item_->duration / 1000.0);
    changed |=
        fields_.update(MPMediaItemPropertyArtwork,
                       artwork_ ? std::optional<MPNowPlayingInfoValue>(artwork_) : std::nullopt);
  }
  changed |=
      fields_.update(MPNowPlayingInfoPropertyMediaType, int64_t{MPNowPlayingInfoMediaTypeAudio});
  std::optional<MPNowPlayingInfoValue> rate;
  // Paused shows a rate of 0 whatever the speed; playing without a speed gives no rate value. The
  // rate and the default rate always take the same value.
  if (!playing_) {
    rate = 0.0;
  } else if (speed_) {
    rate = *speed_;
  }
  changed |= fields_.update(MPNowPlayingInfoPropertyPlaybackRate, rate);
  changed |= fields_.update(MPNowPlayingInfoPropertyDefaultPlaybackRate, rate);
  changed |= fields_.update(MPNowPlayingInfoPropertyElapsedPlaybackTime, position_ / 1000.0);
  // The playback state is set on every call, even when no info entry changed.
  info_center_->setPlaybackState(playing_ ? MPNowPlayingPlaybackStatePlaying
                                          : MPNowPlayingPlaybackStatePaused);
  std::optional<MPNowPlayingInfoValue> live;
  if (media_item_ && media_item_->isLive) live = *media_item_->isLive;
  changed |= fields_.update(MPNowPlayingInfoPropertyIsLiveStream, live);
  if (changed) info_center_->setNowPlayingInfo(fields_.info());
}

}  // namespace now_playing
