// An event channel that is its own stream handler: it keeps the Dart side's sink while the Dart
// side listens, so the player can simply send events. What is sent while nobody listens (before
// the first listen, after a cancel) waits for the next listener: each value event restates the
// player's whole state, so only the newest waits, behind the error events sent before it, which
// wait in order (at most kMaxWaitingErrors; past that they are dropped and counted in one log line).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/flutter/flutter_event_channel.h"

namespace playlist_audio {

class BetterEventChannel : public FlutterStreamHandler,
                           public std::enable_shared_from_this<BetterEventChannel> {
 public:
  static constexpr size_t kMaxWaitingErrors = 64;

  // initWithName:messenger:, installed as the channel's stream handler.
  static std::shared_ptr<BetterEventChannel> create(
      const std::string& name, std::shared_ptr<FlutterBinaryMessenger> messenger);

  std::optional<FlutterError> onListenWithArguments(const flutter::Value& arguments,
                                                    FlutterEventSink events) override;
  std::optional<FlutterError> onCancelWithArguments(const flutter::Value& arguments) override;

  void sendEvent(FlutterEvent event);
  // Ends the Dart side's stream, if it listens, and detaches from the channel. The sink is dropped
  // too, so nothing more reaches a stream that has ended.
  void dispose();

 private:
  BetterEventChannel(std::shared_ptr<FlutterEventChannel> channel, std::string name);

  std::shared_ptr<FlutterEventChannel> event_channel_;
  const std::string name_;
  FlutterEventSink event_sink_;
  std::vector<FlutterEvent> waiting_;
  size_t waiting_errors_ = 0;
  size_t dropped_errors_ = 0;
  bool disposed_ = false;
};

}  // namespace playlist_audio
