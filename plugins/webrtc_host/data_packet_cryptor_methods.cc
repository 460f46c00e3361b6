/*
 * Answers the data-packet-cryptor calls. Each call reads its arguments through an ArgumentReader
 * that gathers errors, finds the key provider or cryptor by its string id, and answers with either
 * a map or a FlutterError. A cryptor has to be created first. Its returned "dataCryptorId" is what
 * encrypt, decrypt and dispose use to find it in the registry this set owns. Dispose takes the
 * cryptor out of that registry.
 */
#include "plugins/webrtc_host/data_packet_cryptor_methods.h"

#include <limits>

#include "platform/flutter/argument_reader.h"
#include "platform/foundation/ns_uuid.h"
#include "plugins/webrtc_host/cryptor_algorithms.h"
#include "plugins/webrtc_host/webrtc_errors.h"

namespace webrtc_host {

using flutter::Value;
using flutter::ValueMap;
using Bytes = std::vector<uint8_t>;

namespace {

// An unsigned 32-bit number as the codec carries it: int32 while it fits, int64 above.
Value unsignedValue(uint32_t number) {
  // Numbers up to 2147483647 stay int32. 2147483648 and above, up to 4294967295, become int64, so
  // the Dart side never reads them back as negative.
  if (number <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    return Value(static_cast<int32_t>(number));
  }
  return Value(static_cast<int64_t>(number));
}

}  // namespace

void DataPacketCryptorMethods::createDataPacketCryptor(const FlutterMethodCall& call,
                                                       FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  // All reads run before the single errors.ok() check. The error code is the method name with
  // "Failed" appended, e.g. "createDataPacketCryptorFailed".
  flutter::ArgumentErrors errors = strictArgumentErrors(call.method + "Failed");
  auto algorithm = arguments.int32("algorithm", errors);
  auto key_provider_id = arguments.string("keyProviderId", errors);
  if (!errors.ok()) return result(errors.error());
  auto provider = key_providers_.find(*key_provider_id);
  // An unknown provider and a provider the cryptor can't be built on both get the same "Invalid
  // keyProvider" answer.
  if (!provider) return result(failedError(call.method, "Invalid keyProvider"));
  auto cryptor =
      RTCDataPacketCryptor::initWithAlgorithm(cryptorAlgorithmForValue(*algorithm), provider);
  if (!cryptor) return result(failedError(call.method, "Invalid keyProvider"));
  // A fresh UUID string becomes the id the Dart side passes to every later call on this cryptor.
  const std::string id = NSUUID().UUIDString();
  data_cryptors_.add(id, std::move(cryptor));
  result(ValueMap{{"dataCryptorId", id}});
}

void DataPacketCryptorMethods::dataPacketCryptorEncrypt(const FlutterMethodCall& call,
                                                        FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  flutter::ArgumentErrors errors = strictArgumentErrors(call.method + "Failed");
  auto id = arguments.string("dataCryptorId", errors);
  auto data = arguments.bytes("data", errors);
  auto participant_id = arguments.string("participantId", errors);
  auto key_index = arguments.uint32("keyIndex", errors);
  if (!errors.ok()) return result(errors.error());
  auto cryptor = data_cryptors_.find(*id);
  if (!cryptor) return result(failedError(call.method, "Invalid dataCryptor"));
  // The incoming bytes are copied into a plain vector for the cryptor. A null packet means
  // encryption failed.
  auto packet = cryptor->encrypt(*participant_id, *key_index, Bytes(data->begin(), data->end()));
  if (!packet) return result(failedError(call.method, "Encrypt failed"));
  // The key index goes back through unsignedValue, so indexes beyond the int32 range survive the
  // codec.
  result(ValueMap{{"data", packet->data()},
                  {"iv", packet->iv()},
                  {"keyIndex", unsignedValue(packet->keyIndex())}});
}

void DataPacketCryptorMethods::dataPacketCryptorDecrypt(const FlutterMethodCall& call,
                                                        FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  flutter::ArgumentErrors errors = strictArgumentErrors(call.method + "Failed");
  auto id = arguments.string("dataCryptorId", errors);
  // Unlike encrypt, decrypt looks the cryptor up before reading the other arguments. An unknown id
  // is therefore answered with "Invalid dataCryptor" even when data, iv, keyIndex or participantId
  // are also missing.
  if (!id) return result(errors.error());
  auto cryptor = data_cryptors_.find(*id);
  if (!cryptor) return result(failedError(call.method, "Invalid dataCryptor"));
  auto data = arguments.bytes("data", errors);
  auto iv = arguments.bytes("iv", errors);
  auto key_index = arguments.uint32("keyIndex", errors);
  auto participant_id = arguments.string("participantId", errors);
  if (!errors.ok()) return result(errors.error());
  // Data, IV and key index are copied into one encrypted packet for the cryptor. A null plaintext
  // is answered as "Decrypt failed".
  auto plaintext = cryptor->decrypt(*participant_id,
                                    RTCEncryptedPacket(Bytes(data->begin(), data->end()),
                                                       Bytes(iv->begin(), iv->end()), *key_index));
  if (!plaintext) return result(failedError(call.method, "Decrypt failed"));
  result(ValueMap{{"data", std::move(*plaintext)}});
}

void DataPacketCryptorMethods::dataPacketCryptorDispose(const FlutterMethodCall& call,
                                                        FlutterResult result) {
  flutter::ArgumentErrors errors = strictArgumentErrors(call.method + "Failed");
  auto id = flutter::ArgumentReader(call.arguments).string("dataCryptorId", errors);
  if (!id) return result(errors.error());
  // remove returns false for an id it doesn't hold, so disposing the same id twice fails the
  // second time.
  if (!data_cryptors_.remove(*id)) return result(failedError(call.method, "Invalid dataCryptor"));
  // A successful dispose answers with null, not a map.
  result(nullptr);
}

}  // namespace webrtc_host
