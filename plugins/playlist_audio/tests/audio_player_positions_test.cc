// The position a Dart side computes from the newest playback event, over real files played in
// real time: position = updatePosition + (now - updateTime) x speed while playing and ready. It
// must stay true across every wrap of a loop, every move to the next item and every speed change.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/avfoundation/testing/media_backing_controls.h"
#include "platform/avfoundation/tests/media_recipes.h"
#include "platform/dispatch/testing/main_queue_pump.h"
#include "platform/foundation/ns_date.h"
#include "plugins/playlist_audio/tests/audio_player_fixture.h"

namespace playlist_audio::testing {
namespace {

constexpr int32_t kReady = 3;
// Every file is a tone this long.
constexpr double kFileSeconds = 0.4;
// How far the computed position may stray from where playback stands.
constexpr double kTolerance = 0.1;

// A tone of kFileSeconds at `frequency`, each a file of its own, so that the item playing names
// its leaf.
std::string tone(const std::string& name, int frequency) {
  return av::madeMedia(
      name, {"-f", "lavfi", "-i", "sine=frequency=" + std::to_string(frequency) + ":duration=0.4"});
}

struct Loop {
  std::string id;
  Value source;
  int loopMode;
  bool shuffle = false;
  double speed = 1.0;
  // Where the leaves start in their files (a clip's start; each clip ends as far from its
  // file's end), and the file of each leaf (empty when leaves share one).
  double start = 0;
  std::vector<std::string> files;
  // After this many wraps the Dart side changes the speed to `changedSpeed`.
  int speedChangeAfter = -1;
  double changedSpeed = 0;

  double leafSeconds() const { return kFileSeconds - 2 * start; }
};

// What the test sees of one looping player.
struct Watched {
  Loop loop;
  std::shared_ptr<AVQueuePlayer> engine;
  TestDartSide::PendingCall play;
  double speed;
  double lastTruth = 0;
  int wraps = 0;
  int compared = 0;
  double worst = 0;
  int wrongIndex = 0;

  bool speedChangeDue() const {
    return wraps >= loop.speedChangeAfter && loop.speedChangeAfter >= 0 &&
           speed != loop.changedSpeed;
  }
};

class AudioPlayerPositionsTest : public AudioPlayerTest {
 protected:
  void SetUp() override {
    av::useMediaLibrary();
    AudioPlayerTest::SetUp();
  }
  void TearDown() override {
    for (const auto& id : ids_) {
      ASSERT_TRUE(main("disposePlayer", ValueMap{{"id", id}}).isSuccess());
    }
    ASSERT_TRUE(main("disposePlayer", ValueMap{{"id", "p"}}).isSuccess());
    dispatch::testing::drainUntilIdle();
    av::useMediaModel();
    AudioPlayerTest::TearDown();
  }
  static std::string methods(const std::string& id) {
    return "com.quillmark.playlist_audio.methods." + id;
  }
  static std::string events(const std::string& id) {
    return "com.quillmark.playlist_audio.events." + id;
  }
  void ask(const std::string& id, const std::string& method, Value arguments) {
    EXPECT_TRUE(dart.invokeMethod(methods(id), method, std::move(arguments)).isSuccess())
        << id << " " << method;
  }

  // A player of its own for `loop`: loaded with its modes and speed, and playing.
  Watched start(const Loop& loop) {
    ids_.push_back(loop.id);
    EXPECT_TRUE(
        main("init", ValueMap{{"id", loop.id}, {"audioLoadConfiguration", nullptr}}).isSuccess());
    EXPECT_TRUE(dart.listen(events(loop.id)).isSuccess());
    ask(loop.id, "setLoopMode", ValueMap{{"loopMode", loop.loopMode}});
    ask(loop.id, "setShuffleMode", ValueMap{{"shuffleMode", loop.shuffle ? 1 : 0}});
    ask(loop.id, "setSpeed", ValueMap{{"speed", loop.speed}});
    ask(loop.id, "load",
        ValueMap{
            {"audioSource", loop.source}, {"initialPosition", nullptr}, {"initialIndex", nullptr}});
    auto engine = av::queuePlayers().back();
    return Watched{loop, engine, dart.invokeMethodAsync(methods(loop.id), "play"), loop.speed};
  }

