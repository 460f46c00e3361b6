// The player, queue and item models, and the controls that stand for what the media does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/avfoundation/avfoundation.h"
#include "platform/avfoundation/testing/av_foundation_controls.h"
#include "platform/dispatch/testing/main_queue_pump.h"
#include "platform/foundation/ns_notification_center.h"

namespace {

namespace av = avfoundation::testing;

std::shared_ptr<AVPlayerItem> makeItem(const std::string& name) {
  return AVPlayerItem::playerItemWithAsset(
      AVURLAsset::URLAssetWithURL(*NSURL::URLWithString("https://example.com/" + name), {}));
}

// Records every change it hears, as key and new value.
class Recorder : public NSObject {
 public:
  // Appends the key (empty when none is given) and then the new value, so the two vectors stay
  // index-aligned. A value stays an empty AnyValue when no change dictionary arrives or it lacks
  // the new key. onChange runs last, so a callback already sees its own key in keys.back().
  void observeValueForKeyPath(const std::optional<std::string>& keyPath,
                              const std::shared_ptr<NSObject>& object,
                              const std::optional<AnyValue::Dictionary>& change, void*) override {
    keys.push_back(keyPath.value_or(""));
    const AnyValue* value = change ? findValue(*change, NSKeyValueChangeNewKey) : nullptr;
    newValues.push_back(value != nullptr ? *value : AnyValue());
    if (onChange) onChange(keys.back(), object);
  }
  std::vector<std::string> keys;
  std::vector<AnyValue> newValues;
  std::function<void(const std::string&, const std::shared_ptr<NSObject>&)> onChange;
};

// Yields null for values that hold no object, such as the NSNull recorded when the current item
// becomes nil, and for objects that are not player items.
std::shared_ptr<AVPlayerItem> itemIn(const AnyValue& value) {
  const auto* object = value.getIf<std::shared_ptr<NSObject>>();
  return object != nullptr ? std::dynamic_pointer_cast<AVPlayerItem>(*object) : nullptr;
}

// called is kept apart from finished, so a completion that reported false can be told from one
// that never ran.
struct SeekOutcome {
  bool called = false;
  bool finished = false;
};

// Captures the outcome by reference: it must outlive the completion, which is why each test drains
// the main queue while its outcomes are still in scope.
AVPlayerItem::SeekCompletion recordInto(SeekOutcome& outcome) {
  return [&outcome](bool finished) {
    outcome.called = true;
    outcome.finished = finished;
  };
}

class AVFoundationTest : public ::testing::Test {
 protected:
  // Clears held seeks so a test that stops early does not leave the next test's seeks held, then
  // runs whatever main-queue work is still queued.
  void TearDown() override {
    av::setSeeksHeld(false);
    dispatch::testing::drainUntilIdle();
  }
};

TEST_F(AVFoundationTest, QueueInsertsRemovesAndAdvances) {
  auto a = makeItem("a"), b = makeItem("b"), c = makeItem("c");
  // The second a is dropped as a duplicate, leaving two items.
  auto player = AVQueuePlayer::queuePlayerWithItems(std::vector{a, b, a});
  EXPECT_EQ(player->items(), (std::vector{a, b}));
  EXPECT_EQ(player->currentItem(), a);
  // An item already queued cannot be inserted again, and the anchor of an insert must itself be in
  // the queue.
  EXPECT_FALSE(player->canInsertItem(a, nullptr));
  EXPECT_FALSE(player->canInsertItem(c, makeItem("stranger")));
  player->insertItem(c, a);
  EXPECT_EQ(player->items(), (std::vector{a, c, b}));

  auto recorder = makeObject<Recorder>();
  player->addObserver(recorder, "currentItem", NSKeyValueObservingOptionNew, nullptr);
  // Only changes of the current item reach the recorder, so the first value recorded is b from the
  // advance.
  player->removeItem(c);  // not current: no change
  player->advanceToNextItem();
  EXPECT_EQ(player->currentItem(), b);
  // The queue is {a, b} after the removal and {b} after the advance; replacing the current item b
  // leaves a alone.
  player->replaceCurrentItemWithItem(a);
  EXPECT_EQ(player->items(), (std::vector{a}));
  player->removeAllItems();
  EXPECT_EQ(player->currentItem(), nullptr);
  std::vector<std::shared_ptr<AVPlayerItem>> seen;
  for (const auto& value : recorder->newValues) seen.push_back(itemIn(value));
  // Three changes in order: advance to b, replacement by a, removal of everything.
  EXPECT_EQ(seen, (std::vector<std::shared_ptr<AVPlayerItem>>{b, a, nullptr}));
  // A nil current item is recorded as NSNull rather than as an empty value.
  EXPECT_EQ(recorder->newValues.back(), AnyValue(NSNull{}));
  EXPECT_TRUE(player->removeObserver(*recorder, "currentItem"));
  EXPECT_EQ(av::queuePlayers().back(), player);
}

TEST_F(AVFoundationTest, TimeControlStatusFollowsRateReadinessAndBuffer) {
  auto item = makeItem("a");
  auto player = AVQueuePlayer::queuePlayerWithItems(std::vector{item});
  EXPECT_EQ(player->timeControlStatus(), AVPlayerTimeControlStatusPaused);
  auto recorder = makeObject<Recorder>();
  player->addObserver(recorder, "rate", NSKeyValueObservingOptionNew, nullptr);
  player->addObserver(recorder, "timeControlStatus", NSKeyValueObservingOptionNew, nullptr);
  player->setRate(1.0f);
  // A rate with no ready item waits rather than plays, and the rate change is heard before the
  // status change.
  EXPECT_EQ(player->timeControlStatus(), AVPlayerTimeControlStatusWaitingToPlayAtSpecifiedRate);
  EXPECT_EQ(recorder->newValues,
            (std::vector<AnyValue>{1.0, int64_t{AVPlayerTimeControlStatusWaitingToPlayAtSpecifiedRate}}));
  // Readiness alone is not enough: the buffer still counts as empty.
  av::makeItemReady(*item, CMTimeMake(10, 1));
  EXPECT_EQ(player->timeControlStatus(), AVPlayerTimeControlStatusWaitingToPlayAtSpecifiedRate);
  av::setPlaybackBufferEmpty(*item, false);
  EXPECT_EQ(player->timeControlStatus(), AVPlayerTimeControlStatusPlaying);
  av::stallCurrentItem(*player);
  EXPECT_EQ(player->timeControlStatus(), AVPlayerTimeControlStatusWaitingToPlayAtSpecifiedRate);
  player->pause();
  EXPECT_EQ(player->timeControlStatus(), AVPlayerTimeControlStatusPaused);
  // Forces the status directly, whatever the rate, readiness or buffer say.
  av::setTimeControlStatus(*player, AVPlayerTimeControlStatusPlaying);
  EXPECT_EQ(player->timeControlStatus(), AVPlayerTimeControlStatusPlaying);
}

TEST_F(AVFoundationTest, EverySeekCompletesOnceAndANewerOneSupersedesIt) {
  auto item = makeItem("a");
  av::makeItemReady(*item, CMTimeMake(10, 1));
  SeekOutcome first, second, third;
  av::setSeeksHeld(true);
  item->seekToTime(CMTimeMake(3, 1), recordInto(first));
  item->seekToTime(CMTimeMake(4, 1), recordInto(second));
  // The later seek replaces the earlier one as the pending one.
  EXPECT_EQ(av::pendingSeekTime(*item), CMTimeMake(4, 1));
  EXPECT_FALSE(first.called);  // completions arrive on the main queue
  dispatch::testing::drainUntilIdle();
  EXPECT_TRUE(first.called);
  // A superseded seek completes with finished false.
  EXPECT_FALSE(first.finished);
  EXPECT_TRUE(av::completePendingSeek(*item));
  // Nothing is left pending, so a second completion finds no seek.
  EXPECT_FALSE(av::completePendingSeek(*item));
  dispatch::testing::drainUntilIdle();
  EXPECT_TRUE(second.finished);
  EXPECT_EQ(item->currentTime(), CMTimeMake(4, 1));

  // Beyond the end lands on the end; before the start on zero; unheld seeks finish by themselves.
  av::setSeeksHeld(false);
  // With zero tolerances, a target of positive infinity lands exactly on the duration of 10
  // seconds.
  item->seekToTime(kCMTimePositiveInfinity, kCMTimeZero, kCMTimeZero, recordInto(third));
  dispatch::testing::drainUntilIdle();
  EXPECT_TRUE(third.finished);
  EXPECT_EQ(item->currentTime(), CMTimeMake(10, 1));
  // A negative target lands on zero; a null completion is accepted.
  item->seekToTime(CMTimeMake(-5, 1), nullptr);
  dispatch::testing::drainUntilIdle();
  EXPECT_EQ(item->currentTime(), kCMTimeZero);
}

// Covers three ways out of the queue: removal, replacement as current item, and removal of
// everything.
TEST_F(AVFoundationTest, LeavingTheQueueCancelsAPendingSeek) {
  auto a = makeItem("a"), b = makeItem("b");
  auto player = AVQueuePlayer::queuePlayerWithItems(std::vector{a, b});
  av::setSeeksHeld(true);
  SeekOutcome removed, replaced, dropped;
  b->seekToTime(CMTimeMake(1, 1), recordInto(removed));
  player->removeItem(b);
  a->seekToTime(CMTimeMake(1, 1), recordInto(replaced));
  player->replaceCurrentItemWithItem(b);
  b->seekToTime(CMTimeMake(1, 1), recordInto(dropped));
  player->removeAllItems();
  dispatch::testing::drainUntilIdle();
  // Each of the three completions runs once, unfinished.
  for (const auto* outcome : {&removed, &replaced, &dropped}) {
    EXPECT_TRUE(outcome->called);
    EXPECT_FALSE(outcome->finished);
  }
}

TEST_F(AVFoundationTest, ItemEndIsPostedBeforeThePlayerActsOnIt) {
  auto a = makeItem("a"), b = makeItem("b");
  av::makeItemReady(*a, CMTimeMake(30, 1));
  auto player = AVQueuePlayer::queuePlayerWithItems(std::vector{a, b});
  player->setActionAtItemEnd(AVPlayerActionAtItemEndAdvance);
  std::vector<std::string> currentAtEnd;
  // The observer runs while a is still current, before the player acts on its end.
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      AVPlayerItemDidPlayToEndTimeNotification, a.get(), nullptr, [&](const NSNotification&) {
        currentAtEnd.push_back(player->currentItem() == a ? "a" : "?");
        // Set for the next item: this one still advances.
        player->setActionAtItemEnd(AVPlayerActionAtItemEndPause);
      });
  av::finishCurrentItem(*player);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  EXPECT_EQ(currentAtEnd, (std::vector<std::string>{"a"}));
  // The finished item's time rests at its duration of 30 seconds.
  EXPECT_EQ(a->currentTime(), CMTimeMake(30, 1));
  EXPECT_EQ(player->currentItem(), b);

