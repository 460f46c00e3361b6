/*
 * Handles the data-channel calls from Dart: create, send, buffered amount and close. Existing
 * channels are found through the connection registry by "peerConnectionId" and "dataChannelId".
 * createDataChannel registers the new channel with its peer and attaches a stream handler to its
 * event channel; close removes the channel from the peer again. Failures answer through
 * failedError with the call's method name.
 */
#include "plugins/webrtc_host/data_channel_methods.h"

#include "platform/flutter/argument_reader.h"
#include "plugins/webrtc_host/configuration_conversion.h"
#include "plugins/webrtc_host/peer_connection_lookup.h"
#include "plugins/webrtc_host/weak_stream_handler.h"
#include "plugins/webrtc_host/webrtc_errors.h"

namespace webrtc_host {

using flutter::Value;
using flutter::ValueMap;

std::shared_ptr<FlutterDataChannel> DataChannelMethods::dataChannelForIds(
    const flutter::Value& arguments) const {
  // A missing id is looked up as "". Null comes back when either the peer or the channel is not
  // found.
  const flutter::ArgumentReader read(arguments);
  auto peer = peer_connections_.find(read.string("peerConnectionId").value_or(""));
  return peer ? peer->dataChannel(read.string("dataChannelId").value_or("")) : nullptr;
}

void DataChannelMethods::createDataChannel(const FlutterMethodCall& call, FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  auto peer = peerConnectionFor(peer_connections_, call, result);
  if (!peer) return;
  const std::string label = arguments.string("label").value_or("");
  // A missing or non-map "dataChannelDict" yields the default channel configuration.
  auto configuration = toRTCDataChannelConfiguration(arguments.find("dataChannelDict"));
  auto data_channel = peer->peerConnection()->dataChannelForLabel(
      label, configuration.value_or(RTCDataChannelConfiguration()));
  if (!data_channel) {
    result(failedError(call.method, "Error: dataChannel could not be created!"));
    return;
  }
  // The channel is registered with its peer before its stream handler is set, so later lookups by
  // id can find it. The reply gives both the WebRTC id and the plug-in's flutterId.
  auto channel = peer->addDataChannel(data_channel);
  channel->eventChannel()->setStreamHandler(std::make_shared<WeakStreamHandler>(channel));
  result(ValueMap{{"label", label},
                  {"id", int32_t{data_channel->channelId()}},
                  {"flutterId", channel->flutterChannelId()}});
}

void DataChannelMethods::dataChannelSend(const FlutterMethodCall& call, FlutterResult result) {
  auto channel = dataChannelForIds(call.arguments);
  // An unknown channel answers success with null, not an error.
  if (!channel) {
    result(nullptr);
    return;
  }
  const flutter::ArgumentReader arguments(call.arguments);
  // Any "type" other than "binary", a missing one included, sends text. The string's bytes are
  // sent with the binary flag off.
  const bool binary = arguments.string("type") == "binary";
  std::optional<std::vector<uint8_t>> bytes;
  if (binary) {
    if (auto data = arguments.bytes("data")) bytes.emplace(data->begin(), data->end());
  } else if (auto text = arguments.string("data")) {
    bytes.emplace(text->begin(), text->end());
  }
  // Data of the wrong kind for the type fails. For example, a string sent with type "binary" is
  // refused.
  if (!bytes) {
    result(failedError(call.method, binary ? "Invalid data: binary messages need typed data"
                                           : "Invalid data: text messages need a string"));
    return;
  }
  channel->channel()->sendData(RTCDataBuffer(std::move(*bytes), binary));
  result(nullptr);
}

void DataChannelMethods::dataChannelGetBufferedAmount(const FlutterMethodCall& call,
                                                      FlutterResult result) {
  auto channel = dataChannelForIds(call.arguments);
  // A channel that is connecting, closing or closed fails exactly like a missing one.
  if (!channel || channel->channel()->readyState() != RTCDataChannelStateOpen) {
    result(failedError(call.method, "Error: dataChannel not found or not opened!"));
    return;
  }
  const uint64_t amount = channel->channel()->bufferedAmount();
  result(ValueMap{{"bufferedAmount", static_cast<int64_t>(amount)}});
}

void DataChannelMethods::dataChannelClose(const FlutterMethodCall& call, FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  // Unknown ids still answer success. The channel is removed from its peer before it is closed and
  // its event channel detached.
  if (auto peer = peer_connections_.find(arguments.string("peerConnectionId").value_or(""))) {
    if (auto channel = peer->removeDataChannel(arguments.string("dataChannelId").value_or(""))) {
      channel->channel()->close();
      channel->detachEventChannel();
    }
  }
  result(nullptr);
}

}  // namespace webrtc_host
