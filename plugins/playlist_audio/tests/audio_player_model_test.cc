// Seeded model tests of the playlist queue: long runs of the calls an application makes every day
// (loads of flat and nested trees with clips and loops, play and pause, time passing, item ends,
// seeks, every loop and shuffle mode, new shuffle orders, speeds, and inserts, removals and moves
// while playing and paused), each answer and event checked against the model of playlist_model.h.
// CI runs the fixed seeds below, one test each. For a longer run outside CI, give
// PLAYLIST_MODEL_SEED=<n> and PLAYLIST_MODEL_STEPS=<n> with --gtest_filter='*SeededRun*/0'.
#include <cstdlib>
#include <random>
#include <sstream>

#include "plugins/playlist_audio/tests/audio_player_fixture.h"
#include "plugins/playlist_audio/tests/playlist_model.h"

namespace playlist_audio::testing {
namespace {

constexpr int32_t kCompleted = 4;

uint64_t environmentNumber(const char* name, uint64_t fallback) {
  const char* given = std::getenv(name);
  return given != nullptr ? std::strtoull(given, nullptr, 10) : fallback;
}

class PlaylistModelTest : public AudioPlayerTest {
 protected:
  int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }
  bool chance(int percent) { return pick(1, 100) <= percent; }
  std::string serial(const char* prefix) { return prefix + std::to_string(next_serial_++); }

  ModelNode leafNode() {
    const int media = pick(0, static_cast<int>(std::size(kModelMedia)) - 1);
    if (!chance(75)) return clipOf(media);
    ModelNode node;
    node.media = media;
    node.id = serial("u");
    return node;
  }
  // A clip that plays at least 100 ms, whose end may lie past its file's.
  ModelNode clipOf(int media) {
    ModelNode node;
    node.media = media;
    node.kind = ModelNode::Kind::kClip;
    node.id = serial("k");
    const int64_t file = kModelMedia[node.media].milliseconds;
    node.startMs = chance(30) ? 0 : pick(0, static_cast<int>(file) - 300);
    node.startGiven = node.startMs != 0 || chance(50);
    if (chance(70)) node.endMs = node.startMs + pick(100, static_cast<int>(file));
    return node;
  }
  std::vector<int> permutation(int count) {
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random_);
    return order;
  }
  ModelNode concatenating(std::vector<ModelNode> children) {
    ModelNode node;
    node.kind = ModelNode::Kind::kConcatenating;
    node.id = serial("c");
    node.children = std::move(children);
    node.shuffleOrder = permutation(static_cast<int>(node.children.size()));
    node.lazy = chance(50);
    return node;
  }
  ModelNode childNode(int depth) {
    int kind = pick(1, 100);
    if (depth < 2 && kind <= 20) {
      std::vector<ModelNode> children;
      for (int i = pick(0, 3); i > 0; --i) children.push_back(childNode(depth + 1));
      return concatenating(std::move(children));
    }
    if (depth < 2 && kind <= 30) {
      ModelNode loop;
      loop.kind = ModelNode::Kind::kLooping;
      loop.id = serial("o");
      loop.count = pick(1, 3);
      loop.children.push_back(chance(50) ? leafNode()
                                         : concatenating({leafNode(), leafNode()}));
      return loop;
    }
    return leafNode();
  }
  ModelNode tree() {
    if (chance(8)) return leafNode();
    std::vector<ModelNode> children;
    for (int i = pick(0, 5); i > 0; --i) children.push_back(childNode(1));
    return concatenating(std::move(children));
  }

  // The media loads on its own, as a file does: every queued item learns its file's duration
  // and what it has loaded, then becomes ready.
  void settle() {
    dart.drain();
    for (const auto& item : engine()->items()) {
      if (item->status() != AVPlayerItemStatusUnknown) continue;
      const std::string file = name(item);
      for (const auto& media : kModelMedia) {
        if (file != std::string(media.name) + ".mp3") continue;
        const CMTime duration = CMTimeMake(media.milliseconds, 1000);
        av::setDuration(*item, duration);
        av::setLoadedTimeRanges(*item, {CMTimeRangeMake(kCMTimeZero, duration)});
        av::makeItemReady(*item, duration);
      }
    }
    dart.drain();
  }
  void expectAnswered(TestDartSide::PendingCall& pending, const Value& answer) {
    settle();
    auto reply = pending.wait();
    EXPECT_TRUE(reply.isSuccess()) << reply.describe();
    if (reply.isSuccess()) {
      EXPECT_EQ(reply.value, answer);
    }
  }