  player->play();
  // With the action now pause, b stays current and the rate drops to 0.
  av::finishCurrentItem(*player);
  EXPECT_EQ(player->currentItem(), b);
  EXPECT_EQ(player->rate(), 0.0f);
}

TEST_F(AVFoundationTest, ObservationIsSynchronousAndReentrant) {
  auto item = makeItem("a");
  auto recorder = makeObject<Recorder>();
  // Runs after the key is recorded, so a nested change appends its own entry before makeItemReady
  // returns.
  recorder->onChange = [&item](const std::string& key, const std::shared_ptr<NSObject>& object) {
    EXPECT_EQ(object, item);
    // A change made from inside an observation is heard at once, nested.
    if (key == "status") av::setPlaybackBufferEmpty(*item, false);
  };
  for (const char* key : {"status", "duration", "playbackBufferEmpty"}) {
    item->addObserver(recorder, key, NSKeyValueObservingOptionNew, nullptr);
  }
  av::makeItemReady(*item, CMTimeMake(5, 1));
  // makeItemReady changes duration before status; the buffer change made inside the status
  // observation comes third.
  EXPECT_EQ(recorder->keys,
            (std::vector<std::string>{"duration", "status", "playbackBufferEmpty"}));
  EXPECT_FALSE(item->isPlaybackBufferEmpty());
  // Values as the object model holds them: statuses as integers, times as their dictionaries.
  EXPECT_EQ(recorder->newValues[0], AnyValue(CMTimeCopyAsDictionary(CMTimeMake(5, 1))));
  EXPECT_EQ(recorder->newValues[1], AnyValue(int64_t{AVPlayerItemStatusReadyToPlay}));
  EXPECT_EQ(recorder->newValues[2], AnyValue(false));
  // A CMTime becomes a dictionary of value, timescale, flags and epoch.
  EXPECT_EQ(CMTimeCopyAsDictionary(CMTimeMake(5, 1)),
            (AnyValue::Dictionary{{"value", int64_t{5}},
                                  {"timescale", int64_t{1}},
                                  {"flags", int64_t{kCMTimeFlags_Valid}},
                                  {"epoch", int64_t{0}}}));

  // Failing the item sets both its status and its error.
  av::failItem(*item, NSError{"net", 7, "Broken"});
  EXPECT_EQ(item->status(), AVPlayerItemStatusFailed);
  ASSERT_TRUE(item->error());
  EXPECT_EQ(item->error()->code, 7);
}

