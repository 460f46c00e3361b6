// The data-packet-cryptor methods: cryptors made over a key provider, encrypting and decrypting
// packets, disposed. The set keeps the cryptors and looks up the key providers.
#pragma once

#include <string>

#include "platform/flutter/flutter.h"
#include "platform/webrtc/rtc_data_packet_cryptor.h"
#include "platform/webrtc/rtc_frame_crypto_key_provider.h"
#include "plugins/webrtc_host/registry.h"

namespace webrtc_host {

class DataPacketCryptorMethods {
 public:
  using KeyProviders = Registry<std::string, RTCFrameCryptorKeyProvider>;
  using DataCryptors = Registry<std::string, RTCDataPacketCryptor>;

  explicit DataPacketCryptorMethods(const KeyProviders& keyProviders)
      : key_providers_(keyProviders) {}

  // The methods this set answers; the plug-in's method table names the call each one takes.
  void createDataPacketCryptor(const FlutterMethodCall& call, FlutterResult result);
  void dataPacketCryptorEncrypt(const FlutterMethodCall& call, FlutterResult result);
  void dataPacketCryptorDecrypt(const FlutterMethodCall& call, FlutterResult result);
  void dataPacketCryptorDispose(const FlutterMethodCall& call, FlutterResult result);

  const DataCryptors& dataCryptors() const { return data_cryptors_; }
  void releaseAll() { data_cryptors_.takeAll(); }

 private:
  const KeyProviders& key_providers_;
  DataCryptors data_cryptors_;
};

}  // namespace webrtc_host
