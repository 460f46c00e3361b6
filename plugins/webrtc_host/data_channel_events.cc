// Notifications of data channels, as events on each channel's own event channel.
#include "platform/flutter/argument_reader.h"
#include "platform/foundation/utf8.h"
#include "plugins/webrtc_host/webrtc_host_plugin.h"

namespace webrtc_host {

using flutter::Value;
using flutter::ValueMap;

// States outside the four known ones give nullopt, which the state event sends as a null "state".
std::optional<std::string> WebRTCHostPlugin::stringForDataChannelState(int state) {
  switch (state) {
    case RTCDataChannelStateConnecting:
      return "connecting";
    case RTCDataChannelStateOpen:
      return "open";
    case RTCDataChannelStateClosing:
      return "closing";
    case RTCDataChannelStateClosed:
      return "closed";
    default:
      return std::nullopt;
  }
}

void WebRTCHostPlugin::dataChannelDidChangeState(FlutterDataChannel& channel) {
  const auto& data_channel = channel.channel();
  auto state = stringForDataChannelState(data_channel->readyState());
  // "id" is the WebRTC channel id, not the plug-in's flutter id.
  channel.sendEvent(ValueMap{{"event", "dataChannelStateChanged"},
                             {"id", int32_t{data_channel->channelId()}},
                             {"state", flutter::valueOrNull(state)}},
                    // A channel changes state a few times in its life; the Dart side needs each.
                    QueuedEventSink::Kind::kEssential);
}

void WebRTCHostPlugin::dataChannelDidReceiveMessageWithBuffer(FlutterDataChannel& channel,
                                                              const RTCDataBuffer& buffer) {
  Value data;
  // Binary payloads go out as bytes. Text is sent as a string only when it is valid UTF-8;
  // otherwise "data" stays a default-constructed Value.
  if (buffer.isBinary()) {
    data = Value(buffer.data());
  } else {
    // The bytes are copied into a string so that their UTF-8 validity can be checked before
    // sending.
    std::string text(buffer.data().begin(), buffer.data().end());
    if (foundation::isValidUtf8(text)) data = Value(std::move(text));
  }
  // Messages use the default event kind, unlike state changes, which are marked essential.
  channel.sendEvent(ValueMap{{"event", "dataChannelReceiveMessage"},
                             {"id", int32_t{channel.channel()->channelId()}},
                             {"type", buffer.isBinary() ? "binary" : "text"},
                             {"data", std::move(data)}});
}

void WebRTCHostPlugin::dataChannelDidChangeBufferedAmount(FlutterDataChannel& channel,
                                                          uint64_t amount) {
  const auto& data_channel = channel.channel();
  // Both the channel's current buffered amount and the change reported by the callback go out,
  // cast to int64.
  channel.sendEvent(
      ValueMap{{"event", "dataChannelBufferedAmountChange"},
               {"id", int32_t{data_channel->channelId()}},
               {"bufferedAmount", static_cast<int64_t>(data_channel->bufferedAmount())},
               {"changedAmount", static_cast<int64_t>(amount)}});
}

}  // namespace webrtc_host