  void load() { load(tree()); }
  // Only the bounds of the file that plays change (an application trimming it): the player keeps
  // the item it has loaded.
  void reclip() {
    const ModelNode& loaded = *model_.root;
    ModelNode node = clipOf(loaded.media);
    if (loaded.kind == ModelNode::Kind::kClip && chance(50)) node.id = loaded.id;
    load(std::move(node));
  }
  void load(ModelNode root) {
    PlaylistModel fresh;
    fresh.root = root;
    fresh.reflatten();
    std::optional<int> index;
    if (fresh.count() > 0 && chance(60)) index = pick(0, fresh.count() - 1);
    std::optional<int64_t> positionMs;
    if (fresh.count() > 0 && chance(50)) {
      positionMs = pick(0, static_cast<int>(fresh.leaves[index.value_or(0)].durationMs()) + 300);
    }
    load(std::move(root), index, positionMs);
  }
  void load(ModelNode root, std::optional<int> index, std::optional<int64_t> positionMs) {
    note("load " + root.message().debugString() + " index " +
         (index ? std::to_string(*index) : "null") + " at " +
         (positionMs ? std::to_string(*positionMs) : "null"));
    auto pending = loadAsync(root.message(),
                             ValueMap{{"initialIndex", index ? Value(*index) : Value()},
                                      {"initialPosition",
                                       positionMs ? Value(*positionMs * 1000) : Value()}});
    model_.load(std::move(root), index, positionMs);
    expectAnswered(pending, ValueMap{{"duration", model_.durationMs() * 1000}});
    position_told_ = true;
  }
  void play() {
    note("play");
    if (model_.playing) {
      // Playing already (completed included): answered at once.
      EXPECT_TRUE(call("play").isSuccess());
      return;
    }
    play_ = callAsync("play");
    model_.play();
  }
  void pause() {
    note("pause");
    EXPECT_EQ(call("pause").value, kEmpty);
    model_.pause();
  }
  void playOn() {
    if (!model_.running || model_.completed || model_.count() == 0) return;
    const auto& leaf = model_.leaves[model_.index];
    int64_t to = pick(0, static_cast<int>(leaf.durationMs()) - 1);
    note("play on to " + std::to_string(to));
    av::setCurrentTime(*current(), CMTimeMake(leaf.startMs + to, 1000));
    model_.positionMs = to;
  }
  void itemEnds() {
    if (!model_.running || model_.completed || model_.count() == 0) return;
    note("item ends");
    av::finishCurrentItem(*engine());
    model_.itemEnded();
  }
  void seek() {
    if (!model_.loaded) return;
    std::optional<int> index;
    if (model_.count() > 0 && chance(50)) index = pick(0, model_.count() - 1);
    std::optional<int64_t> targetMs;
    int64_t duration = model_.count() > 0
                           ? model_.leaves[index.value_or(model_.index)].durationMs()
                           : 0;
    int kind = pick(1, 100);
    if (kind <= 10) {
      targetMs = 5000000;  // far past any end
    } else if (kind <= 20) {
      targetMs = pick(0, 100);
    } else if (kind <= 90) {
      targetMs = pick(0, static_cast<int>(duration) + 500);
    }
    seek(targetMs, index);
  }
  void seek(std::optional<int64_t> targetMs, std::optional<int> index) {
    note("seek " + (targetMs ? std::to_string(*targetMs) : "null") + " index " +
         (index ? std::to_string(*index) : "null"));
    auto pending = seekAsync(targetMs ? Value(*targetMs * 1000) : Value(),
                             index ? Value(*index) : Value());
    model_.seek(targetMs, index);
    expectAnswered(pending, kEmpty);
    position_told_ = true;
  }
  void loopMode() {
    int mode = pick(0, 3);
    note("loop mode " + std::to_string(mode));
    EXPECT_TRUE(call("setLoopMode", ValueMap{{"loopMode", mode}}).isSuccess());
    model_.loopMode = mode == 3 ? 0 : mode;
  }
  void shuffleMode() {
    int mode = pick(0, 2);
    note("shuffle mode " + std::to_string(mode));
    EXPECT_TRUE(call("setShuffleMode", ValueMap{{"shuffleMode", mode}}).isSuccess());
    model_.shuffle = mode == 1;
  }
  void reshuffle(ModelNode& node) {
    if (node.kind == ModelNode::Kind::kConcatenating) {
      node.shuffleOrder = permutation(static_cast<int>(node.children.size()));
    }
    for (auto& child : node.children) reshuffle(child);
  }
  void shuffleOrder() {
    if (!model_.root) return;
    reshuffle(*model_.root);
    note("shuffle order " + model_.root->message().debugString());
    EXPECT_TRUE(call("setShuffleOrder", ValueMap{{"audioSource", model_.root->message()}})
                    .isSuccess());
  }
  void speed() {
    model_.speed = pick(50, 200) / 100.0;
    note("speed " + std::to_string(model_.speed));
  }

