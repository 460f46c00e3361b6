/*
 * Queues or forwards player events: create installs the wrapper as its own channel's stream
 * handler, sendEvent forwards to the sink or queues, a listen replays the queue, and dispose ends
 * the stream, after which events sent without a sink are dropped.
 */
#include "plugins/playlist_audio/better_event_channel.h"

#include <exception>
#include <utility>
#include <variant>

#include "platform/foundation/ns_log.h"

namespace playlist_audio {

std::shared_ptr<BetterEventChannel> BetterEventChannel::create(
    const std::string& name, std::shared_ptr<FlutterBinaryMessenger> messenger) {
  auto channel = FlutterEventChannel::eventChannelWithName(name, std::move(messenger));
  std::shared_ptr<BetterEventChannel> wrapper(new BetterEventChannel(channel, name));
  channel->setStreamHandler(wrapper);
  return wrapper;
}

BetterEventChannel::BetterEventChannel(std::shared_ptr<FlutterEventChannel> channel,
                                       std::string name)
    : event_channel_(std::move(channel)), name_(std::move(name)) {}

std::optional<FlutterError> BetterEventChannel::onListenWithArguments(
    const flutter::Value& /*arguments*/, FlutterEventSink events) {
  event_sink_ = std::move(events);
  // The queue is taken out before the replay; since the sink is already set, events sent during
  // the replay go straight to it.
  auto waiting = std::exchange(waiting_, {});
  waiting_errors_ = 0;
  if (dropped_errors_ > 0) {
    NSLog("%s: %zu error events sent while nobody listened were dropped, past the %zu that wait",
          name_.c_str(), dropped_errors_, kMaxWaitingErrors);
    dropped_errors_ = 0;
  }
  // Replays in queue order: errors A and B and values 1 and 2, sent while nobody listened as A, 1,
  // B, 2, arrive as A, B, 2.
  for (auto& event : waiting) event_sink_(std::move(event));
  return std::nullopt;
}

std::optional<FlutterError> BetterEventChannel::onCancelWithArguments(
    const flutter::Value& /*arguments*/) {
  event_sink_ = nullptr;
  return std::nullopt;
}

void BetterEventChannel::sendEvent(FlutterEvent event) {
  if (event_sink_) {
    event_sink_(std::move(event));
    return;
  }
  if (disposed_) return;
  if (std::holds_alternative<FlutterError>(event.get())) {
    // Errors past the cap are only counted, for the log line of the next listen.
    if (waiting_errors_ >= kMaxWaitingErrors) {
      ++dropped_errors_;
      return;
    }
    ++waiting_errors_;
  } else {
    // A newer state replaces the one that waits.
    std::erase_if(waiting_, [](const FlutterEvent& waiting) {
      return !std::holds_alternative<FlutterError>(waiting.get());
    });
  }
  waiting_.push_back(std::move(event));
}

void BetterEventChannel::dispose() {
  if (event_sink_) {
    try {
      // Ending the stream may throw; the sink is cleared and the disposal finishes either way.
      event_sink_(FlutterEndOfEventStream);
    } catch (const std::exception& exception) {
      NSLog("Exception while ending event stream: %s", exception.what());
    }
  }
  event_sink_ = nullptr;
  disposed_ = true;
  waiting_.clear();
  event_channel_->setStreamHandler(nullptr);
}

}  // namespace playlist_audio
