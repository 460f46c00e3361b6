// The object runtime: identity, associated objects and key-value observing.
#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/testing/object_runtime_controls.h"

namespace {

// Wraps every title change in willChangeValueForKey and didChangeValueForKey for "title", so
// observers of that key are told. An unset title reads as an empty AnyValue, which observers
// receive as NSNull in the change dictionary.
class Titled : public NSObject {
 public:
  void setTitle(std::optional<std::string> title) {
    willChangeValueForKey("title");
    title_ = std::move(title);
    didChangeValueForKey("title");
  }
  // A change that makes another change of the same key on its way.
  void setTitleThrough(std::string middle, std::string last) {
    // Outer change: its old value is "first". The inner setTitle then opens a second change whose
    // old value is "second". The inner one finishes first, so it is reported first.
    willChangeValueForKey("title");
    title_ = std::move(middle);
    setTitle(std::move(last));
    didChangeValueForKey("title");
  }
  AnyValue valueForKey(const std::string& key) const override {
    if (key == "title" && title_) return AnyValue(*title_);
    return AnyValue();
  }

 private:
  std::optional<std::string> title_;
};

// The four arguments of one observeValueForKeyPath call, kept so a test can check them afterward.
struct Notification {
  std::optional<std::string> keyPath;
  std::shared_ptr<NSObject> object;
  std::optional<AnyValue::Dictionary> change;
  void* context;
};

class Observer : public NSObject {
 public:
  void observeValueForKeyPath(const std::optional<std::string>& keyPath,
                              const std::shared_ptr<NSObject>& object,
                              const std::optional<AnyValue::Dictionary>& change,
                              void* context) override {
    // The call is recorded before whenTold runs, so a callback that removes this observer still
    // leaves this notification counted.
    seen.push_back({keyPath, object, change, context});
    if (whenTold) whenTold();
  }
  std::vector<Notification> seen;
  std::function<void()> whenTold;
};

TEST(ObjectRuntimeTest, IdentityIsASerialThatIsNeverReused) {
  auto first = makeObject<NSObject>();
  uint64_t first_serial = first->serial();
  // self() gives back the same shared pointer that owns the object.
  EXPECT_EQ(first->self(), first);
  first.reset();
  auto second = makeObject<NSObject>();
  // Each new object gets a serial above any earlier one, even after the first object is freed.
  EXPECT_GT(second->serial(), first_serial);
  EXPECT_EQ(second->description(), "<NSObject #" + std::to_string(second->serial()) + ">");
}

TEST(ObjectRuntimeTest, AssociatedObjectsGoWithTheirObject) {
  // Counting live objects before and after shows that the owner, both associated objects and the
  // replacement were all freed.
  int64_t before = foundation::testing::liveObjectCount();
  auto owner = makeObject<NSObject>();
  // Only the address of key identifies the association; its value is never read.
  static const char key = 0;
  auto value = makeObject<NSObject>();
  std::weak_ptr<NSObject> weak_value = value;
  EXPECT_EQ(owner->setAssociatedObject(&key, std::move(value)), nullptr);
  EXPECT_EQ(owner->associatedObject(&key), weak_value.lock());
  // The owner now holds the only strong reference, so the value stays alive.
  EXPECT_FALSE(weak_value.expired());

  // Replacing returns the previous object; dropping that last reference frees it.
  auto replaced = owner->setAssociatedObject(&key, makeObject<NSObject>());
  EXPECT_EQ(replaced, weak_value.lock());
  replaced.reset();
  EXPECT_TRUE(weak_value.expired());
  owner.reset();
  EXPECT_EQ(foundation::testing::liveObjectCount(), before);
}

TEST(ObjectRuntimeTest, ObserversGetTheChangesTheirOptionsAskFor) {
  auto titled = makeObject<Titled>();
  auto observer = makeObject<Observer>();
  auto plain = makeObject<Observer>();
  int context = 0;
  titled->setTitle("first");
  titled->addObserver(observer, "title",
                      NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld |
                          NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionPrior,
                      &context);
  titled->addObserver(plain, "title", NSKeyValueObservingOptionNew, nullptr);
  titled->setTitle(std::nullopt);
  ASSERT_EQ(plain->seen.size(), 1u);
  // With New only, plain gets one call after the change, and the removed title is sent as NSNull.
  EXPECT_EQ(plain->seen[0].change, (AnyValue::Dictionary{{NSKeyValueChangeKindKey, int64_t{1}},
                                                         {NSKeyValueChangeNewKey, NSNull{}}}));

  // Trace: Initial sends "first" as soon as the observer is added; Prior sends Old "first" with
  // IsPrior before the change; the change then sends New NSNull with Old "first".
  ASSERT_EQ(observer->seen.size(), 3u);
  const auto& initial = observer->seen[0];
  EXPECT_EQ(initial.keyPath, "title");
  EXPECT_EQ(initial.object, titled);
  EXPECT_EQ(initial.context, &context);
  EXPECT_EQ(initial.change, (AnyValue::Dictionary{{NSKeyValueChangeKindKey, int64_t{1}},
                                                  {NSKeyValueChangeNewKey, "first"}}));
  EXPECT_EQ(observer->seen[1].change,
            (AnyValue::Dictionary{{NSKeyValueChangeKindKey, int64_t{1}},
                                  {NSKeyValueChangeNotificationIsPriorKey, true},
                                  {NSKeyValueChangeOldKey, "first"}}));
  EXPECT_EQ(observer->seen[2].change,
            (AnyValue::Dictionary{{NSKeyValueChangeKindKey, int64_t{1}},
                                  {NSKeyValueChangeNewKey, NSNull{}},
                                  {NSKeyValueChangeOldKey, "first"}}));

  titled->removeObserver(*observer, "title");
  titled->removeObserver(*observer, "title");  // never added any more: ignored
  // After removal this change reaches neither registration of observer, so its count stays at 3.
  titled->setTitle("third");
  EXPECT_EQ(observer->seen.size(), 3u);
}

TEST(ObjectRuntimeTest, ObserversAreNotRetainedAndSkippedOnceGone) {
  auto titled = makeObject<Titled>();
  auto observer = makeObject<Observer>();
  // Adding does not keep observer alive: resetting the only strong pointer expires it, and the
  // later change must skip the dead registration.
  titled->addObserver(observer, "title", NSKeyValueObservingOptions{}, nullptr);
  std::weak_ptr<Observer> weak = observer;
  observer.reset();
  EXPECT_TRUE(weak.expired());
  titled->setTitle("unobserved");
}

TEST(ObjectRuntimeTest, NestedChangesOfAKeyEachReportTheirOwnOldValue) {
  auto titled = makeObject<Titled>();
  auto observer = makeObject<Observer>();
  titled->setTitle("first");
  titled->addObserver(observer, "title",
                      NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld, nullptr);
  titled->setTitleThrough("second", "third");

  // One call per nested change: the inner change reports old "second", and the outer one,
  // finishing last, reports old "first". Both report new "third".
  ASSERT_EQ(observer->seen.size(), 2u);
  EXPECT_EQ(observer->seen[0].change, (AnyValue::Dictionary{{NSKeyValueChangeKindKey, int64_t{1}},
                                                            {NSKeyValueChangeNewKey, "third"},
                                                            {NSKeyValueChangeOldKey, "second"}}));
  EXPECT_EQ(observer->seen[1].change, (AnyValue::Dictionary{{NSKeyValueChangeKindKey, int64_t{1}},
                                                            {NSKeyValueChangeNewKey, "third"},
                                                            {NSKeyValueChangeOldKey, "first"}}));
}

TEST(ObjectRuntimeTest, RemovalWithAContextTakesOnlyThatRegistration) {
  auto titled = makeObject<Titled>();
  auto observer = makeObject<Observer>();
  int kept = 0;
  int removed = 0;
  // Same observer and key twice, with different contexts; the context picks which one is removed.
  titled->addObserver(observer, "title", NSKeyValueObservingOptions{}, &kept);
  titled->addObserver(observer, "title", NSKeyValueObservingOptions{}, &removed);
  EXPECT_TRUE(titled->removeObserver(*observer, "title", &removed));
  // Removing again, or naming a key that was never observed, finds nothing and returns false.
  EXPECT_FALSE(titled->removeObserver(*observer, "title", &removed));
  EXPECT_FALSE(titled->removeObserver(*observer, "other", &kept));

  titled->setTitle("changed");
  ASSERT_EQ(observer->seen.size(), 1u);
  EXPECT_EQ(observer->seen[0].context, &kept);
  // Without a context, removal takes the remaining registration; with none left, it returns false.
  EXPECT_TRUE(titled->removeObserver(*observer, "title"));
  EXPECT_FALSE(titled->removeObserver(*observer, "title"));
}

TEST(ObjectRuntimeTest, ObserversMayAddAndRemoveObserversWhileTheyAreTold) {
  auto titled = makeObject<Titled>();
  auto remover = makeObject<Observer>();
  auto removed = makeObject<Observer>();
  auto added = makeObject<Observer>();
  titled->addObserver(remover, "title", NSKeyValueObservingOptions{}, nullptr);
  titled->addObserver(removed, "title", NSKeyValueObservingOptions{}, nullptr);
  // remover is told first, having been added first; from inside its call it removes itself and
  // removed, and adds added.
  remover->whenTold = [&] {
    titled->removeObserver(*remover, "title");
    titled->removeObserver(*removed, "title");
    titled->addObserver(added, "title", NSKeyValueObservingOptions{}, nullptr);
  };

  titled->setTitle("once");
  EXPECT_EQ(remover->seen.size(), 1u);
  EXPECT_TRUE(removed->seen.empty());  // removed before its turn: not told
  EXPECT_TRUE(added->seen.empty());    // added during the change: told from the next one
  titled->setTitle("twice");
  EXPECT_EQ(remover->seen.size(), 1u);
  EXPECT_TRUE(removed->seen.empty());
  EXPECT_EQ(added->seen.size(), 1u);
}

}  // namespace
