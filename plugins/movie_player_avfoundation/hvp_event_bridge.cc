/*
 * Turns the player's reports into events on a Flutter event channel. Each report builds a map, or
 * an error for failures, and passes it to sendOrQueue. That function sends at once when a sink is
 * set, and otherwise files the event in queued_events_ according to its Kind. A listen flushes
 * that queue in order. A cancel or a dispose discards the queue, so later reports without a sink
 * are lost.
 */
#include "plugins/movie_player_avfoundation/hvp_event_bridge.h"

#include <algorithm>

#include "platform/foundation/ns_log.h"

namespace movie_player_avfoundation {

using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;

namespace {

// What a queued event of a few keys holds, as the values of its map are kept.
constexpr size_t kSmallEventBytes = 256;
// What one buffered region adds to its event.
constexpr size_t kRegionBytes = 3 * sizeof(Value);

}  // namespace

std::shared_ptr<HVPEventBridge> HVPEventBridge::create(
    std::shared_ptr<FlutterBinaryMessenger> messenger, const std::string& channelName) {
  auto channel = FlutterEventChannel::eventChannelWithName(channelName, std::move(messenger));
  // The constructor is private, so std::make_shared cannot reach it, and plain new is used.
  std::shared_ptr<HVPEventBridge> bridge(new HVPEventBridge(channel, channelName));
  // The bridge is registered only after a shared_ptr owns it.
  channel->setStreamHandler(bridge);
  return bridge;
}

// Logs drops that are still counted when the bridge goes while its queue is still waiting.
HVPEventBridge::~HVPEventBridge() { reportDrops(); }

std::optional<FlutterError> HVPEventBridge::onListenWithArguments(const Value& /*arguments*/,
                                                                  FlutterEventSink events) {
  event_sink_ = std::move(events);
  if (queued_events_) {
    // Takes the queued events and leaves an empty but present vector. The sink is already set, so
    // reports made during the flush go straight out.
    auto queued = std::exchange(*queued_events_, {});
    queued_bytes_ = 0;
    // Drops are logged before the queue is delivered.
    reportDrops();
    // Delivered in queue order, so "initialized" comes first because it was inserted at the front.
    for (auto& waiting : queued) event_sink_(std::move(waiting.event));
  }
  return std::nullopt;
}

std::optional<FlutterError> HVPEventBridge::onCancelWithArguments(const Value& /*arguments*/) {
  event_sink_ = nullptr;
  dropQueue();
  return std::nullopt;
}

void HVPEventBridge::sendOrQueue(FlutterEvent event, Kind kind, size_t bytes) {
  if (event_sink_) {
    event_sink_(std::move(event));
    return;
  }
  // After a cancel or a dispose the queue is absent, and the report is lost without being counted.
  if (!queued_events_) return;
  // For example, an error of 100 characters counts as 100 + 256 = 356 bytes.
  bytes += kSmallEventBytes;
  // "initialized" is not added to queued_bytes_ and is never refused.
  if (kind == Kind::initialized) {
    // Once per player, and first in line.
    queued_events_->insert(queued_events_->begin(), Queued{std::move(event), kind});
    return;
  }
  // The older event of the same kind is erased, and the new one goes to the end. So
  // bufferingStart, completed, bufferingEnd leaves completed, bufferingEnd.
  if (kind != Kind::once) {
    // Only the newest of a state waits: at most one of each kind, so these need no bound.
    std::erase_if(*queued_events_, [kind](const Queued& waiting) { return waiting.kind == kind; });
  } else if (queued_bytes_ + bytes > kMaxQueuedEventBytes) {
    // For example, with 1,048,300 bytes waiting, a 356-byte error would make 1,048,656, which is
    // past 1,048,576, so it is counted and dropped.
    ++dropped_events_;
    dropped_bytes_ += bytes;
    return;
  } else {
    // Only reports of the once kind add to queued_bytes_.
    queued_bytes_ += bytes;
  }
  queued_events_->push_back(Queued{std::move(event), kind});
}

void HVPEventBridge::dropQueue() {
  // With the queue absent, reports that find no sink are lost, and a later listen has nothing to
  // flush.
  queued_events_.reset();
  queued_bytes_ = 0;
  reportDrops();
}

void HVPEventBridge::reportDrops() {
  if (dropped_events_ == 0) return;
  NSLog(
      "Video player events on '%s': %zu events (%zu bytes) made before the first listen were "
      "dropped, past the %zu bytes that may wait for it",
      channel_name_.c_str(), dropped_events_, dropped_bytes_, kMaxQueuedEventBytes);
  // The counts are reset so that each drop is logged only once.
  dropped_events_ = 0;
  dropped_bytes_ = 0;
}

void HVPEventBridge::videoPlayerDidInitializeWithDuration(int64_t durationMillis, CGSize size) {
  sendOrQueue(ValueMap{{"event", "initialized"},
                       {"duration", durationMillis},
                       {"width", static_cast<double>(size.width)},
                       {"height", static_cast<double>(size.height)}},
              Kind::initialized);
}

void HVPEventBridge::videoPlayerDidErrorWithMessage(const std::string& message) {
  // Sent as a FlutterError rather than a map, and its text counts toward the bound.
  sendOrQueue(FlutterError{"VideoError", message, nullptr}, Kind::once, message.size());
}

void HVPEventBridge::videoPlayerDidComplete() {
  sendOrQueue(ValueMap{{"event", "completed"}}, Kind::once);
}

void HVPEventBridge::videoPlayerDidStartBuffering() {
  sendOrQueue(ValueMap{{"event", "bufferingStart"}}, Kind::bufferingState);
}

void HVPEventBridge::videoPlayerDidEndBuffering() {
  sendOrQueue(ValueMap{{"event", "bufferingEnd"}}, Kind::bufferingState);
}

void HVPEventBridge::videoPlayerDidUpdateBufferRegions(
    const std::vector<std::vector<int64_t>>& regions) {
  ValueList values;
  for (const auto& region : regions) {
    ValueList pair;
    for (int64_t number : region) pair.emplace_back(number);
    values.emplace_back(std::move(pair));
  }
  sendOrQueue(ValueMap{{"event", "bufferingUpdate"}, {"values", std::move(values)}},
              Kind::bufferedRegions, regions.size() * kRegionBytes);
}

void HVPEventBridge::videoPlayerDidSetPlaying(bool playing) {
  // playing_ starts empty, so the first report always goes out. A repeat report of true after
  // true, from a speed change, is not sent.
  if (playing_ == playing) return;
  playing_ = playing;
  sendOrQueue(ValueMap{{"event", "isPlayingStateUpdate"}, {"isPlaying", playing}},
              Kind::playingState);
}

void HVPEventBridge::videoPlayerWasDisposed() {
  // Detaches the handler, so the channel no longer listens or cancels through this bridge.
  event_channel_->setStreamHandler(nullptr);
  dropQueue();
}

}  // namespace movie_player_avfoundation
