/*
 * Gives each object a serial number and a registration in the census, and keeps associated objects
 * and key-value observations under one mutex per object. A will/did pair stacks the value from
 * before the change for each key. The did pops that value, reads the new one, and builds a change
 * dictionary for each matching observation. observationsFor hands out a copy of the matching list,
 * pruning observers that have gone. Every delivery then goes through notify with the lock
 * released. notify checks that the registration still exists before calling observeValueForKeyPath
 * on the observer, with this object as the sender.
 */
#include "platform/foundation/ns_object.h"

#include <algorithm>
#include <atomic>
#include <typeinfo>

#include "platform/foundation/object_census.h"
#include "platform/foundation/type_name.h"

namespace {

// Serials start at 1 and are taken with an atomic increment, so objects built at the same time on
// different threads still get distinct serials.
std::atomic<uint64_t> next_serial{1};

// A nil value is reported as NSNull, so the change dictionaries never hold nil.
AnyValue orNull(AnyValue value) { return value.isNil() ? AnyValue(NSNull{}) : value; }

}  // namespace

NSObject::NSObject() : serial_(next_serial.fetch_add(1)) { foundation::census::objectMade(); }

NSObject::~NSObject() {
  // Associated objects go with the object, after everything else it held.
  std::map<const void*, std::shared_ptr<NSObject>> associated;
  {
    std::lock_guard lock(mutex_);
    // The map is swapped out under the lock and cleared after it is released, so the associated
    // objects' destructors run without this object's mutex held.
    associated.swap(associated_);
  }
  associated.clear();
  foundation::census::objectReleased();
}

std::string NSObject::description() const {
  // typeid(*this) gives the dynamic type, so a subclass object with serial 7 describes itself as
  // "<Subclass #7>".
  return "<" + foundation::unqualifiedTypeName(typeid(*this)) + " #" + std::to_string(serial_) + ">";
}

std::shared_ptr<NSObject> NSObject::setAssociatedObject(const void* key,
                                                        std::shared_ptr<NSObject> value) {
  std::lock_guard lock(mutex_);
  auto found = associated_.find(key);
  // Setting null for a key that has no association changes nothing and answers null.
  std::shared_ptr<NSObject> previous = found != associated_.end() ? found->second : nullptr;
  if (value) {
    associated_[key] = std::move(value);
  } else if (found != associated_.end()) {
    associated_.erase(found);
  }
  return previous;
}

std::shared_ptr<NSObject> NSObject::associatedObject(const void* key) const {
  std::lock_guard lock(mutex_);
  auto found = associated_.find(key);
  return found != associated_.end() ? found->second : nullptr;
}

void NSObject::addObserver(const std::shared_ptr<NSObject>& observer, const std::string& keyPath,
                           NSKeyValueObservingOptions options, void* context) {
  if (!observer) return;
  Observation observation;
  {
    std::lock_guard lock(mutex_);
    // The serial is stored so that removal can match the observer by identity without locking its
    // weak pointer. The id tells apart two registrations of the same observer and key path.
    observation = {next_observation_id_++, observer, observer->serial(), keyPath, options, context};
    observations_.push_back(observation);
  }
  // The initial notification is sent after the lock is released, because valueForKey is virtual
  // and the observer may call back into this object.
  if ((options & NSKeyValueObservingOptionInitial) != 0) {
    AnyValue::Dictionary change{{NSKeyValueChangeKindKey, int64_t{NSKeyValueChangeSetting}}};
    if ((options & NSKeyValueObservingOptionNew) != 0) {
      change.emplace_back(NSKeyValueChangeNewKey, orNull(valueForKey(keyPath)));
    }
    // An initial notification never carries an old value.
    notify(observation, std::move(change));
  }
}

bool NSObject::removeObserver(const NSObject& observer, const std::string& keyPath) {
  return removeLatest(observer, keyPath, std::nullopt);
}

bool NSObject::removeObserver(const NSObject& observer, const std::string& keyPath,
                              void* context) {
  return removeLatest(observer, keyPath, context);
}