TEST_F(AVFoundationTest, ItemsKeepTheirAssetOptionsAndOneCopyOfEachOutput) {
  // The options given are kept as they are and read back through options().
  AVURLAssetOptions options{{AVURLAssetHTTPUserAgentKey, std::string("Quill/1")}};
  auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath("/music/a b.mp3"), options);
  EXPECT_EQ(asset->URL().path(), "/music/a b.mp3");
  EXPECT_EQ(std::any_cast<std::string>(asset->options().at(AVURLAssetHTTPUserAgentKey)), "Quill/1");

  auto item = AVPlayerItem::playerItemWithAsset(asset);
  auto output = std::make_shared<AVPlayerItemMetadataOutput>(std::nullopt);
  item->addOutput(output);
  // The same output added twice is held once.
  item->addOutput(output);
  EXPECT_EQ(item->outputs().size(), 1u);
  // Removal takes the raw pointer of an output already added.
  item->removeOutput(output.get());
  EXPECT_TRUE(item->outputs().empty());
  // A range's end is start plus duration: 600 + 60 = 660.
  EXPECT_EQ(CMTimeRangeGetEnd(CMTimeRangeMake(CMTimeMake(600, 1), CMTimeMake(60, 1))),
            CMTimeMake(660, 1));
}

}  // namespace
