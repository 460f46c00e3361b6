// A player's event channel: the stream handler that sends the player's reports as events, and
// keeps those made before the first listen until it arrives. After a cancel, reports are dropped
// until the next listen. Main thread only.
//
// What waits for the first listen is bounded: of the reports that only matter last (the playing
// state, the buffering state, the buffered regions) only the newest waits; the others
// (initialized, completed, errors) wait in order within kMaxQueuedEventBytes, past which they are
// dropped and counted in one log line when the queue is delivered or let go. "initialized" is
// the first a listener hears, whatever the player reported before it: the other reports only
// make sense of an initialized player.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/flutter/flutter_event_channel.h"
#include "plugins/movie_player_avfoundation/hvp_video_event_listener.h"

namespace movie_player_avfoundation {

class HVPEventBridge final : public FlutterStreamHandler,
                             public HVPVideoEventListener,
                             public std::enable_shared_from_this<HVPEventBridge> {
 public:
  // Makes the bridge the stream handler of a new channel of that name.
  static std::shared_ptr<HVPEventBridge> create(std::shared_ptr<FlutterBinaryMessenger> messenger,
                                                const std::string& channelName);
  ~HVPEventBridge() override;

  // A few hundred of the reports that each matter, errors of the longest texts included.
  static constexpr size_t kMaxQueuedEventBytes = size_t{1} << 20;

  std::optional<FlutterError> onListenWithArguments(const flutter::Value& arguments,
                                                    FlutterEventSink events) override;
  std::optional<FlutterError> onCancelWithArguments(const flutter::Value& arguments) override;

  void videoPlayerDidInitializeWithDuration(int64_t durationMillis, CGSize size) override;
  void videoPlayerDidErrorWithMessage(const std::string& message) override;
  void videoPlayerDidComplete() override;
  void videoPlayerDidStartBuffering() override;
  void videoPlayerDidEndBuffering() override;
  void videoPlayerDidUpdateBufferRegions(const std::vector<std::vector<int64_t>>& regions) override;
  void videoPlayerDidSetPlaying(bool playing) override;
  void videoPlayerWasDisposed() override;

 private:
  // What a report is to the queue: one of its kind that each matters, or the newest of a state.
  enum class Kind { initialized, once, playingState, bufferingState, bufferedRegions };
  struct Queued {
    FlutterEvent event;
    Kind kind;
  };

  HVPEventBridge(std::shared_ptr<FlutterEventChannel> channel, std::string channelName)
      : event_channel_(std::move(channel)), channel_name_(std::move(channelName)) {}
  // `bytes`: what the event holds beyond a small map's own.
  void sendOrQueue(FlutterEvent event, Kind kind, size_t bytes = 0);
  // Lets go of the queue, logging what it dropped.
  void dropQueue();
  void reportDrops();

  std::shared_ptr<FlutterEventChannel> event_channel_;
  const std::string channel_name_;
  FlutterEventSink event_sink_;
  // Absent after a cancel: nothing is kept then.
  std::optional<std::vector<Queued>> queued_events_{std::in_place};
  size_t queued_bytes_ = 0;
  size_t dropped_events_ = 0;
  size_t dropped_bytes_ = 0;
  // The playing state last reported by the player, told or not: the player reports every change
  // of its rate (a speed change, a second play), and the state is told only when it changes.
  std::optional<bool> playing_;
};

}  // namespace movie_player_avfoundation
