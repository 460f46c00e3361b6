/*
 * Keeps the observers of one centre in buckets, one per sender, with the observers of any sender
 * under null. Within a bucket they are keyed by a registration number that only grows. A post
 * collects its matches from two buckets under the mutex, merged in the order they were added, and
 * then runs their blocks with the lock released. A block runs either at once or through
 * dispatch_async on the observer's queue. Removal sets the token's removed_ flag, so a delivery
 * that was already collected or queued is skipped.
 */
#include "platform/foundation/ns_notification_center.h"

std::shared_ptr<NSNotificationCenter> NSNotificationCenter::defaultCenter() {
  // The shared_ptr is allocated and never freed, so the centre outlives every static destructor.
  // The static initialisation runs once, even across threads, and every caller gets the same
  // centre.
  static auto* const center =
      new std::shared_ptr<NSNotificationCenter>(std::make_shared<NSNotificationCenter>());
  return *center;
}

NSNotificationObserverToken NSNotificationCenter::addObserverForName(const NSNotificationName& name,
                                                                     const void* object,
                                                                     dispatch_queue_t queue,
                                                                     Block block) {
  auto token =
      std::make_shared<NSNotificationObserver>(name, object, std::move(queue), std::move(block));
  std::lock_guard lock(mutex_);
  // The numbers are unique and increase, so a bucket's map lists its observers in registration
  // order and no two keys collide.
  token->order_ = next_order_++;
  // An observer with a null object goes into the null bucket, which a post reads for every sender.
  by_sender_[token->object_].emplace(token->order_, token);
  return token;
}

void NSNotificationCenter::removeObserver(const NSNotificationObserverToken& token) {
  if (!token) return;
  std::lock_guard lock(mutex_);
  // The flag is set before the bucket lookup, so a delivery already taken from the map still skips
  // this observer. This also holds when the token is no longer in any bucket.
  token->removed_ = true;
  auto bucket = by_sender_.find(token->object_);
  if (bucket == by_sender_.end()) return;
  auto found = bucket->second.find(token->order_);
  // Matching the token as well as the order means an entry is erased only when it holds this very
  // token.
  if (found != bucket->second.end() && found->second == token) bucket->second.erase(found);
  // An empty bucket is dropped, so by_sender_ does not keep one entry for every sender ever
  // observed.
  if (bucket->second.empty()) by_sender_.erase(bucket);
}

void NSNotificationCenter::postNotification(const NSNotification& notification) {
  std::vector<NSNotificationObserverToken> matching;
  {
    std::lock_guard lock(mutex_);
    // An empty map kept for the whole run, which lets observersOf return a reference even when a
    // sender has no bucket.
    static const Observers kNone;
    auto observersOf = [&](const void* sender) -> const Observers& {
      auto found = by_sender_.find(sender);
      return found != by_sender_.end() ? found->second : kNone;
    };
    const Observers& any_sender = observersOf(nullptr);
    // A post with a null object reaches only the observers of every sender.
    const Observers& this_sender =
        notification.object != nullptr ? observersOf(notification.object.get()) : kNone;
    // Both in the order they were added, merged.
    auto any = any_sender.begin();
    auto own = this_sender.begin();
    while (any != any_sender.end() || own != this_sender.end()) {
      // Merging by registration number: if the any-sender bucket holds {1, 4} and this sender's
      // bucket holds {2, 3}, the blocks run in the order 1, 2, 3, 4.
      bool take_any =
          own == this_sender.end() || (any != any_sender.end() && any->first < own->first);
      const auto& observer = take_any ? (any++)->second : (own++)->second;
      // An observer registered with an empty name hears every name.
      if (observer->name_.empty() || observer->name_ == notification.name) {
        matching.push_back(observer);
      }
    }
  }
  // The blocks run with the mutex released, so a block may add or remove observers or post again
  // without locking it twice.
  for (const auto& observer : matching) {
    if (observer->queue_) {
      // The lambda captures the observer and the notification by copy, which keeps both alive
      // until the queue runs it. removed_ is checked when the block runs, not when it is queued.
      dispatch_async(observer->queue_, [observer, notification] {
        if (!observer->removed_) observer->block_(notification);
      });
    } else {
      if (!observer->removed_) observer->block_(notification);
    }
  }
}

void NSNotificationCenter::postNotificationName(const NSNotificationName& name,
                                                std::shared_ptr<void> object,
                                                std::map<std::string, std::any> userInfo) {
  postNotification(NSNotification{name, std::move(object), std::move(userInfo)});
}
