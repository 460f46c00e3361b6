/*
 * Plays a queue of player items in order, with the front item always the player's current item.
 * The constructor and insertItem admit only non-null items not already queued, and insertItem also
 * needs any afterItem to be queued. Every change to the queue ends in currentItemMayHaveChanged,
 * which hands the new front to setCurrentItem. Removed items have their pending seeks cancelled.
 * Each player is listed with AVPlayerCensus from construction until destruction.
 */
#include "platform/avfoundation/av_queue_player.h"

#include <algorithm>

#include "platform/avfoundation/av_player_census.h"

std::shared_ptr<AVQueuePlayer> AVQueuePlayer::queuePlayerWithItems(
    std::vector<std::shared_ptr<AVPlayerItem>> items) {
  return makeObject<AVQueuePlayer>(std::move(items));
}

AVQueuePlayer::AVQueuePlayer(std::vector<std::shared_ptr<AVPlayerItem>> items) {
  for (auto& item : items) {
    // Null and repeated items are dropped, so {a, null, a, b} queues as {a, b}.
    if (canInsertItem(item, nullptr)) items_.push_back(std::move(item));
  }
  if (!items_.empty()) setCurrentItem(items_.front());
  AVPlayerCensus::shared().add(this);
}

AVQueuePlayer::~AVQueuePlayer() { AVPlayerCensus::shared().remove(this); }

bool AVQueuePlayer::canInsertItem(const std::shared_ptr<AVPlayerItem>& item,
                                  const std::shared_ptr<AVPlayerItem>& afterItem) const {
  if (!item || std::find(items_.begin(), items_.end(), item) != items_.end()) return false;
  // A null afterItem means "append"; a non-null one must already be queued.
  return !afterItem || std::find(items_.begin(), items_.end(), afterItem) != items_.end();
}

void AVQueuePlayer::insertItem(std::shared_ptr<AVPlayerItem> item,
                               const std::shared_ptr<AVPlayerItem>& afterItem) {
  if (!canInsertItem(item, afterItem)) return;
  // The item goes right behind afterItem, or at the back when afterItem is null.
  auto position = afterItem ? std::next(std::find(items_.begin(), items_.end(), afterItem))
                            : items_.end();
  items_.insert(position, std::move(item));
  currentItemMayHaveChanged();
}

void AVQueuePlayer::removeItem(const std::shared_ptr<AVPlayerItem>& item) {
  auto found = std::find(items_.begin(), items_.end(), item);
  if (found == items_.end()) return;
  // The copy keeps the item alive after erase drops the queue's reference, so its seeks can still
  // be cancelled.
  auto removed = *found;
  items_.erase(found);
  removed->cancelPendingSeeks();
  currentItemMayHaveChanged();
}

void AVQueuePlayer::removeAllItems() {
  auto removed = std::move(items_);
  // A moved-from vector is only valid, not guaranteed empty, so it is cleared explicitly.
  items_.clear();
  for (const auto& item : removed) item->cancelPendingSeeks();
  currentItemMayHaveChanged();
}

void AVQueuePlayer::advanceToNextItem() {
  if (!items_.empty()) removeItem(items_.front());
}

void AVQueuePlayer::replaceCurrentItemWithItem(std::shared_ptr<AVPlayerItem> item) {
  if (!items_.empty()) {
    items_.front()->cancelPendingSeeks();
    items_.erase(items_.begin());
  }
  // An item already queued elsewhere is not moved forward, so the next queued item becomes current
  // instead.
  if (item && std::find(items_.begin(), items_.end(), item) == items_.end()) {
    items_.insert(items_.begin(), std::move(item));
  }
  currentItemMayHaveChanged();
}

void AVQueuePlayer::currentItemMayHaveChanged() {
  std::shared_ptr<AVPlayerItem> front = items_.empty() ? nullptr : items_.front();
  // setCurrentItem is called only when the front differs, so changes behind the front leave the
  // current item as it is.
  if (front != currentItem()) setCurrentItem(std::move(front));
}
