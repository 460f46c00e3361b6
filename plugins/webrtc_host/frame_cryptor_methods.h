// The frame-cryptor methods: cryptors made over a connection's sender or receiver with a key
// provider, keyed, switched on and off, disposed. The set keeps the cryptors; it looks up
// connections and key providers, and reaches the factory "initialize" makes and the messenger
// their event channels are made on.
#pragma once

#include <memory>
#include <string>

#include "platform/flutter/flutter.h"
#include "platform/webrtc/rtc_frame_crypto_key_provider.h"
#include "platform/webrtc/rtc_peer_connection_factory.h"
#include "plugins/webrtc_host/flutter_frame_cryptor.h"
#include "plugins/webrtc_host/peer_connection_registry.h"
#include "plugins/webrtc_host/registry.h"

namespace webrtc_host {

class FrameCryptorMethods {
 public:
  using KeyProviders = Registry<std::string, RTCFrameCryptorKeyProvider>;
  using FrameCryptors = Registry<std::string, FlutterFrameCryptor>;

  // `factory` is the plug-in's slot, read at each call: it stays null until "initialize". The
  // cryptors made hold `owner` weakly and report nothing once it has expired.
  FrameCryptorMethods(const PeerConnectionRegistry& peerConnections,
                      const KeyProviders& keyProviders,
                      const std::shared_ptr<RTCPeerConnectionFactory>& factory,
                      std::shared_ptr<FlutterBinaryMessenger> messenger,
                      std::weak_ptr<const void> owner)
      : peer_connections_(peerConnections),
        key_providers_(keyProviders),
        factory_(factory),
        messenger_(std::move(messenger)),
        owner_(std::move(owner)) {}

  // The methods this set answers; the plug-in's method table names the call each one takes.
  void frameCryptorFactoryCreateFrameCryptor(const FlutterMethodCall& call, FlutterResult result);
  void frameCryptorSetKeyIndex(const FlutterMethodCall& call, FlutterResult result);
  void frameCryptorGetKeyIndex(const FlutterMethodCall& call, FlutterResult result);
  void frameCryptorSetEnabled(const FlutterMethodCall& call, FlutterResult result);
  void frameCryptorGetEnabled(const FlutterMethodCall& call, FlutterResult result);
  void frameCryptorDispose(const FlutterMethodCall& call, FlutterResult result);

  const FrameCryptors& frameCryptors() const { return frame_cryptors_; }
  // Disposes every cryptor.
  void releaseAll() {
    for (auto& [id, cryptor] : frame_cryptors_.takeAll()) cryptor->dispose();
  }

 private:
  // The cryptor named by "frameCryptorId", or null after answering the error.
  std::shared_ptr<FlutterFrameCryptor> frameCryptorForId(const FlutterMethodCall& call,
                                                         FlutterResult& result) const;
  // That cryptor and the one argument a setter takes, as `read` reads it from the arguments; a
  // null cryptor after answering either error.
  template <typename Read>
  auto cryptorAndArgument(const FlutterMethodCall& call, FlutterResult& result, Read read) const;

  const PeerConnectionRegistry& peer_connections_;
  const KeyProviders& key_providers_;
  FrameCryptors frame_cryptors_;
  const std::shared_ptr<RTCPeerConnectionFactory>& factory_;
  std::shared_ptr<FlutterBinaryMessenger> messenger_;
  std::weak_ptr<const void> owner_;
};

}  // namespace webrtc_host
