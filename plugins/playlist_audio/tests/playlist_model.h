// A small model of a playlist player, as the Dart side should come to know it: the tree it
// loaded (as it described it), the leaves in play order, which leaf plays and where, and what an
// item end, a seek or an edit makes of that. The model tests drive a player and this model with
// the same steps and compare what the player tells with what the model says.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "platform/flutter/value.h"

namespace playlist_audio::testing {

// The media the model plays: each name is an item of this duration.
struct ModelMedia {
  const char* name;
  int64_t milliseconds;
};
inline constexpr ModelMedia kModelMedia[] = {
    {"m0", 1000}, {"m1", 800}, {"m2", 1500}, {"m3", 2400}, {"m4", 600}};

inline std::string modelUri(int media) {
  return std::string("https://example.com/") + kModelMedia[media].name + ".mp3";
}

// A source as the Dart side describes it.
struct ModelNode {
  enum class Kind { kUri, kClip, kConcatenating, kLooping };
  Kind kind = Kind::kUri;
  std::string id;
  int media = 0;                  // kUri, kClip
  int64_t startMs = 0;            // kClip
  std::optional<int64_t> endMs;   // kClip; none: the child's end
  bool startGiven = true;         // kClip: false sends null for a start of 0
  std::vector<ModelNode> children;  // kConcatenating; kLooping holds its one child here
  std::vector<int> shuffleOrder;    // kConcatenating
  bool lazy = false;                // kConcatenating
  int count = 1;                    // kLooping

  bool isLeaf() const { return kind == Kind::kUri || kind == Kind::kClip; }

  flutter::Value message() const {
    using flutter::Value;
    using flutter::ValueList;
    using flutter::ValueMap;
    switch (kind) {
      case Kind::kUri:
        return ValueMap{{"type", "progressive"}, {"id", id}, {"uri", modelUri(media)}};
      case Kind::kClip:
        return ValueMap{
            {"type", "clipping"},
            {"id", id},
            {"child", ValueMap{{"type", "progressive"}, {"id", id + "u"}, {"uri", modelUri(media)}}},
            {"start", startGiven ? Value(startMs * 1000) : Value()},
            {"end", endMs ? Value(*endMs * 1000) : Value()}};
      case Kind::kConcatenating: {
        ValueList list, order;
        for (const auto& child : children) list.push_back(child.message());
        for (int entry : shuffleOrder) order.push_back(entry);
        return ValueMap{{"type", "concatenating"},
                        {"id", id},
                        {"children", std::move(list)},
                        {"shuffleOrder", std::move(order)},
                        {"useLazyPreparation", lazy}};
      }
      case Kind::kLooping:
        return ValueMap{
            {"type", "looping"}, {"id", id}, {"count", count}, {"child", children.at(0).message()}};
    }
    return Value();
  }

  // The first node of this subtree with the id, or null.
  ModelNode* find(const std::string& wanted) {
    if (id == wanted) return this;
    for (auto& child : children) {
      if (auto* found = child.find(wanted)) return found;
    }
    return nullptr;
  }
  void concatenatingIds(std::vector<std::string>& ids) const {
    if (kind == Kind::kConcatenating) ids.push_back(id);
    for (const auto& child : children) child.concatenatingIds(ids);
  }
};

// One entry of the flat sequence. `key` names it for its whole life: the leaf's id and the copy
// of each loop above it.
struct ModelLeaf {
  std::string key;
  int media = 0;
  int64_t startMs = 0;
  std::optional<int64_t> endMs;