bool NSObject::removeLatest(const NSObject& observer, const std::string& keyPath,
                            std::optional<void*> context) {
  std::lock_guard lock(mutex_);
  // The search runs from the back, so the latest registration is the one removed. A nullopt
  // context matches any context.
  auto match = std::find_if(observations_.rbegin(), observations_.rend(), [&](const auto& entry) {
    return entry.observerSerial == observer.serial() && entry.keyPath == keyPath &&
           (!context || entry.context == *context);
  });
  if (match == observations_.rend()) return false;
  // std::next(match).base() turns the reverse iterator into a forward iterator at the same
  // element.
  observations_.erase(std::next(match).base());
  return true;
}

void NSObject::observeValueForKeyPath(const std::optional<std::string>& /*keyPath*/,
                                      const std::shared_ptr<NSObject>& /*object*/,
                                      const std::optional<AnyValue::Dictionary>& /*change*/,
                                      void* /*context*/) {}

AnyValue NSObject::valueForKey(const std::string& /*key*/) const { return AnyValue(); }

void NSObject::willChangeValueForKey(const std::string& key) {
  // Read even while unobserved: an observer added before the change ends still hears the truth.
  AnyValue before = orNull(valueForKey(key));
  {
    std::lock_guard lock(mutex_);
    // A stack per key lets changes nest. Say the value is 1: will, set to 2, will, set to 3. The
    // inner did reports old 2 and new 3, and the outer did reports old 1 and new 3.
    values_before_change_[key].push_back(before);
  }
  for (const auto& observation : observationsFor(key)) {
    // Only observations with the Prior option hear before the change.
    if ((observation.options & NSKeyValueObservingOptionPrior) == 0) continue;
    AnyValue::Dictionary change{{NSKeyValueChangeKindKey, int64_t{NSKeyValueChangeSetting}},
                                {NSKeyValueChangeNotificationIsPriorKey, true}};
    if ((observation.options & NSKeyValueObservingOptionOld) != 0) {
      change.emplace_back(NSKeyValueChangeOldKey, before);
    }
    notify(observation, std::move(change));
  }
}

void NSObject::didChangeValueForKey(const std::string& key) {
  AnyValue before;
  {
    std::lock_guard lock(mutex_);
    auto found = values_before_change_.find(key);
    if (found != values_before_change_.end()) {
      // The innermost before-value is popped. A did with no will leaves before as nil, which is
      // reported as NSNull.
      before = std::move(found->second.back());
      found->second.pop_back();
      if (found->second.empty()) values_before_change_.erase(found);
    }
  }
  auto observations = observationsFor(key);
  // With no observers, the property is not read a second time.
  if (observations.empty()) return;
  // The new value is read once and shared by every observer of this change.
  AnyValue after = orNull(valueForKey(key));
  for (const auto& observation : observations) {
    AnyValue::Dictionary change{{NSKeyValueChangeKindKey, int64_t{NSKeyValueChangeSetting}}};
    if ((observation.options & NSKeyValueObservingOptionNew) != 0) {
      change.emplace_back(NSKeyValueChangeNewKey, after);
    }
    if ((observation.options & NSKeyValueObservingOptionOld) != 0) {
      change.emplace_back(NSKeyValueChangeOldKey, orNull(before));
    }
    notify(observation, std::move(change));
  }
}

std::vector<NSObject::Observation> NSObject::observationsFor(const std::string& keyPath) {
  std::lock_guard lock(mutex_);
  // Observers that have gone are forgotten each time a key's observations are looked up.
  std::erase_if(observations_, [](const Observation& entry) { return entry.observer.expired(); });
  std::vector<Observation> matching;
  for (const auto& observation : observations_) {
    // The key path is compared as a whole string; it is not split into a path of keys.
    if (observation.keyPath == keyPath) matching.push_back(observation);
  }
  // A copy is returned, so the notifications can iterate over it with no lock held.
  return matching;
}

void NSObject::notify(const Observation& observation, AnyValue::Dictionary change) {
  {
    // Removed while others were told: it hears no more.
    std::lock_guard lock(mutex_);
    // The registration is found again by id, so one removed by an earlier observer in the same
    // round is not told.
    if (std::none_of(observations_.begin(), observations_.end(),
                     [&](const auto& entry) { return entry.id == observation.id; })) {
      return;
    }
  }
  auto observer = observation.observer.lock();
  if (!observer) return;
  // The sender is self(), which is null for an object that was not made with makeObject.
  observer->observeValueForKeyPath(observation.keyPath, self(), change, observation.context);
}