  // A concatenation of the loaded tree with at least `children` children, or null.
  ModelNode* concatenationToEdit(size_t children) {
    if (!model_.root) return nullptr;
    std::vector<std::string> ids;
    model_.root->concatenatingIds(ids);
    std::erase_if(ids, [&](const std::string& id) {
      return model_.root->find(id)->children.size() < children;
    });
    return ids.empty() ? nullptr : model_.root->find(ids[pick(0, static_cast<int>(ids.size()) - 1)]);
  }
  Value orderMessage(const ModelNode& node) {
    ValueList order;
    for (int entry : node.shuffleOrder) order.push_back(entry);
    return order;
  }
  void edit(const std::string& method, ValueMap arguments) {
    note(method + " " + Value(arguments).debugString());
    auto before = model_.leaves;
    EXPECT_EQ(call(method, Value(std::move(arguments))).value, kEmpty) << method;
    model_.edited(before);
  }
  void insert() {
    ModelNode* node = concatenationToEdit(0);
    if (node == nullptr) return;
    const int count = static_cast<int>(node->children.size());
    int at = chance(15) ? -1 : pick(0, count);
    ValueList messages;
    std::vector<ModelNode> added;
    for (int i = pick(1, 3); i > 0; --i) {
      added.push_back(chance(85) ? leafNode() : concatenating({leafNode()}));
      messages.push_back(added.back().message());
    }
    const int point = at < 0 ? count : at;
    node->children.insert(node->children.begin() + point, added.begin(), added.end());
    node->shuffleOrder = permutation(static_cast<int>(node->children.size()));
    edit("concatenatingInsertAll", ValueMap{{"id", node->id},
                                            {"index", at},
                                            {"children", std::move(messages)},
                                            {"shuffleOrder", orderMessage(*node)}});
  }
  void remove() {
    ModelNode* node = concatenationToEdit(1);
    if (node == nullptr) return;
    const int count = static_cast<int>(node->children.size());
    const int start = pick(0, count - 1);
    const int end = chance(15) ? -1 : pick(start, std::min(count, start + 2));
    node->children.erase(node->children.begin() + start,
                         node->children.begin() + (end < 0 ? count : end));
    node->shuffleOrder = permutation(static_cast<int>(node->children.size()));
    edit("concatenatingRemoveRange", ValueMap{{"id", node->id},
                                              {"startIndex", start},
                                              {"endIndex", end},
                                              {"shuffleOrder", orderMessage(*node)}});
  }
  void move() {
    ModelNode* node = concatenationToEdit(2);
    if (node == nullptr) return;
    const int count = static_cast<int>(node->children.size());
    const int from = pick(0, count - 1);
    const int to = pick(0, count - 1);
    ModelNode moved = node->children[from];
    node->children.erase(node->children.begin() + from);
    node->children.insert(node->children.begin() + to, std::move(moved));
    node->shuffleOrder = permutation(count);
    edit("concatenatingMove", ValueMap{{"id", node->id},
                                       {"currentIndex", from},
                                       {"newIndex", to},
                                       {"shuffleOrder", orderMessage(*node)}});
  }

  void step() {
    if (!model_.loaded) return load();
    int kind = pick(1, 100);
    if (kind <= 5) return model_.root->isLeaf() && chance(50) ? reclip() : load();
    if (kind <= 14) return play();
    if (kind <= 19) return pause();
    if (kind <= 34) return playOn();
    if (kind <= 48) return itemEnds();
    if (kind <= 60) return seek();
    if (kind <= 64) return loopMode();
    if (kind <= 68) return shuffleMode();
    if (kind <= 70) return shuffleOrder();
    if (kind <= 73) return speed();
    if (kind <= 83) return insert();
    if (kind <= 93) return remove();
    return move();
  }