  // A clip lasts from its start to its end or the file's end, whichever comes first.
  int64_t durationMs() const {
    int64_t fileEnd = kModelMedia[media].milliseconds;
    int64_t end = endMs ? std::min(*endMs, fileEnd) : fileEnd;
    return std::max<int64_t>(0, end - startMs);
  }
};

inline void flatten(const ModelNode& node, const std::string& path,
                    std::vector<ModelLeaf>& leaves) {
  switch (node.kind) {
    case ModelNode::Kind::kUri:
    case ModelNode::Kind::kClip:
      leaves.push_back({path + node.id, node.media, node.startMs, node.endMs});
      return;
    case ModelNode::Kind::kConcatenating:
      for (const auto& child : node.children) flatten(child, path, leaves);
      return;
    case ModelNode::Kind::kLooping:
      for (int copy = 0; copy < node.count; ++copy) {
        flatten(node.children.at(0), path + node.id + "#" + std::to_string(copy) + "/", leaves);
      }
      return;
  }
}

// The play order when shuffling: each concatenation's children's orders, shifted to where their
// leaves stand, taken in the concatenation's shuffle order; a loop's copies in copy order.
inline std::vector<int> shuffleIndices(const ModelNode& node) {
  if (node.isLeaf()) return {0};
  std::vector<std::vector<int>> lists;
  int offset = 0;
  const int copies = node.kind == ModelNode::Kind::kLooping ? node.count : 0;
  const int parts = node.kind == ModelNode::Kind::kLooping ? copies
                                                           : static_cast<int>(node.children.size());
  for (int part = 0; part < parts; ++part) {
    const auto& child = node.kind == ModelNode::Kind::kLooping ? node.children.at(0)
                                                               : node.children[part];
    auto list = shuffleIndices(child);
    for (int& entry : list) entry += offset;
    offset += static_cast<int>(list.size());
    lists.push_back(std::move(list));
  }
  std::vector<int> result;
  for (int k = 0; k < parts; ++k) {
    int which = node.kind == ModelNode::Kind::kLooping ? k : node.shuffleOrder.at(k);
    result.insert(result.end(), lists[which].begin(), lists[which].end());
  }
  return result;
}

// What the Dart side should believe of the player.
struct PlaylistModel {
  std::optional<ModelNode> root;
  std::vector<ModelLeaf> leaves;
  bool loaded = false;
  int index = 0;
  int64_t positionMs = 0;
  bool playing = false;
  // Whether the engine plays: the wish to play, less a completion that paused it.
  bool running = false;
  bool completed = false;
  int loopMode = 0;  // any value other than 1 and 2 is off
  bool shuffle = false;
  double speed = 1.0;

  int count() const { return static_cast<int>(leaves.size()); }
  int64_t durationMs() const { return leaves.empty() ? 0 : leaves.at(index).durationMs(); }
  std::vector<int> order() const {
    std::vector<int> order(leaves.size());
    std::iota(order.begin(), order.end(), 0);
    if (shuffle && root) order = shuffleIndices(*root);
    return order;
  }
  int orderPosition(int leaf) const {
    auto playing = order();
    return static_cast<int>(std::find(playing.begin(), playing.end(), leaf) - playing.begin());
  }
  std::optional<std::string> currentKey() const {
    if (leaves.empty()) return std::nullopt;
    return leaves.at(index).key;
  }
  void reflatten() {
    leaves.clear();
    if (root) flatten(*root, "", leaves);
  }

  void load(ModelNode tree, std::optional<int> initialIndex,
            std::optional<int64_t> initialPositionMs) {
    root = std::move(tree);
    reflatten();
    loaded = true;
    completed = false;
    running = playing;
    index = initialIndex.value_or(0);
    positionMs = initialPositionMs ? std::clamp<int64_t>(*initialPositionMs, 0, durationMs()) : 0;
  }

  // The current item reached its end.
  void itemEnded() {
    const auto playing = order();
    const int n = count();
    const int next = orderPosition(index) + 1;
    if (loopMode == 1) {
      positionMs = 0;
    } else if (loopMode == 2) {
      index = playing[next % n];
      positionMs = 0;
    } else if (next < n) {
      index = playing[next];
      positionMs = 0;
    } else {
      positionMs = durationMs();
      completed = true;
      running = false;
    }
  }

  void play() {
    if (playing) return;
    playing = true;
    running = true;
  }
  void pause() {
    playing = false;
    running = false;
  }

  // A seek to `targetMs` (none: the end) of leaf `to` (none: the current one).
  void seek(std::optional<int64_t> targetMs, std::optional<int> to) {
    if (!loaded || leaves.empty()) return;
    completed = false;
    running = playing;
    const int target = to.value_or(index);
    if (target != index) {
      // A leaf the player left stands at its start: a seek close to it is not made.
      index = target;
      if (targetMs && std::llabs(*targetMs) <= 100) {
        positionMs = 0;
        return;
      }
    }
    positionMs = targetMs ? std::clamp<int64_t>(*targetMs, 0, durationMs()) : durationMs();
  }

  // After an edit of the tree: the leaf that played plays on; when it went, the one that took
  // its place (or the new last one) plays from its start.
  void edited(const std::vector<ModelLeaf>& before) {
    std::optional<std::string> current;
    if (!before.empty()) current = before.at(index).key;
    reflatten();
    if (current) {
      for (int i = 0; i < count(); ++i) {
        if (leaves[i].key == *current) {
          index = i;
          return;
        }
      }
      // Gone: as many places back as leaves before it went with it.
      int removedBefore = 0;
      for (int i = 0; i < index; ++i) {
        bool kept = std::any_of(leaves.begin(), leaves.end(),
                                [&](const ModelLeaf& leaf) { return leaf.key == before[i].key; });
        if (!kept) ++removedBefore;
      }
      index -= removedBefore;
    } else {
      index = 0;
    }
    index = std::clamp(index, 0, std::max(0, count() - 1));
    positionMs = 0;
    // Brought forward while the engine plays on, the leaf plays: the list is complete no more.
    if (running) completed = false;
  }
};

}  // namespace playlist_audio::testing
