// The engine's queue: lazy and eager leaves in every loop mode, play orders with shuffling, and
// edits of concatenating sources while a leaf plays.
#include "plugins/playlist_audio/tests/audio_player_fixture.h"

namespace playlist_audio::testing {
namespace {

class AudioPlayerQueueTest : public AudioPlayerTest {
 protected:
  // Loads two leaves whose first item fails: the load is refused and the queue left empty.
  void loadTwoLeavesThatFail() {
    auto load = loadAsync(playlist(2));
    av::failItem(*current(), NSError{"net", -1, "Lost"});
    EXPECT_TRUE(load.wait().isError());
    ASSERT_TRUE(engine()->items().empty());
  }
};

// With lazy leaves the queue holds the current item and at most one item after it. Starting at
// index 1 of three leaves, loop off queues s1 then s2, loop one queues s1 twice, and mode 7 gives
// the same queue as off.
TEST_F(AudioPlayerQueueTest, LazyLeavesQueueAtMostOneAheadInEveryLoopMode) {
  loadReady(playlist(3, true), ValueMap{{"initialIndex", 1}});
  EXPECT_EQ(queue(), (Names{"s1.mp3", "s2.mp3"}));
  call("setLoopMode", ValueMap{{"loopMode", 1}});
  EXPECT_EQ(queue(), (Names{"s1.mp3", "s1.mp3"}));
  call("setLoopMode", ValueMap{{"loopMode", 7}});  // any other value is off
  EXPECT_EQ(queue(), (Names{"s1.mp3", "s2.mp3"}));
  call("setLoopMode", ValueMap{{"loopMode", 2}});
  // The walk reached the end of the order: the first leaf's second item follows.
  EXPECT_EQ(queue(), (Names{"s1.mp3", "s2.mp3", "s0.mp3"}));
  // The wrap item is kept so that the test can check that this same item object, and not a new
  // one, becomes current once the walk reaches leaf 0.
  auto wrapItem = engine()->items()[2];

  // Finishing s1 makes leaf 2 current and leaves the wrap item queued behind it. Finishing s2 then
  // plays the wrap item as index 0, and s1 is queued lazily behind it.
  av::finishCurrentItem(*engine());
  EXPECT_EQ(queue(), (Names{"s2.mp3", "s0.mp3"}));
  EXPECT_EQ(last("currentIndex"), Value(int32_t{2}));
  av::finishCurrentItem(*engine());
  EXPECT_EQ(last("currentIndex"), Value(int32_t{0}));
  EXPECT_EQ(current(), wrapItem);
  EXPECT_EQ(queue(), (Names{"s0.mp3", "s1.mp3"}));
}

// With only two leaves, loop all queues s0, s1 and the wrap s0 at once, and the engine advances at
// each item end instead of pausing.
TEST_F(AudioPlayerQueueTest, LazyLoopAllOverTwoLeavesQueuesTheWrapAtOnce) {
  loadReady(playlist(2, true));
  call("setLoopMode", ValueMap{{"loopMode", 2}});
  EXPECT_EQ(queue(), (Names{"s0.mp3", "s1.mp3", "s0.mp3"}));
  EXPECT_EQ(engine()->actionAtItemEnd(), AVPlayerActionAtItemEndAdvance);
}

// Eager leaves: after three finishes from the start the walk is back at index 0, with all three
// leaves plus the next wrap s0 queued. The play call stays pending across the wraps because
// playback never stops; only the pause answers it.
TEST_F(AudioPlayerQueueTest, EagerLoopAllWrapsFromTheLastLeaf) {
  loadReady(playlist(3));
  call("setLoopMode", ValueMap{{"loopMode", 2}});
  auto play = callAsync("play");
  for (int i = 0; i < 3; ++i) av::finishCurrentItem(*engine());
  EXPECT_EQ(last("currentIndex"), Value(int32_t{0}));
  EXPECT_EQ(queue(), (Names{"s0.mp3", "s1.mp3", "s2.mp3", "s0.mp3"}));
  dart.drain();
  EXPECT_FALSE(play.ready());
  call("pause");
  EXPECT_TRUE(play.wait().isSuccess());
}

// The order [2, 0, 1] lists leaf indices in play order, so the leaf that follows any leaf is the
// next entry in this list.
TEST_F(AudioPlayerQueueTest, ShuffledOrderPlaysThroughTheInverseOrder) {
  Value tree = concat("root", {uri("s0"), uri("s1"), uri("s2")}, {2, 0, 1});
  loadReady(tree, ValueMap{{"initialIndex", 0}});
  call("setShuffleMode", ValueMap{{"shuffleMode", 1}});
  // Leaf 0 stands second in the order [2, 0, 1]: leaf 1 follows it, and it is the last.
  EXPECT_EQ(queue(), (Names{"s0.mp3", "s1.mp3"}));
  // Leaf 1 ends the order, so with loop off the engine pauses at its end, and finishing it sends
  // state 4, the completed value.
  av::finishCurrentItem(*engine());
  EXPECT_EQ(last("currentIndex"), Value(int32_t{1}));
  EXPECT_EQ(queue(), (Names{"s1.mp3"}));
  EXPECT_EQ(engine()->actionAtItemEnd(), AVPlayerActionAtItemEndPause);
  av::finishCurrentItem(*engine());
  EXPECT_EQ(last("processingState"), Value(int32_t{4}));

  loadReady(tree, ValueMap{{"initialIndex", 1}});
  call("setLoopMode", ValueMap{{"loopMode", 2}});
  // From the last position the order wraps to its first leaf, leaf 2.
  EXPECT_EQ(queue(), (Names{"s1.mp3", "s2.mp3"}));
  // After the wrap, eager leaves queue the rest of the order from leaf 2 plus the next wrap: 2, 0,
  // 1, 2.
  av::finishCurrentItem(*engine());
  EXPECT_EQ(last("currentIndex"), Value(int32_t{2}));
  EXPECT_EQ(queue(), (Names{"s2.mp3", "s0.mp3", "s1.mp3", "s2.mp3"}));

  // A new shuffle order for the root re-plans the queue at once.
  Value reordered = concat("root", {uri("s0"), uri("s1"), uri("s2")}, {0, 1, 2});
  // The identity order puts leaf 0 right after the current leaf 2. The two-entry order for three
  // children is refused, and the queue keeps the earlier plan.
  EXPECT_EQ(call("setShuffleOrder", ValueMap{{"audioSource", reordered}}).value, kEmpty);
  EXPECT_EQ(queue(), (Names{"s2.mp3", "s0.mp3"}));
  Value tooShort = concat("root", {uri("s0"), uri("s1"), uri("s2")}, {0, 1});
  EXPECT_TRUE(call("setShuffleOrder", ValueMap{{"audioSource", tooShort}}).isError());
  EXPECT_EQ(queue(), (Names{"s2.mp3", "s0.mp3"}));
}

// Starting at index 2 of four leaves, removing from 1 with an end of -1 takes out the current leaf
// and all after it. Leaf 0 is left and becomes current, and the engine pauses at its end.
TEST_F(AudioPlayerQueueTest, RemovingARangeThatReachesTheEndKeepsTheLastLeaf) {
  loadReady(playlist(4), ValueMap{{"initialIndex", 2}});
  ASSERT_TRUE(removeRange(1, -1, range(1)).isSuccess());
  EXPECT_EQ(last("currentIndex"), Value(int32_t{0}));
  EXPECT_EQ(queue(), (Names{"s0.mp3"}));
  EXPECT_EQ(engine()->actionAtItemEnd(), AVPlayerActionAtItemEndPause);
}

// Two leaves inserted before current leaf 1 move its index to 3 while the same item plays on.
// Being last, it is the only item queued until e is appended.
TEST_F(AudioPlayerQueueTest, InsertingBeforeAndAfterTheCurrentLeaf) {
  loadReady(playlist(2), ValueMap{{"initialIndex", 1}});
  auto playing = current();
  ASSERT_TRUE(insertAll(0, {uri("n0"), uri("n1")}, range(4)).isSuccess());
  EXPECT_EQ(last("currentIndex"), Value(int32_t{3}));
  EXPECT_EQ(current(), playing);
  EXPECT_EQ(queue(), (Names{"s1.mp3"}));
  ASSERT_TRUE(insertAll(-1, {uri("e")}, range(5)).isSuccess());
  EXPECT_EQ(queue(), (Names{"s1.mp3", "e.mp3"}));

  // A shuffle order that does not fit the new children changes nothing.
  EXPECT_TRUE(insertAll(0, {uri("x")}, range(5)).isError());
  // The edit adds a sixth child, so range(6) has the right length; here only position 9, beyond
  // the five children, differs from the accepted appends.
  EXPECT_TRUE(insertAll(9, {uri("x")}, range(6)).isError());
  EXPECT_EQ(queue(), (Names{"s1.mp3", "e.mp3"}));
  EXPECT_EQ(last("currentIndex"), Value(int32_t{3}));
}

// Moving current leaf 0 to position 2 carries the index with it, and as the last leaf it is alone
// in the queue. A move from 5 among three children is refused and keeps index 2.
TEST_F(AudioPlayerQueueTest, MovingTheCurrentLeafFollowsItsItem) {
  loadReady(playlist(3));
  ASSERT_TRUE(move(0, 2, range(3)).isSuccess());
  EXPECT_EQ(last("currentIndex"), Value(int32_t{2}));
  EXPECT_EQ(queue(), (Names{"s0.mp3"}));
  EXPECT_TRUE(move(5, 0, range(3)).isError());
  EXPECT_EQ(last("currentIndex"), Value(int32_t{2}));
}

// After the refused load the queue is empty at index 0. The move keeps index 0 and rebuilds the
// queue from s1, which now stands first.
TEST_F(AudioPlayerQueueTest, MovingAfterAnItemErrorEmptiedTheQueueKeepsTheCurrentIndex) {
  ASSERT_NO_FATAL_FAILURE(loadTwoLeavesThatFail());
  EXPECT_TRUE(move(0, 1, range(2)).isSuccess());
  EXPECT_EQ(last("currentIndex"), Value(int32_t{0}));
  EXPECT_EQ(queue().front(), "s1.mp3");
}

// A looping source with count 2 repeats child playlist c, so edits aimed at "c" change both
// copies: inserting y gives x y x y, and removing x leaves y y at index 0.
TEST_F(AudioPlayerQueueTest, EditsReachEveryCopyOfALoopedPlaylist) {
  Value looped = ValueMap{
      {"type", "looping"}, {"id", "l"}, {"count", 2}, {"child", concat("c", {uri("x")}, {0})}};
  loadReady(looped);
  EXPECT_EQ(queue(), (Names{"x.mp3", "x.mp3"}));
  ASSERT_TRUE(insertAll(1, {uri("y")}, range(2), "c").isSuccess());
  EXPECT_EQ(queue(), (Names{"x.mp3", "y.mp3", "x.mp3", "y.mp3"}));
  ASSERT_TRUE(removeRange(0, 1, range(1), "c").isSuccess());
  EXPECT_EQ(queue(), (Names{"y.mp3", "y.mp3"}));
  EXPECT_EQ(last("currentIndex"), Value(int32_t{0}));
}

// Initial indexes 3 and -1 both fall outside three leaves; each load answers with code "error" and
// the earlier playlist plays on.
TEST_F(AudioPlayerQueueTest, LoadWithAnInitialIndexOutsideTheTreeChangesNothing) {
  loadReady(playlist(2));
  auto playing = current();
  EXPECT_EQ(loadAsync(playlist(3), ValueMap{{"initialIndex", 3}}).wait().error.code, "error");
  EXPECT_EQ(loadAsync(playlist(3), ValueMap{{"initialIndex", -1}}).wait().error.code, "error");
  EXPECT_EQ(current(), playing);
  EXPECT_EQ(queue(), (Names{"s0.mp3", "s1.mp3"}));
}

// Where an item stands, in seconds, used to check that requeued items are reset.
double secondsAt(const std::shared_ptr<AVPlayerItem>& item) {
  return CMTimeGetSeconds(item->currentTime());
}

// Loop one keeps two items for one leaf. When one ends it goes behind its twin reset to 0, so
// after two finishes the first item is current again at 0.
TEST_F(AudioPlayerQueueTest, LoopedItemsStartAgainFromTheirStart) {
  // Loop one: the item that ended is queued again behind its twin, at its start.
  loadReady(uri("a"));
  call("setLoopMode", ValueMap{{"loopMode", 1}});
  auto first = engine()->items()[0];
  auto second = engine()->items()[1];
  av::makeItemReady(*second, seconds(60));
  av::finishCurrentItem(*engine());
  dart.drain();
  ASSERT_EQ(current(), second);
  ASSERT_EQ(engine()->items().back(), first);
  EXPECT_EQ(secondsAt(first), 0.0);
  av::finishCurrentItem(*engine());
  dart.drain();
  ASSERT_EQ(current(), first);
  EXPECT_EQ(secondsAt(first), 0.0);
  EXPECT_EQ(secondsAt(second), 0.0);

  // A clip starts again at its own start.
  loadReady(clip("c", uri("b"), int64_t{10000000}, int64_t{20000000}));
  call("setLoopMode", ValueMap{{"loopMode", 1}});
  first = engine()->items()[0];
  second = engine()->items()[1];
  av::makeItemReady(*second, seconds(60));
  av::finishCurrentItem(*engine());
  dart.drain();
  ASSERT_EQ(engine()->items().back(), first);
  EXPECT_EQ(secondsAt(first), 10.0);

  // Loop all: after the wrap every leaf that played is queued again from its start.
  call("setLoopMode", ValueMap{{"loopMode", 0}});
  loadReady(playlist(2));
  // Eager loop all over two leaves queues s0, s1 and the wrap. After both finish, the same s1 and
  // s0 objects sit behind the playing wrap, each reset to 0.
  call("setLoopMode", ValueMap{{"loopMode", 2}});
  auto s0 = engine()->items()[0];
  auto s1 = engine()->items()[1];
  auto wrap = engine()->items()[2];
  av::makeItemReady(*wrap, seconds(60));
  av::finishCurrentItem(*engine());
  av::finishCurrentItem(*engine());
  dart.drain();
  ASSERT_EQ(current(), wrap);
  ASSERT_EQ(engine()->items(), (std::vector<std::shared_ptr<AVPlayerItem>>{wrap, s1, s0}));
  EXPECT_EQ(secondsAt(s1), 0.0);
  EXPECT_EQ(secondsAt(s0), 0.0);
}

// The first leaf is still loading when it is removed; the load then answers with the remaining
// leaf's duration, 60000000 µs = 60 s, and the state is left off 1.
TEST_F(AudioPlayerQueueTest, EditsWhileALoadIsPendingAnswerIt) {
  auto load = loadAsync(playlist(2));
  av::makeItemReady(*engine()->items()[1], seconds(60));
  ASSERT_TRUE(removeRange(0, 1, range(1)).isSuccess());
  EXPECT_EQ(load.wait().value, Value(ValueMap{{"duration", int64_t{60000000}}}));
  EXPECT_NE(last("processingState"), Value(int32_t{1}));

  // Removing every leaf leaves nothing to wait for.
  load = loadAsync(playlist(1));
  // Removing the only leaf answers the load with duration 0 and state 3.
  ASSERT_TRUE(removeRange(0, 1, range(0)).isSuccess());
  EXPECT_EQ(load.wait().value, Value(ValueMap{{"duration", int64_t{0}}}));
  EXPECT_EQ(last("processingState"), Value(int32_t{3}));
}

// Edits aimed at the id "nope", which names no source, answer with an empty success, send no event
// and leave the empty queue and state 0 as they were.
TEST_F(AudioPlayerQueueTest, EditsThatChangeNothingTouchNothing) {
  ASSERT_NO_FATAL_FAILURE(loadTwoLeavesThatFail());
  size_t events = eventCount();
  EXPECT_EQ(removeRange(0, 1, range(1), "nope").value, kEmpty);
  EXPECT_EQ(insertAll(0, {uri("x")}, range(1), "nope").value, kEmpty);
  EXPECT_EQ(move(0, 1, range(2), "nope").value, kEmpty);
  dart.drain();
  EXPECT_TRUE(engine()->items().empty());
  EXPECT_EQ(eventCount(), events);
  EXPECT_EQ(last("processingState"), Value(int32_t{0}));

  // Moves among playlists without leaves keep the index in range.
  loadReady(concat("root", {concat("a", {}, {}), concat("b", {}, {})}, {0, 1}));
  // With no leaves anywhere the move keeps index 0.
  ASSERT_TRUE(move(0, 1, range(2)).isSuccess());
  EXPECT_EQ(last("currentIndex"), Value(int32_t{0}));
}

// A second player "q" shares the registry. disposeAllPlayers answers p's pending play with an
// empty result and ends both event streams, and p's channel then answers not implemented until "p"
// is registered again.
TEST_F(AudioPlayerQueueTest, RegistryServesManyPlayersAndDisposesThemAll) {
  const std::string otherEvents = "com.quillmark.playlist_audio.events.q";
  ASSERT_TRUE(main("init", ValueMap{{"id", "q"}}).isSuccess());
  ASSERT_TRUE(dart.listen(otherEvents).isSuccess());
  loadReady(uri("a"));
  auto play = callAsync("play");
  dart.drain();
  EXPECT_EQ(main("disposeAllPlayers").value, kEmpty);
  EXPECT_EQ(play.wait().value, kEmpty);
  EXPECT_TRUE(dart.events(kEvents).back().isEnd());
  EXPECT_TRUE(dart.events(otherEvents).back().isEnd());
  EXPECT_TRUE(call("load", ValueMap{{"audioSource", uri("a")}}).isNotImplemented());

  // The id is free again, and the new player works.
  ASSERT_TRUE(main("init", ValueMap{{"id", "p"}, {"audioLoadConfiguration", nullptr}}).isSuccess());
  ASSERT_TRUE(dart.listen(kEvents).isSuccess());
  loadReady(uri("b"));
  EXPECT_EQ(name(current()), "b.mp3");
}

}  // namespace
}  // namespace playlist_audio::testing
