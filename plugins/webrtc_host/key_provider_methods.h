// The key-provider methods: providers made from the Dart side's options, given keys, ratcheted,
// exported and disposed. The set keeps the providers; the cryptor sets look them up.
#pragma once

#include <memory>
#include <string>

#include "platform/flutter/flutter.h"
#include "platform/webrtc/rtc_frame_crypto_key_provider.h"
#include "plugins/webrtc_host/registry.h"

namespace webrtc_host {

class KeyProviderMethods {
 public:
  using KeyProviders = Registry<std::string, RTCFrameCryptorKeyProvider>;
  // What a ratchet or an export works on: the shared key or a participant's.
  enum class KeyOperation { kRatchetShared, kExportShared, kRatchet, kExport };

  const KeyProviders& keyProviders() const { return key_providers_; }
  void releaseAll() { key_providers_.takeAll(); }

  // The methods this set answers; the plug-in's method table names the call each one takes.
  void frameCryptorFactoryCreateKeyProvider(const FlutterMethodCall& call, FlutterResult result);
  void keyProviderSetSharedKey(const FlutterMethodCall& call, FlutterResult result);
  void keyProviderRatchetSharedKey(const FlutterMethodCall& call, FlutterResult result);
  void keyProviderExportSharedKey(const FlutterMethodCall& call, FlutterResult result);
  void keyProviderSetKey(const FlutterMethodCall& call, FlutterResult result);
  void keyProviderRatchetKey(const FlutterMethodCall& call, FlutterResult result);
  void keyProviderExportKey(const FlutterMethodCall& call, FlutterResult result);
  void keyProviderSetSifTrailer(const FlutterMethodCall& call, FlutterResult result);
  void keyProviderDispose(const FlutterMethodCall& call, FlutterResult result);

 private:
  // Reads the key index, and the participant for a participant's key, then answers the key
  // material the operation yields, off the main thread. One that finds no key gives no bytes;
  // the call still gets an answer.
  void answerKeyOperation(const FlutterMethodCall& call, KeyOperation operation,
                          FlutterResult result) const;
  // The provider named by "keyProviderId", or null after answering the error.
  std::shared_ptr<RTCFrameCryptorKeyProvider> keyProviderFor(const flutter::Value& arguments,
                                                             FlutterResult& result) const;

  KeyProviders key_providers_;
};

}  // namespace webrtc_host