  // Every event since the last check tells a position within its duration, and a duration that
  // is unknown (-1) or the real one of the leaf it names, before or after the step.
  void checkNewEvents() {
    const auto& events = dart.events(kEvents);
    for (size_t i = checked_events_; i < events.size(); ++i) {
      if (events[i].isValue()) step_events_.push_back(events[i].value().debugString());
    }
    auto realDuration = [](const std::vector<ModelLeaf>& leaves, int64_t index) {
      return index >= 0 && index < static_cast<int64_t>(leaves.size())
                 ? leaves[index].durationMs() * 1000
                 : int64_t{-2};
    };
    for (; checked_events_ < events.size(); ++checked_events_) {
      const auto& event = events[checked_events_];
      if (!event.isValue()) {
        ADD_FAILURE() << "error event " << event.error().code;
        continue;
      }
      int64_t duration = *event.value().find("duration")->asInteger();
      int64_t position = *event.value().find("updatePosition")->asInteger();
      int64_t index = *event.value().find("currentIndex")->asInteger();
      if (duration < 0) continue;
      EXPECT_TRUE(position >= 0 && position <= duration)
          << "position " << position << " outside the duration " << duration;
      // Without leaves there is nothing to play: 0.
      const bool empty = leaves_before_.empty() || model_.leaves.empty();
      EXPECT_TRUE(duration == realDuration(leaves_before_, index) ||
                  duration == realDuration(model_.leaves, index) || (empty && duration == 0))
          << "leaf " << index << " told as lasting " << duration << " us";
    }
  }
  // The newest event tells the leaf, its duration, the state and, after `withPosition`, the
  // position of the model.
  void checkNewest(bool withPosition) {
    const Value& newest = lastEvent();
    EXPECT_EQ(*newest.find("currentIndex"), Value(int32_t{model_.index}));
    EXPECT_EQ(*newest.find("duration"), Value(model_.durationMs() * 1000));
    if (withPosition) {
      int64_t position = *newest.find("updatePosition")->asInteger();
      EXPECT_NEAR(static_cast<double>(position), model_.positionMs * 1000.0, 1000.0);
    }
    int32_t state = *newest.find("processingState")->asInteger();
    if (model_.completed) {
      EXPECT_EQ(state, kCompleted);
    } else {
      EXPECT_TRUE(state == 2 || state == 3) << "state " << state;
    }
  }

  // What the events told of the step, by themselves; then the newest one taken now (a speed
  // change takes the position anew) tells what the model says, and a pending "play" is answered
  // once playing has stopped.
  void check() {
    if (!model_.loaded) return;
    step_events_.clear();
    settle();
    checkNewEvents();
    // A load and a seek tell where play stands once they are answered; time passing is not told.
    checkNewest(position_told_);
    EXPECT_TRUE(call("setSpeed", ValueMap{{"speed", model_.speed}}).isSuccess());
    settle();
    checkNewEvents();
    checkNewest(true);
    leaves_before_ = model_.leaves;
    position_told_ = false;
    if (play_) {
      // Playing stops at a pause and at the completion; a play asked for at the end of a list
      // that completed waits for the end to be reached again.
      bool stopped = !model_.playing || (model_.completed && !model_.running);
      EXPECT_EQ(play_->ready(), stopped);
      if (stopped) {
        EXPECT_EQ(play_->wait().value, kEmpty);
        play_.reset();
      }
    }
  }

  // Each step with the engine's rate and queue before it.
  void note(const std::string& text) {
    if (!model_.loaded) return trace_.push_back(text);
    std::string queued;
    for (const auto& entry : queue()) queued += entry + " ";
    trace_.push_back(text + "   [rate " + std::to_string(engine()->rate()) + ", queue " + queued +
                     "]");
  }
  std::string trace() const {
    std::ostringstream out;
    size_t from = trace_.size() > 12 ? trace_.size() - 12 : 0;
    for (size_t i = from; i < trace_.size(); ++i) out << "\n  " << i << ": " << trace_[i];
    out << "\nevents of the last step:";
    for (const auto& event : step_events_) out << "\n  " << event;
    return out.str();
  }

  // Runs `steps` steps of the seed; stops at the first step whose checks fail.
  void run(uint64_t seed, int steps) {
    random_.seed(seed);
    for (int i = 0; i < steps && !HasFailure(); ++i) {
      step();
      check();
      if (HasFailure()) ADD_FAILURE() << "seed " << seed << ", steps:" << trace();
    }
  }

  std::mt19937_64 random_;
  PlaylistModel model_;
  std::optional<TestDartSide::PendingCall> play_;
  size_t checked_events_ = 0;
  int next_serial_ = 0;
  std::vector<std::string> trace_;
  std::vector<std::string> step_events_;
  // The leaves at the last check, and whether a step since told where play stands.
  std::vector<ModelLeaf> leaves_before_;
  bool position_told_ = false;
};

