// The data-channel methods: channels made on a connection, sent on, asked for what they buffer
// and closed. They reach only the connections they are given; a connection makes its channels'
// event channels and holds them for as long as its owner lives.
#pragma once

#include <memory>

#include "platform/flutter/flutter.h"
#include "plugins/webrtc_host/flutter_data_channel.h"
#include "plugins/webrtc_host/peer_connection_registry.h"

namespace webrtc_host {

class DataChannelMethods {
 public:
  explicit DataChannelMethods(const PeerConnectionRegistry& peerConnections)
      : peer_connections_(peerConnections) {}

  // The methods this set answers; the plug-in's method table names the call each one takes.
  void createDataChannel(const FlutterMethodCall& call, FlutterResult result);
  void dataChannelSend(const FlutterMethodCall& call, FlutterResult result);
  void dataChannelGetBufferedAmount(const FlutterMethodCall& call, FlutterResult result);
  void dataChannelClose(const FlutterMethodCall& call, FlutterResult result);

 private:
  // The channel "dataChannelId" names on the connection "peerConnectionId" names, or null.
  std::shared_ptr<FlutterDataChannel> dataChannelForIds(const flutter::Value& arguments) const;

  const PeerConnectionRegistry& peer_connections_;
};

}  // namespace webrtc_host
