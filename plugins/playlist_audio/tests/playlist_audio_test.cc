// The audio player driven through its channels, with the AVFoundation stand-in playing the media.
#include <set>

#include "plugins/playlist_audio/better_event_channel.h"
#include "plugins/playlist_audio/tests/audio_player_fixture.h"

namespace playlist_audio::testing {
namespace {

using PlaylistAudioTest = AudioPlayerTest;

// The fixture already holds a player "p", so a second init with that id is refused. Disposing one
// player or all players answers with the empty value even when nothing is left to dispose. An
// unknown method name on the main channel is reported as not implemented, not as an error.
TEST_F(PlaylistAudioTest, RegistryRefusesDuplicatesAndDisposes) {
  auto again = main("init", ValueMap{{"id", "p"}});
  ASSERT_TRUE(again.isError());
  EXPECT_EQ(again.error.message, "Platform player already exists");
  EXPECT_EQ(main("disposePlayer", ValueMap{{"id", "p"}}).value, kEmpty);
  EXPECT_EQ(main("disposePlayer", ValueMap{{"id", "p"}}).value, kEmpty);
  EXPECT_TRUE(main("init", ValueMap{{"id", "p"}}).isSuccess());
  EXPECT_EQ(main("disposeAllPlayers").value, kEmpty);
  EXPECT_EQ(main("disposeAllPlayers").value, kEmpty);
  EXPECT_TRUE(main("nope").isNotImplemented());
}

TEST_F(PlaylistAudioTest, InitAndDisposeNeedAStringIdAndMapConfigurations) {
  // Every malformed argument ends in the same generic code and message, so these checks cannot
  // tell which field was wrong.
  auto expectGenericError = [](const MethodReply& reply) {
    EXPECT_EQ(reply.error.code, "error");
    EXPECT_EQ(reply.error.message, "Error in handleMethodCall");
  };
  expectGenericError(main("init", ValueMap{}));
  expectGenericError(main("init", ValueMap{{"id", 7}}));
  expectGenericError(main("init", ValueMap{{"id", nullptr}}));
  // A null argument in place of a map is refused in the same way as a map without "id", or one
  // whose "id" is an int or null.
  expectGenericError(main("init", Value()));
  expectGenericError(main("disposePlayer", ValueMap{}));
  expectGenericError(main("disposePlayer", ValueMap{{"id", 7}}));
  // Each configuration is malformed at a different depth: a string, a list, a darwinLoadControl
  // that is not a map, and a darwinLoadControl whose forward buffer duration or peak bit rate is a
  // string.
  for (const Value& configuration :
       {Value("fast"), Value(ValueList{}), Value(ValueMap{{"darwinLoadControl", 1}}),
        Value(
            ValueMap{{"darwinLoadControl", ValueMap{{"preferredForwardBufferDuration", "long"}}}}),
        Value(ValueMap{{"darwinLoadControl", ValueMap{{"preferredPeakBitRate", "high"}}}})}) {
    expectGenericError(
        main("init", ValueMap{{"id", "q"}, {"audioLoadConfiguration", configuration}}));
  }
  // None of them made a player.
  EXPECT_TRUE(
      dart.invokeMethod("com.quillmark.playlist_audio.methods.", "play").isNotImplemented());
  // The methods channel name is the prefix followed by the id. Neither the bare prefix nor the
  // ".q" name answers, so the refused inits registered no channel.
  EXPECT_TRUE(
      dart.invokeMethod("com.quillmark.playlist_audio.methods.q", "play").isNotImplemented());
  // The refused inits left nothing behind, so "q" can be created now. The empty string is also
  // accepted as an id and can be disposed.
  EXPECT_TRUE(main("init", ValueMap{{"id", "q"}}).isSuccess());
  EXPECT_TRUE(main("init", ValueMap{{"id", ""}}).isSuccess());
  EXPECT_EQ(main("disposePlayer", ValueMap{{"id", ""}}).value, kEmpty);
  // The player "p" of the fixture is still there.
  EXPECT_EQ(call("pause").value, kEmpty);
}

// Disposing closes the event channel, so its last event is an end of stream. It also removes the
// methods handler, so a later call is not implemented.
TEST_F(PlaylistAudioTest, DisposingAnUnloadedPlayerEndsItsChannels) {
  EXPECT_TRUE(main("disposePlayer", ValueMap{{"id", "p"}}).isSuccess());
  ASSERT_FALSE(dart.events(kEvents).empty());
  EXPECT_TRUE(dart.events(kEvents).back().isEnd());
  EXPECT_TRUE(call("play").isNotImplemented());
}

TEST_F(PlaylistAudioTest, LoadsAnswerAtOnceForNothingToPlayAndRefuseBadTrees) {
  // An empty concatenation and a root source of unknown type are both answered at once with a zero
  // duration, without waiting for any item.
  EXPECT_EQ(loadAsync(concat("c", {}, {})).wait().value, Value(ValueMap{{"duration", int64_t{0}}}));
  EXPECT_EQ(loadAsync(ValueMap{{"type", "mystery"}}).wait().value,
            Value(ValueMap{{"duration", int64_t{0}}}));
  // An unknown type nested inside a concatenation is refused with code "error", unlike the same
  // type at the root.
  auto unknownChild = loadAsync(concat("c", {ValueMap{{"type", "mystery"}}}, {0})).wait();
  ASSERT_TRUE(unknownChild.isError());
  EXPECT_EQ(unknownChild.error.code, "error");
  // A shuffle order of {1} for a single child is not a permutation of its indices, so the load is
  // refused.
  EXPECT_TRUE(loadAsync(concat("c", {uri("a")}, {1})).wait().isError());
  // A setVolume argument of the wrong type is answered with an error.
  EXPECT_TRUE(call("setVolume", ValueMap{{"volume", "loud"}}).isError());
}

TEST_F(PlaylistAudioTest, LoadWaitsForTheItemAndSeeksToTheInitialPosition) {
  // Positions are in microseconds: 5000000 is the 5.0 seconds checked below.
  auto pending = loadAsync(uri("a"), ValueMap{{"initialPosition", int64_t{5000000}}});
  dart.drain();
  // The answer waits until the item is ready, so draining the pending messages does not complete
  // it.
  EXPECT_FALSE(pending.ready());
  auto item = engine()->currentItem();
  // CMTimeMake(60, 1) is 60 seconds, which comes back as a duration of 60000000 microseconds.
  av::makeItemReady(*item, CMTimeMake(60, 1));
  EXPECT_EQ(pending.wait().value, Value(ValueMap{{"duration", int64_t{60000000}}}));
  dart.drain();
  // The initial seek is seen only after another drain once the load is answered. The item's time
  // then reads 5.0.
  EXPECT_EQ(CMTimeGetSeconds(item->currentTime()), 5.0);
  // Ready but with nothing buffered yet: buffering until data arrives.
  EXPECT_EQ(*lastEvent().find("processingState"), Value(int32_t{2}));
  av::setPlaybackBufferEmpty(*item, false);
  EXPECT_EQ(*lastEvent().find("processingState"), Value(int32_t{3}));
}

TEST_F(PlaylistAudioTest, SupersededAndDisposedLoadsAreAnswered) {
  auto first = loadAsync(uri("a"));
  auto second = loadAsync(uri("b"));
  // Loading "b" supersedes "a", so the first pending answer fails with code "10000000" and
  // "Connection aborted". Disposing the player then fails the second load with the same code.
  auto answer = first.wait();
  ASSERT_TRUE(answer.isError());
  EXPECT_EQ(answer.error.code, "10000000");
  EXPECT_EQ(answer.error.message, "Connection aborted");
  main("disposePlayer", ValueMap{{"id", "p"}});
  EXPECT_EQ(second.wait().error.code, "10000000");
}

TEST_F(PlaylistAudioTest, LazyQueueHoldsTwoItemsAndTopsUpAtItemEnd) {
  // With lazy preparation only the current leaf and the next one are queued. When s0 ends, s2 is
  // appended after s1 and currentIndex becomes 1.
  loadReady(playlist(3, true));
  EXPECT_EQ(queue(), (std::vector<std::string>{"s0.mp3", "s1.mp3"}));
  av::finishCurrentItem(*engine());
  EXPECT_EQ(queue(), (std::vector<std::string>{"s1.mp3", "s2.mp3"}));
  EXPECT_EQ(*lastEvent().find("currentIndex"), Value(int32_t{1}));
}

TEST_F(PlaylistAudioTest, LoopModesShapeTheQueue) {
  loadReady(playlist(3));
  EXPECT_EQ(queue(), (std::vector<std::string>{"s0.mp3", "s1.mp3", "s2.mp3"}));
  // Loop mode 2 appends a fresh item for the first leaf after the last; the next check shows it is
  // a distinct item. Mode 1 queues the current leaf twice. When that leaf ends, the item that just
  // played is reused as the new second entry.
  call("setLoopMode", ValueMap{{"loopMode", 2}});
  EXPECT_EQ(queue(), (std::vector<std::string>{"s0.mp3", "s1.mp3", "s2.mp3", "s0.mp3"}));
  EXPECT_NE(engine()->items()[0], engine()->items()[3]);
  call("setLoopMode", ValueMap{{"loopMode", 1}});
  EXPECT_EQ(queue(), (std::vector<std::string>{"s0.mp3", "s0.mp3"}));
  auto first = engine()->items()[0];
  av::finishCurrentItem(*engine());
  EXPECT_EQ(queue(), (std::vector<std::string>{"s0.mp3", "s0.mp3"}));
  EXPECT_EQ(engine()->items()[1], first);
}

TEST_F(PlaylistAudioTest, PlayIsAnsweredWhenTheLastLeafCompletes) {
  loadReady(playlist(2));
  // The first play stays pending while the second is answered at once. The first is answered only
  // when the last leaf completes.
  auto play = callAsync("play");
  EXPECT_TRUE(call("play").isSuccess());
  av::finishCurrentItem(*engine());
  dart.drain();
  EXPECT_FALSE(play.ready());
  EXPECT_EQ(queue(), (Names{"s1.mp3"}));
  // On the last leaf the engine is set to pause at item end instead of advancing, and the final
  // state reported is 4.
  EXPECT_EQ(engine()->actionAtItemEnd(), AVPlayerActionAtItemEndPause);
  av::finishCurrentItem(*engine());
  EXPECT_EQ(play.wait().value, kEmpty);
  EXPECT_EQ(*lastEvent().find("processingState"), Value(int32_t{4}));
}

TEST_F(PlaylistAudioTest, ShuffleOrderComposesTheTreeAndRefusesNonPermutations) {
  // With initialIndex 3 the current leaf is C, since the flat order is A, B1, B2, C. The root
  // order {2, 0, 1} plays C, then A, then B, and B's order {1, 0} puts B2 before B1.
  Value tree =
      concat("root", {uri("A"), concat("B", {uri("B1"), uri("B2")}, {1, 0}), uri("C")}, {2, 0, 1});
  loadReady(tree, ValueMap{{"initialIndex", 3}});
  call("setShuffleMode", ValueMap{{"shuffleMode", 1}});
  EXPECT_EQ(queue(), (std::vector<std::string>{"C.mp3", "A.mp3", "B2.mp3", "B1.mp3"}));
  Value bad =
      concat("root", {uri("A"), concat("B", {uri("B1"), uri("B2")}, {0, 0}), uri("C")}, {0, 1, 2});
  // B's {0, 0} is not a permutation, so the whole call is refused and the root's valid {0, 1, 2}
  // is not taken either. Shuffle mode 2 leaves only the current leaf queued.
  EXPECT_TRUE(call("setShuffleOrder", ValueMap{{"audioSource", bad}}).isError());
  EXPECT_EQ(queue(), (std::vector<std::string>{"C.mp3", "A.mp3", "B2.mp3", "B1.mp3"}));
  // Refused as a whole: the root's valid order was not taken either, as a re-plan shows.
  call("setShuffleMode", ValueMap{{"shuffleMode", 1}});
  EXPECT_EQ(queue(), (std::vector<std::string>{"C.mp3", "A.mp3", "B2.mp3", "B1.mp3"}));
  call("setShuffleMode", ValueMap{{"shuffleMode", 2}});
  EXPECT_EQ(queue(), (std::vector<std::string>{"C.mp3"}));
}

TEST_F(PlaylistAudioTest, LoopingCopiesShuffleInsideEachCopy) {
  // Three copies of a two-leaf concatenation give six leaves, and the set confirms that each has
  // its own item.
  Value looped = ValueMap{{"type", "looping"},
                          {"id", "l"},
                          {"count", 3},
                          {"child", concat("c", {uri("x"), uri("y")}, {1, 0})}};
  loadReady(looped);
  auto leaves = engine()->items();
  ASSERT_EQ(leaves.size(), 6u);
  EXPECT_EQ(std::set(leaves.begin(), leaves.end()).size(), 6u);
  call("setShuffleMode", ValueMap{{"shuffleMode", 1}});
  ASSERT_TRUE(seek(0, 1).isSuccess());
  // Every copy plays its two leaves in its own order [1, 0]; the copies keep their turns.
  EXPECT_EQ(engine()->items(),
            (std::vector{leaves[1], leaves[0], leaves[3], leaves[2], leaves[5], leaves[4]}));
}

TEST_F(PlaylistAudioTest, EverySeekIsAnsweredOnce) {
  loadReady(playlist(2));
  // While seeks are held, a seek stays pending until completePendingSeek. Meanwhile state 2 is
  // reported, with updatePosition at the requested 10000000.
  av::setSeeksHeld(true);
  auto first = seekAsync(int64_t{10000000});
  dart.drain();
  EXPECT_EQ(*lastEvent().find("processingState"), Value(int32_t{2}));
  EXPECT_EQ(*lastEvent().find("updatePosition"), Value(int64_t{10000000}));
  // A null position seeks to the end, reported as 60000000. Sending this second seek answers the
  // first, so each seek is answered exactly once.
  auto second = seekAsync(nullptr);
  EXPECT_TRUE(first.wait().isSuccess());
  dart.drain();
  EXPECT_EQ(*lastEvent().find("updatePosition"), Value(int64_t{60000000}));
  // Completing the held seek answers the second seek. The state stays 2 until the buffer is no
  // longer empty, and then becomes 3.
  EXPECT_TRUE(av::completePendingSeek(*engine()->currentItem()));
  EXPECT_TRUE(second.wait().isSuccess());
  EXPECT_EQ(*lastEvent().find("processingState"), Value(int32_t{2}));
  av::setPlaybackBufferEmpty(*engine()->currentItem(), false);
  EXPECT_EQ(*lastEvent().find("processingState"), Value(int32_t{3}));

  // Index 7 lies outside the two-leaf playlist, so the seek is refused and the queue is left as it
  // was.
  auto outside = seek(0, 7);
  EXPECT_TRUE(outside.isError());
  EXPECT_EQ(queue(), (std::vector<std::string>{"s0.mp3", "s1.mp3"}));
}

TEST_F(PlaylistAudioTest, SeekToAnotherLeafCloseByIsImmediate) {
  loadReady(playlist(3));
  av::setSeeksHeld(true);
  // Within 100 ms of where the leaf stands no seek is made: the call is answered at once.
  auto near = seekAsync(int64_t{100000}, 1);
  EXPECT_TRUE(near.wait().isSuccess());
  EXPECT_FALSE(av::hasPendingSeek(*current()));
  EXPECT_EQ(last("currentIndex"), Value(int32_t{1}));
  // Further away the seek is made, and answered when it lands.
  auto far = seekAsync(int64_t{101000}, 2);
  dart.drain();
  EXPECT_FALSE(far.ready());
  EXPECT_EQ(av::pendingSeekTime(*current()), CMTimeMake(101000, 1000000));
  av::completePendingSeek(*current());
  EXPECT_TRUE(far.wait().isSuccess());
  EXPECT_EQ(last("currentIndex"), Value(int32_t{2}));
}

// What a player tells while nobody listens waits for the listener: its newest state, behind the
// errors before it, within a bound.
TEST_F(PlaylistAudioTest, EventsWaitForTheListener) {
  ASSERT_TRUE(main("init", ValueMap{{"id", "q"}}).isSuccess());
  const std::string methods = "com.quillmark.playlist_audio.methods.q";
  const std::string events = "com.quillmark.playlist_audio.events.q";
  auto load = dart.invokeMethodAsync(
      methods, "load", ValueMap{{"audioSource", uri("a")}, {"initialPosition", nullptr},
                                {"initialIndex", nullptr}});
  av::makeItemReady(*engine()->currentItem(), seconds(9));
  ASSERT_TRUE(load.wait().isSuccess());
  ASSERT_TRUE(dart.listen(events).isSuccess());
  dart.drain();
  // Only the newest state: the loaded one.
  ASSERT_EQ(dart.events(events).size(), 1u);
  EXPECT_EQ(*dart.events(events)[0].value().find("duration"), Value(int64_t{9000000}));

  // After a cancel: loads that supersede each other, each an error, then the newest state.
  ASSERT_TRUE(dart.cancel(events).isSuccess());
  const size_t before = dart.events(events).size();
  // Each of the 70 loads of "b" supersedes the one before it and produces an error event. Nothing
  // is delivered while the channel is cancelled.
  for (int i = 0; i < 70; ++i) {
    dart.invokeMethodAsync(methods, "load", ValueMap{{"audioSource", uri("b")},
                                                     {"initialPosition", nullptr},
                                                     {"initialIndex", nullptr}});
  }
  dart.drain();
  EXPECT_EQ(dart.events(events).size(), before);
  ASSERT_TRUE(dart.listen(events).isSuccess());
  dart.drain();
  const auto& heard = dart.events(events);
  // Exactly kMaxWaitingErrors errors reach the listener, followed by one state, so errors beyond
  // that bound are not kept. The last load is never made ready, and its state is 1.
  ASSERT_EQ(heard.size() - before, BetterEventChannel::kMaxWaitingErrors + 1);
  for (size_t i = before; i + 1 < heard.size(); ++i) EXPECT_EQ(heard[i].error().code, "10000000");
  EXPECT_EQ(*heard.back().value().find("processingState"), Value(int32_t{1}));
}

// With nothing loaded, a seek is answered with the empty value at once.
TEST_F(PlaylistAudioTest, SeekWhileIdleCompletesAtOnce) { EXPECT_EQ(seek(0).value, kEmpty); }

TEST_F(PlaylistAudioTest, FailedCurrentItemSendsErrorThenIdleEvent) {
  auto pending = loadAsync(playlist(2));
  // The load's answer takes the failure's code, -1100, as a string. The events end with an error
  // whose details carry index 0, then a state with processingState 0 and the error's message. The
  // engine's queue is emptied.
  av::failItem(*engine()->currentItem(), NSError{"net", -1100, "Not found"});
  auto answer = pending.wait();
  ASSERT_TRUE(answer.isError());
  EXPECT_EQ(answer.error.code, "-1100");
  const auto& events = dart.events(kEvents);
  ASSERT_GE(events.size(), 2u);
  const auto& error = events[events.size() - 2];
  ASSERT_TRUE(error.isError());
  EXPECT_EQ(error.error().details, Value(ValueMap{{"index", int32_t{0}}}));
  EXPECT_EQ(*lastEvent().find("processingState"), Value(int32_t{0}));
  EXPECT_EQ(*lastEvent().find("errorMessage"), Value("Not found"));
  EXPECT_TRUE(engine()->items().empty());
}

TEST_F(PlaylistAudioTest, ConcatenationEditsFollowTheCurrentLeaf) {
  // The current leaf starts at index 2 of four. Inserting one leaf at place 0 moves it to 3.
  loadReady(playlist(4), ValueMap{{"initialIndex", 2}});
  ASSERT_TRUE(insertAll(0, {uri("n")}, range(5)).isSuccess());
  EXPECT_EQ(*lastEvent().find("currentIndex"), Value(int32_t{3}));
  // After the insert there are five children, so a range ending at 9 is refused.
  EXPECT_TRUE(removeRange(3, 9, range(2)).isError());
  ASSERT_TRUE(removeRange(2, -1, range(2)).isSuccess());
  EXPECT_EQ(*lastEvent().find("currentIndex"), Value(int32_t{1}));
  EXPECT_EQ(queue().front(), "s0.mp3");
  // Moving the current leaf from place 1 to place 0 makes its index 0.
  ASSERT_TRUE(move(1, 0, range(2)).isSuccess());
  EXPECT_EQ(*lastEvent().find("currentIndex"), Value(int32_t{0}));
}

TEST_F(PlaylistAudioTest, ReloadingAClipKeepsItsItemsAndObservesThemOnce) {
  // The clip starts at 10000000 microseconds (10 s), and the duration reported for it is 50000000.
  // Loop mode 1 queues the clip twice.
  Value clip = ValueMap{{"type", "clipping"},
                        {"id", "c"},
                        {"child", uri("a")},
                        {"start", int64_t{10000000}},
                        {"end", nullptr}};
  loadReady(clip);
  call("setLoopMode", ValueMap{{"loopMode", 1}});
  auto item = engine()->currentItem();
  EXPECT_EQ(*lastEvent().find("duration"), Value(int64_t{50000000}));
  loadReady(clip);
  // Reloading the same tree keeps the same current item, and it has only one output, so it is not
  // observed twice.
  EXPECT_EQ(engine()->currentItem(), item);
  EXPECT_EQ(item->outputs().size(), 1u);
  // The second item plays next: its status still reaches the player.
  av::finishCurrentItem(*engine());
  // After the first item finishes, two entries are still queued.
  EXPECT_EQ(queue().size(), 2u);
}

}  // namespace
}  // namespace playlist_audio::testing
