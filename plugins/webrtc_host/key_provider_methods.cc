// Key providers: made from the Dart side's options, given keys, ratcheted, exported, disposed.
#include "plugins/webrtc_host/key_provider_methods.h"

#include <variant>

#include "platform/dispatch/dispatch.h"
#include "platform/flutter/argument_reader.h"
#include "platform/foundation/ns_uuid.h"
#include "plugins/webrtc_host/cryptor_algorithms.h"
#include "plugins/webrtc_host/webrtc_errors.h"

namespace webrtc_host {

using flutter::Value;
using flutter::ValueMap;
using Bytes = std::vector<uint8_t>;

namespace {

// Key derivation is slow on purpose (PBKDF2): `work` runs on the provider's serial queue, off the
// main thread, and its answer hops back to the main queue, so answers keep call order and an
// export sees every key set before it.
template <typename Work>
void deriveThenAnswer(const std::shared_ptr<RTCFrameCryptorKeyProvider>& provider, Work work,
                      FlutterResult result) {
  // The work runs on the provider's queue with the provider kept alive by the capture. Its
  // response variant then crosses to the main queue, where std::visit passes whichever alternative
  // it holds (a value or an error) to result.
  dispatch_async(provider->derivationQueue(), [provider, work = std::move(work), result] {
    auto answer = std::make_shared<FlutterMethodResponse>(work(*provider));
    dispatch_async(dispatch_get_main_queue(), [answer, result] {
      std::visit([&](auto& response) { result(std::move(response)); }, *answer);
    });
  });
}

// The key material a ratchet or an export yields; empty when there is no key at the index.
Bytes keyMaterial(RTCFrameCryptorKeyProvider& keys, KeyProviderMethods::KeyOperation operation,
                  const std::string& participant, int32_t index) {
  using Operation = KeyProviderMethods::KeyOperation;
  switch (operation) {
    case Operation::kRatchetShared:
      return keys.ratchetSharedKey(index);
    case Operation::kExportShared:
      return keys.exportSharedKey(index);
    case Operation::kRatchet:
      return keys.ratchetKey(participant, index);
    case Operation::kExport:
      return keys.exportKey(participant, index);
  }
  // This is reached only when the operation holds no listed enumerator; the empty vector then
  // reads as no key.
  return {};
}

// Reads the key index, the key and, for a participant's key, the participant; then stores the
// key off the main thread. `method` names the error code; a key whose derivation fails is invalid.
template <typename Store>
void answerKeyStore(const FlutterMethodCall& call, const std::string& method,
                    const std::shared_ptr<RTCFrameCryptorKeyProvider>& provider,
                    bool perParticipant, Store store, FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  // The error code is the method name plus "Failed", for example "keyProviderSetKeyFailed".
  flutter::ArgumentErrors errors = strictArgumentErrors(method + "Failed");
  auto key_index = arguments.int32("keyIndex", errors);
  auto key = arguments.bytes("key", errors);
  std::string participant;
  // A missing participant is recorded in errors; the empty default is only a placeholder until the
  // check below.
  if (perParticipant) participant = arguments.string("participantId", errors).value_or("");
  // Every missing or mistyped argument is gathered first, and the call is answered once with the
  // combined error.
  if (!errors.ok()) return result(errors.error());
  // The index must lie in [0, keyRingSize): with a ring of 16, indexes 0 to 15 pass and 16 is
  // refused here, on the main thread, before any derivation.
  if (*key_index < 0 || *key_index >= provider->keyRingSize()) {
    return result(failedError(method, "Invalid keyIndex"));
  }
  // The key is copied into Bytes the queued work owns. The "Invalid key" error is built now, on
  // the main thread, so the work only returns it when store reports failure.
  deriveThenAnswer(
      provider,
      [store = std::move(store), key = Bytes(key->begin(), key->end()), index = *key_index,
       participant, invalid_key = failedError(method, "Invalid key")](
          RTCFrameCryptorKeyProvider& keys) -> FlutterMethodResponse {
        if (!store(keys, key, index, participant)) return invalid_key;
        return flutter::Value(ValueMap{{"result", true}});
      },
      std::move(result));
}

}  // namespace

void KeyProviderMethods::frameCryptorFactoryCreateKeyProvider(const FlutterMethodCall& call,
                                                              FlutterResult result) {
  // A fresh UUID names each provider; when the options fail, it is dropped unused.
  const std::string id = NSUUID().UUIDString();
  flutter::ArgumentErrors errors = strictArgumentErrors(call.method + "Failed");
  const flutter::ArgumentReader options(
      flutter::ArgumentReader(call.arguments).map("keyProviderOptions", errors));
  // "sharedKey" is accepted as a boolean or an integer.
  auto shared_key = options.booleanOrInteger("sharedKey", errors);
  auto ratchet_salt = options.bytes("ratchetSalt", errors);
  auto ratchet_window_size = options.int32("ratchetWindowSize", errors);
  // The three required options are dereferenced below only after this check passes.
  if (!errors.ok()) return result(errors.error());
  // Optional options read as absent when they hold another type.
  std::optional<Bytes> magic_bytes;
  if (auto magic = options.bytes("uncryptedMagicBytes"))
    magic_bytes.emplace(magic->begin(), magic->end());
  // Omitted options fall back to failureTolerance -1, keyRingSize 0 and no discarding of frames
  // while the cryptor is not ready.
  auto provider = RTCFrameCryptorKeyProvider::initWithRatchetSalt(
      Bytes(ratchet_salt->begin(), ratchet_salt->end()), *ratchet_window_size, *shared_key,
      std::move(magic_bytes), options.int32("failureTolerance").value_or(-1),
      options.int32("keyRingSize").value_or(0),
      options.boolValue("discardFrameWhenCryptorNotReady").value_or(false),
      keyDerivationAlgorithmForValue(options.find("keyDerivationAlgorithm")));
  key_providers_.add(id, std::move(provider));
  // The Dart side refers to the provider by this id from now on.
  result(ValueMap{{"keyProviderId", id}});
}

std::shared_ptr<RTCFrameCryptorKeyProvider> KeyProviderMethods::keyProviderFor(
    const flutter::Value& arguments, FlutterResult& result) const {
  // Every method reports a bad or unknown id under this single code, whichever method was called.
  flutter::ArgumentErrors errors = strictArgumentErrors("getKeyProviderForIdFailed");
  auto id = flutter::ArgumentReader(arguments).string("keyProviderId", errors);
  // A missing id answers the call here. A null return means the call is already answered, and the
  // caller must not use result again.
  if (!id) {
    result(errors.error());
    return nullptr;
  }
  auto found = key_providers_.find(*id);
  if (!found) {
    result(failedError("getKeyProviderForId", "Invalid keyProvider"));
    return nullptr;
  }
  // Only the id is checked here; the caller reads and checks the remaining arguments itself.
  return found;
}

void KeyProviderMethods::keyProviderSetSharedKey(const FlutterMethodCall& call,
                                                 FlutterResult result) {
  auto provider = keyProviderFor(call.arguments, result);
  if (!provider) return;
  // Shares its error code with "keyProviderSetKey".
  answerKeyStore(
      call, "keyProviderSetKey", provider, false,
      [](RTCFrameCryptorKeyProvider& keys, const Bytes& key, int32_t index,
         const std::string& /*participant*/) { return keys.setSharedKey(key, index); },
      std::move(result));
}

void KeyProviderMethods::keyProviderRatchetSharedKey(const FlutterMethodCall& call,
                                                     FlutterResult result) {
  answerKeyOperation(call, KeyOperation::kRatchetShared, std::move(result));
}

void KeyProviderMethods::keyProviderExportSharedKey(const FlutterMethodCall& call,
                                                    FlutterResult result) {
  answerKeyOperation(call, KeyOperation::kExportShared, std::move(result));
}

void KeyProviderMethods::keyProviderSetKey(const FlutterMethodCall& call, FlutterResult result) {
  auto provider = keyProviderFor(call.arguments, result);
  if (!provider) return;
  // The called method's own name gives the error codes here.
  answerKeyStore(
      call, call.method, provider, true,
      [](RTCFrameCryptorKeyProvider& keys, const Bytes& key, int32_t index,
         const std::string& participant) { return keys.setKey(key, index, participant); },
      std::move(result));
}

void KeyProviderMethods::keyProviderRatchetKey(const FlutterMethodCall& call,
                                               FlutterResult result) {
  answerKeyOperation(call, KeyOperation::kRatchet, std::move(result));
}

void KeyProviderMethods::keyProviderExportKey(const FlutterMethodCall& call, FlutterResult result) {
  answerKeyOperation(call, KeyOperation::kExport, std::move(result));
}

void KeyProviderMethods::answerKeyOperation(const FlutterMethodCall& call, KeyOperation operation,
                                            FlutterResult result) const {
  auto provider = keyProviderFor(call.arguments, result);
  if (!provider) return;
  // Only the participant operations read "participantId"; the shared ones work on the provider's
  // shared key.
  const bool per_participant =
      operation == KeyOperation::kRatchet || operation == KeyOperation::kExport;
  const flutter::ArgumentReader arguments(call.arguments);
  flutter::ArgumentErrors errors = strictArgumentErrors(call.method + "Failed");
  auto key_index = arguments.int32("keyIndex", errors);
  std::string participant;
  if (per_participant) participant = arguments.string("participantId", errors).value_or("");
  if (!errors.ok()) return result(errors.error());
  // Ratchets and exports go through the same serial queue as key stores, so each sees every store
  // queued before it.
  deriveThenAnswer(
      provider,
      [operation, participant, index = *key_index,
       no_key = failedError(call.method, "Error: no key at that index")](
          RTCFrameCryptorKeyProvider& keys) -> FlutterMethodResponse {
        auto material = keyMaterial(keys, operation, participant, index);
        // Empty material becomes an error answer, not an empty result.
        if (material.empty()) return no_key;
        return flutter::Value(ValueMap{{"result", material}});
      },
      std::move(result));
}

void KeyProviderMethods::keyProviderSetSifTrailer(const FlutterMethodCall& call,
                                                  FlutterResult result) {
  auto provider = keyProviderFor(call.arguments, result);
  if (!provider) return;
  // This read has no error collector: a missing or non-byte trailer answers "Invalid key" under
  // the called method's code.
  auto trailer = flutter::ArgumentReader(call.arguments).bytes("sifTrailer");
  if (!trailer) return result(failedError(call.method, "Invalid key"));
  // The trailer is set at once on the main thread, not through the derivation queue, and the call
  // is answered with null.
  provider->setSifTrailer(Bytes(trailer->begin(), trailer->end()));
  result(nullptr);
}

void KeyProviderMethods::keyProviderDispose(const FlutterMethodCall& call, FlutterResult result) {
  // Here the id is read directly, not through keyProviderFor, so an id that names no provider is
  // not rejected.
  flutter::ArgumentErrors errors = strictArgumentErrors("getKeyProviderForIdFailed");
  auto id = flutter::ArgumentReader(call.arguments).string("keyProviderId", errors);
  if (!id) return result(errors.error());
  // Cryptors made with the provider keep it.
  key_providers_.remove(*id);
  // Success is answered whether or not the id named a provider.
  result(ValueMap{{"result", "success"}});
}

}  // namespace webrtc_host
