// Edits of concatenating sources while a tree is loaded. Every node that the edit's id names is
// edited alike, and only once the edit fits each of them; the queue then follows the current leaf.
#include <algorithm>

#include "plugins/playlist_audio/audio_player.h"
#include "plugins/playlist_audio/audio_player_exception.h"
#include "plugins/playlist_audio/audio_source_decoder.h"
#include "plugins/playlist_audio/concatenating_audio_source.h"
#include "plugins/playlist_audio/source_tree_size.h"

namespace playlist_audio {
namespace {

// Every node gets its own copy of the children: the tree grows by that many copies.
void checkTreeAfterInsert(const SourceTreeSize& tree, const flutter::ValueList& children,
                          int64_t copies) {
  // Each child is measured and checked on its own before the sums are taken.
  SourceTreeSize added;
  for (const auto& child : children) {
    auto part = measureSourceMap(child);
    checkSourceTreeLimits(part);
    added = {added.leaves + part.leaves, added.sources + part.sources,
             std::max(added.depth, part.depth)};
  }
  // Each added count is capped at one past its limit, which already fails the check, so
  // multiplying by the copy count stays bounded. Depth is the tree's depth plus the deepest new
  // child, wherever it lands.
  checkSourceTreeLimits({tree.leaves + copies * std::min(added.leaves, kMaxLeaves + 1),
                         tree.sources + copies * std::min(added.sources, kMaxSources + 1),
                         tree.depth + added.depth});
}

}  // namespace

std::vector<std::shared_ptr<ConcatenatingAudioSource>> AudioPlayer::nodesToEdit(
    const std::string& sourceId, const std::function<bool(int count)>& fits) const {
  std::vector<std::shared_ptr<AudioSource>> matches;
  // Each node with the id is found; matches that are not concatenating are skipped.
  if (audio_source_) audio_source_->findById(sourceId, matches);
  std::vector<std::shared_ptr<ConcatenatingAudioSource>> nodes;
  for (const auto& match : matches) {
    auto node = std::dynamic_pointer_cast<ConcatenatingAudioSource>(match);
    if (!node) continue;
    // Every node is checked before the list is returned, so one misfit raises with no node edited.
    if (!fits(node->count())) {
      throw AudioPlayerException("edit outside the children or bad shuffle order");
    }
    nodes.push_back(std::move(node));
  }
  return nodes;
}

void AudioPlayer::rebuildSequence() {
  // The sequence is rebuilt from index 0, and the play order follows it.
  indexed_audio_sources_.clear();
  if (audio_source_) audio_source_->buildSequence(indexed_audio_sources_, 0);
  updateOrder();
}

int AudioPlayer::currentItemIndex() const {
  // -1 when there is no engine or no current item.
  const auto& current = player_ ? player_->currentItem() : nullptr;
  return current ? indexForItem(current.get()) : -1;
}

void AudioPlayer::requeueAfterEdit(int index) {
  if (!player_) return;
  // An edit starts a new count of empty item ends.
  empty_item_ends_ = 0;
  // An edit changes what a pending load waits for: the leaf made current here.
  if (load_result_ && index >= 0 && index < static_cast<int>(indexed_audio_sources_.size())) {
    load_item_ = indexed_audio_sources_[index]->playerItem();
  }
  enqueueFrom(index, Entry::kFromStart);
  for (const auto& leaf : indexed_audio_sources_) {
    // Leaves that were not attached before are attached here, with no position given.
    if (!leaf->isAttached()) leaf->attach(*player_, kCMTimeInvalid);
  }
  answerLoadIfSettled();
  broadcastPlaybackEvent();
}

// Indices are judged as sent: one past the int range must not wrap into the children.
void AudioPlayer::concatenatingInsertAll(const std::string& sourceId, int64_t index,
                                         const flutter::ValueList& children,
                                         std::vector<int> shuffleOrder) {
  const auto added = static_cast<int>(children.size());
  auto nodes = nodesToEdit(sourceId, [&](int count) {
    // A negative index passes and appends. With 3 children and 2 added, the shuffle order must
    // hold 0..4 once each; since one order goes to every node, the nodes must share a count.
    return index <= count && isPermutation(shuffleOrder, count + added);
  });
  // An id that names no concatenating node changes nothing and raises nothing.
  if (nodes.empty()) return;
  // The size limits are checked before anything is decoded.
  checkTreeAfterInsert(audio_source_->size(), children, static_cast<int64_t>(nodes.size()));
  AudioSourceDecoder decoder(load_control_);
  std::vector<std::vector<std::shared_ptr<AudioSource>>> decoded;
  // Every node gets its own decoded sources, and all are decoded before the first insert.
  for (size_t n = 0; n < nodes.size(); ++n) decoded.push_back(decoder.decodeAudioSources(children));
  for (size_t n = 0; n < nodes.size(); ++n) {
    // A negative index appends: with 3 children, two new ones land at 3 and 4.
    int point = index < 0 ? nodes[n]->count() : static_cast<int>(index);
    for (size_t i = 0; i < decoded[n].size(); ++i) {
      nodes[n]->insertSource(decoded[n][i], point + static_cast<int>(i));
    }
    nodes[n]->setShuffleOrder(shuffleOrder);
  }
  rebuildSequence();
  for (const auto& leaf : indexed_audio_sources_) {
    // New leaves are observed and linked before the queue is rebuilt.
    if (!leaf->isAttached()) adoptLeafItems(leaf);
  }
  int current = currentItemIndex();
  // Play stays on the current item's leaf, or moves to leaf 0 when there is none.
  requeueAfterEdit(current >= 0 ? current : 0);
}

void AudioPlayer::concatenatingRemoveRange(const std::string& sourceId, int64_t start, int64_t end,
                                           std::vector<int> shuffleOrder) {
  auto nodes = nodesToEdit(sourceId, [&](int count) {
    // A negative end means to the last child; a start past the end removes nothing. With 5
    // children, start 1 and end 3, two go, and the order must permute 0..2.
    int64_t to = end < 0 ? count : end;
    int64_t removed = std::max<int64_t>(0, to - start);
    return start >= 0 && start <= count && to <= count &&
           isPermutation(shuffleOrder, count - static_cast<int>(removed));
  });
  if (nodes.empty()) return;
  for (const auto& node : nodes) {
    node->removeSourcesFromIndex(static_cast<int>(start),
                                 end < 0 ? node->count() : static_cast<int>(end));
    node->setShuffleOrder(shuffleOrder);
  }
  // The old leaves are kept so the removed ones can be found.
  auto oldLeaves = std::move(indexed_audio_sources_);
  rebuildSequence();
  int indexBefore = index_;
  for (size_t i = 0; i < oldLeaves.size(); ++i) {
    const auto& leaf = oldLeaves[i];
    if (std::find(indexed_audio_sources_.begin(), indexed_audio_sources_.end(), leaf) !=
        indexed_audio_sources_.end()) {
      continue;
    }
    removeLeafObservers(*leaf);
    // index_ drops once for each removed leaf before it. With index_ 4 and leaves 1 and 2 removed,
    // it becomes 2; a removed current leaf leaves index_ on the leaf after it.
    if (static_cast<int>(i) < indexBefore) --index_;
  }
  int count = static_cast<int>(indexed_audio_sources_.size());
  // Past the end it moves to the last leaf, or to 0 when none are left.
  if (index_ >= count) index_ = std::max(0, count - 1);
  requeueAfterEdit(index_);
}

void AudioPlayer::concatenatingMove(const std::string& sourceId, int64_t from, int64_t to,
                                    std::vector<int> shuffleOrder) {
  auto nodes = nodesToEdit(sourceId, [&](int count) {
    // Both positions must name an existing child, and the order must permute all of them.
    return from >= 0 && from < count && to >= 0 && to < count && isPermutation(shuffleOrder, count);
  });
  if (nodes.empty()) return;
  for (const auto& node : nodes) {
    node->moveSourceFromIndex(static_cast<int>(from), static_cast<int>(to));
    node->setShuffleOrder(shuffleOrder);
  }
  rebuildSequence();
  // Without a current item (after an item error emptied the queue) the current leaf stays, as
  // far as the leaves still reach.
  int current = currentItemIndex();
  // For example, with 3 leaves an index_ of 5 becomes 2; with none it becomes 0.
  int last = std::max(0, static_cast<int>(indexed_audio_sources_.size()) - 1);
  requeueAfterEdit(current >= 0 ? current : std::clamp(index_, 0, last));
}

}  // namespace playlist_audio