  // Compares where the player stands in its leaf with what the Dart side computes now from the
  // newest event, and counts the wraps.
  void sample(Watched& watched) {
    auto item = watched.engine->currentItem();
    const auto& received = dart.events(events(watched.loop.id));
    if (!item || received.empty() || !received.back().isValue()) return;
    const double length = watched.loop.leafSeconds();
    // Read between two readings of the wall clock: whatever this thread waited for between
    // them, the Dart side's position at the moment of the reading lies between the two it
    // computes at either.
    const double before = NSDate().timeIntervalSince1970() * 1000.0;
    double truth = CMTimeGetSeconds(item->currentTime()) - watched.loop.start;
    const double after = NSDate().timeIntervalSince1970() * 1000.0;
    if (truth < watched.lastTruth - length / 2) ++watched.wraps;
    watched.lastTruth = truth;
    // The time stands at the leaf's end until the end is acted on, and the event of a wrap
    // reaches the Dart side a moment after it: a busy machine may delay either, so what is
    // compared is the rest of each round.
    if (truth < 0.4 * length || truth > 0.9 * length) return;
    const Value& event = received.back().value();
    const double stamped = static_cast<double>(*event.find("updatePosition")->asInteger()) / 1e6;
    const bool counting = *event.find("processingState") == Value(kReady);
    auto positionAt = [&](double now) {
      if (!counting) return stamped;
      return stamped + (now - static_cast<double>(*event.find("updateTime")->asInteger())) /
                           1000.0 * watched.speed;
    };
    const double earliest = positionAt(before), latest = positionAt(after);
    ++watched.compared;
    watched.worst = std::max(watched.worst, truth < earliest ? earliest - truth
                                            : truth > latest ? truth - latest
                                                             : 0);
    const auto& files = watched.loop.files;
    if (!files.empty()) {
      auto leaf = std::find(files.begin(), files.end(), name(item)) - files.begin();
      if (*event.find("currentIndex") != Value(static_cast<int32_t>(leaf))) ++watched.wrongIndex;
    }
  }

 private:
  std::vector<std::string> ids_;
};

TEST_F(AudioPlayerPositionsTest, EveryLoopModeTellsItsTruePositionAtEveryWrapAndMove) {
  const auto a = tone("loop_a.wav", 440), b = tone("loop_b.wav", 550), c = tone("loop_c.wav", 660);
  const auto middleOf = [&](const std::string& id) {
    return clip(id, fileSource(id + "_child", a), int64_t{50000}, int64_t{350000});
  };
  const std::vector<Loop> loops = {
      {.id = "one", .source = fileSource("a", a), .loopMode = kLoopOne},
      {.id = "all_of_one", .source = fileSource("a", a), .loopMode = kLoopAll},
      {.id = "all_of_one_child",
       .source = concat("root", {fileSource("a", a)}, {0}),
       .loopMode = kLoopAll},
      {.id = "all_shuffled",
       .source =
           concat("root", {fileSource("a", a), fileSource("b", b), fileSource("c", c)}, {2, 0, 1}),
       .loopMode = kLoopAll,
       .shuffle = true,
       .speed = 2.0,
       .files = {"loop_a.wav", "loop_b.wav", "loop_c.wav"}},
      {.id = "all_speed_change",
       .source = concat("root", {fileSource("a", a), fileSource("b", b)}, {0, 1}),
       .loopMode = kLoopAll,
       .files = {"loop_a.wav", "loop_b.wav"},
       .speedChangeAfter = 4,
       .changedSpeed = 2.0},
      {.id = "one_clip",
       .source = middleOf("clip"),
       .loopMode = kLoopOne,
       .speed = 1.5,
       .start = 0.05},
      {.id = "all_clips_lazy",
       .source = concat("root", {middleOf("x"), middleOf("y")}, {0, 1}, /*lazy=*/true),
       .loopMode = kLoopAll,
       .speed = 0.75,
       .start = 0.05}};
  // Without a loop, ten moves to the next item.
  ValueList eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back(fileSource("s" + std::to_string(i), i % 2 ? b : a));
  std::vector<Watched> players;
  for (const auto& loop : loops) players.push_back(start(loop));
  players.push_back(start(
      {.id = "off_in_order", .source = concat("root", eleven, range(11)), .loopMode = kLoopOff}));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto allWrapped = [&] {
    return std::all_of(players.begin(), players.end(),
                       [](const Watched& watched) { return watched.wraps >= 10; });
  };
  while (!allWrapped() && std::chrono::steady_clock::now() < deadline) {
    dart.runUntil(
        [&] {
          for (auto& watched : players) sample(watched);
          return allWrapped() || std::any_of(players.begin(), players.end(),
                                             [](const Watched& w) { return w.speedChangeDue(); });
        },
        std::chrono::seconds(60));
    for (auto& watched : players) {
      if (!watched.speedChangeDue()) continue;
      watched.speed = watched.loop.changedSpeed;
      ask(watched.loop.id, "setSpeed", ValueMap{{"speed", watched.speed}});
    }
  }
  for (auto& watched : players) {
    SCOPED_TRACE(watched.loop.id);
    EXPECT_GE(watched.wraps, 10);
    EXPECT_GE(watched.compared, 10);
    EXPECT_LE(watched.worst, kTolerance);
    EXPECT_EQ(watched.wrongIndex, 0);
    ask(watched.loop.id, "pause", Value());
    EXPECT_TRUE(watched.play.wait().isSuccess());
  }
}

}  // namespace
}  // namespace playlist_audio::testing