// Scripted runs of what applications do every day, through the same steps and checks.
TEST_F(PlaylistModelTest, RemovingTheLeafThatPlaysPlaysTheOneBeforeFromItsStart) {
  ModelNode a{.id = "a", .media = 0};  // 1 s
  ModelNode b{.id = "b", .media = 1};  // 0.8 s
  for (bool seekToB : {false, true}) {
    for (bool paused : {true, false}) {
      SCOPED_TRACE(std::string(seekToB ? "seek to B" : "A ends") + (paused ? ", paused" : ""));
      ModelNode root = concatenating({a, b});
      auto pending = loadAsync(root.message());
      model_.load(root, std::nullopt, std::nullopt);
      expectAnswered(pending, ValueMap{{"duration", int64_t{1000000}}});
      play();
      check();
      av::setCurrentTime(*current(), CMTimeMake(600, 1000));
      model_.positionMs = 600;
      if (seekToB) {
        auto seeking = seekAsync(Value(int64_t{300000}), Value(1));
        model_.seek(300, 1);
        expectAnswered(seeking, kEmpty);
      } else {
        itemEnds();
        check();
        av::setCurrentTime(*current(), CMTimeMake(300, 1000));
        model_.positionMs = 300;
      }
      if (paused) pause();
      check();
      model_.root->children.pop_back();
      model_.root->shuffleOrder = {0};
      edit("concatenatingRemoveRange", ValueMap{{"id", model_.root->id},
                                                {"startIndex", 1},
                                                {"endIndex", 2},
                                                {"shuffleOrder", ValueList{0}}});
      check();
      if (!model_.playing) play();
      check();
      pause();
      check();
    }
  }
}

TEST_F(PlaylistModelTest, SeeksPastTheEndReportTheEnd) {
  ModelNode file{.id = "f", .media = 0};
  // The last 1.003 s of a 2.4 s file: a length that reads as 1002.99... ms in floating point.
  ModelNode clip{.kind = ModelNode::Kind::kClip, .id = "k", .media = 3, .startMs = 1397};
  // Lazily prepared, the last leaf has yet to load when a seek goes there.
  ModelNode later{.id = "l", .media = 2};
  ModelNode root = concatenating({file, clip, file, later});
  root.lazy = true;
  load(root, std::nullopt, std::nullopt);
  check();
  for (std::optional<int> index : {std::optional<int>(), std::optional<int>(1),
                                   std::optional<int>(3)}) {
    seek(5000000, index);
    check();
  }
}

// An application trims the file that plays, paused or playing: the load keeps the item it has
// loaded, is answered at once, and tells where play stands in the new bounds.
TEST_F(PlaylistModelTest, NewBoundsOfTheFileThatPlaysTellWherePlayStands) {
  for (bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "playing" : "paused");
    load(ModelNode{.id = "f", .media = 3}, std::nullopt, std::nullopt);  // 2.4 s
    if (playing) play();
    seek(2000, std::nullopt);
    check();
    load(ModelNode{.kind = ModelNode::Kind::kClip, .id = "k", .media = 3, .startMs = 1000,
                   .endMs = 2000},
         std::nullopt, playing ? std::optional<int64_t>(500) : std::nullopt);
    check();
    load(ModelNode{.kind = ModelNode::Kind::kClip, .id = "k", .media = 3, .startMs = 300},
         std::nullopt, 5000);
    check();
    if (playing) pause();
  }
}

// A clip whose end lies past its file's lasts what the file holds, told once its item has loaded
// and never guessed before.
TEST_F(PlaylistModelTest, AClipEndingPastItsFileLastsWhatTheFileHolds) {
  ModelNode first{.id = "a", .media = 0};
  ModelNode past{.kind = ModelNode::Kind::kClip, .id = "k", .media = 2, .startMs = 1000,
                 .endMs = 5000};  // 0.5 s of a 1.5 s file
  ModelNode beyond{.kind = ModelNode::Kind::kClip, .id = "b", .media = 4, .startMs = 700,
                   .endMs = 1400};  // starts past its 0.6 s file's end
  ModelNode root = concatenating({first, first, past, beyond});
  root.lazy = true;
  load(root, std::nullopt, std::nullopt);
  play();
  check();
  for (int index : {2, 3, 0, 2}) {
    seek(300, index);
    check();
  }
  itemEnds();
  check();
  pause();
  check();
}

// One seed a test, so that ctest runs them side by side.
class PlaylistSeededRun : public PlaylistModelTest, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(PlaylistSeededRun, MatchesTheModel) {
  const uint64_t given = environmentNumber("PLAYLIST_MODEL_SEED", 0);
  run(given != 0 ? given : GetParam(),
      static_cast<int>(environmentNumber("PLAYLIST_MODEL_STEPS", 250)));
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, PlaylistSeededRun, ::testing::Range<uint64_t>(1, 10));

}  // namespace
}  // namespace playlist_audio::testing
