// The peer-connection methods: connections made with the factory "initialize" makes, configured,
// given local streams, asked for their states, sent tones and closed. The set keeps the
// connections by id; the other sets look them up through connections().
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/flutter/flutter.h"
#include "platform/webrtc/rtc_peer_connection_factory.h"
#include "plugins/webrtc_host/peer_connection_registry.h"
#include "plugins/webrtc_host/track_disposal_listener.h"

namespace webrtc_host {

class LocalMediaMethods;

class PeerConnectionMethods {
 public:
  // `factory` is the plug-in's slot, read at each call: it stays null until "initialize". The
  // connections report their events while `owner` lives; closing one tells `tracksGone`.
  PeerConnectionMethods(const std::shared_ptr<RTCPeerConnectionFactory>& factory,
                        std::shared_ptr<FlutterBinaryMessenger> messenger,
                        std::weak_ptr<const void> owner, const LocalMediaMethods& localMedia,
                        TrackDisposalListener& tracksGone)
      : factory_(factory),
        messenger_(std::move(messenger)),
        owner_(std::move(owner)),
        local_media_(localMedia),
        tracks_gone_(tracksGone) {}

  // The methods this set answers; the plug-in's method table names the call each one takes.
  void handleCreatePeerConnection(const FlutterMethodCall& call, FlutterResult result);
  // "peerConnectionClose" and "peerConnectionDispose".
  void handlePeerConnectionClose(const FlutterMethodCall& call, FlutterResult result);
  void handleRestartIce(const FlutterMethodCall& call, FlutterResult result);
  void handleSetConfiguration(const FlutterMethodCall& call, FlutterResult result);
  // A local stream the call names, on the connection it names.
  void handleAddStream(const FlutterMethodCall& call, FlutterResult result);
  void handleRemoveStream(const FlutterMethodCall& call, FlutterResult result);
  // The signaling, ICE gathering, ICE connection or connection state, by the method's name.
  void handleGetState(const FlutterMethodCall& call, FlutterResult result);
  void handleSendDtmf(const FlutterMethodCall& call, FlutterResult result);

  const PeerConnectionRegistry& connections() const { return peer_connections_; }
  // Stops every connection's events reaching the Dart side, its data channels' too.
  void clearEventSinks();
  // Closes every connection, which reports nothing more, and lets go of it.
  void closeAll();
  // The same, for the plug-in's end: without the event channels, which go with the engine.
  void closeAllSilently();

 private:
  void peerConnectionClose(FlutterPeerConnection& peer);
  // The connection and the local stream the call names; nulls after answering that either is
  // missing.
  std::pair<std::shared_ptr<FlutterPeerConnection>, std::shared_ptr<RTCMediaStream>>
  peerConnectionAndStreamFor(const FlutterMethodCall& call, FlutterResult& result) const;

  const std::shared_ptr<RTCPeerConnectionFactory>& factory_;
  std::shared_ptr<FlutterBinaryMessenger> messenger_;
  std::weak_ptr<const void> owner_;
  const LocalMediaMethods& local_media_;
  TrackDisposalListener& tracks_gone_;
  PeerConnectionRegistry peer_connections_;
};

}  // namespace webrtc_host
