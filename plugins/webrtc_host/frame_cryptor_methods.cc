/*
 * Answers the frame-cryptor method calls. Creating a cryptor looks up the peer connection, the key
 * provider and the named sender or receiver, then wraps the new RTCFrameCryptor in a
 * FlutterFrameCryptor with its own event channel and stores it under a fresh UUID, which the call
 * returns as "frameCryptorId". Every later call finds that wrapper through frameCryptorForId; a
 * null from it means the error has already been answered, so the caller only returns. Setters read
 * their one argument through cryptorAndArgument, so no path answers a call twice.
 */
#include "plugins/webrtc_host/frame_cryptor_methods.h"

#include <utility>

#include "platform/flutter/argument_reader.h"
#include "platform/foundation/ns_uuid.h"
#include "plugins/webrtc_host/cryptor_algorithms.h"
#include "plugins/webrtc_host/peer_connection_lookup.h"
#include "plugins/webrtc_host/rtp_maps.h"
#include "plugins/webrtc_host/weak_stream_handler.h"
#include "plugins/webrtc_host/webrtc_errors.h"

namespace webrtc_host {

using flutter::Value;
using flutter::ValueMap;

void FrameCryptorMethods::frameCryptorFactoryCreateFrameCryptor(const FlutterMethodCall& call,
                                                                FlutterResult result) {
  auto peer = peerConnectionFor(peer_connections_, call, result);
  if (!peer) return;
  const flutter::ArgumentReader arguments(call.arguments);
  // The three required reads put their errors in `errors`, and all of them are answered together
  // after the last read, before any value is dereferenced.
  flutter::ArgumentErrors errors = strictArgumentErrors(call.method + "Failed");
  auto algorithm = arguments.int32("algorithm", errors);
  auto participant_id = arguments.string("participantId", errors);
  auto key_provider_id = arguments.string("keyProviderId", errors);
  if (!errors.ok()) return result(errors.error());
  // Looked up only after the reads succeed, since `*key_provider_id` needs the string to be
  // present.
  auto provider = key_providers_.find(*key_provider_id);
  if (!provider) return result(failedError(call.method, "Invalid keyProvider"));

  // Read without `errors`: a missing "type", or any value other than "sender" or "receiver", ends
  // in the InvalidArgument branch.
  const auto type = arguments.string("type");
  const auto& connection = *peer->peerConnection();
  std::shared_ptr<RTCFrameCryptor> cryptor;
  if (type == "sender") {
    // A missing "rtpSenderId" is looked up as the empty id rather than reported as a missing
    // argument.
    auto sender = rtpSenderForId(connection, arguments.string("rtpSenderId").value_or(""));
    if (!sender) return result(failedError(call.method, "Error: sender not found!"));
    cryptor = RTCFrameCryptor::initWithFactory(factory_, sender, *participant_id,
                                               cryptorAlgorithmForValue(*algorithm), provider);
  } else if (type == "receiver") {
    auto receiver = rtpReceiverForId(connection, arguments.string("rtpReceiverId").value_or(""));
    if (!receiver) return result(failedError(call.method, "Error: receiver not found!"));
    cryptor = RTCFrameCryptor::initWithFactory(factory_, receiver, *participant_id,
                                               cryptorAlgorithmForValue(*algorithm), provider);
  } else {
    result(FlutterError{"InvalidArgument", "Invalid type", nullptr});
    return;
  }
  if (!cryptor)
    return result(failedError(call.method, "Error: frameCryptor could not be created!"));

  // One UUID is both the registry key and the channel suffix, so the channel is
  // "WebRTCHost/frameCryptorEvent" followed by the id the caller gets back.
  const std::string id = NSUUID().UUIDString();
  const std::string event_channel_name = "WebRTCHost/frameCryptorEvent" + id;
  // The wrapper gets its channel before the stream handler and the cryptor's delegate point at it,
  // so it is fully wired before any event can reach it.
  auto frame_cryptor = std::make_shared<FlutterFrameCryptor>(cryptor, owner_, event_channel_name);
  auto event_channel = FlutterEventChannel::eventChannelWithName(event_channel_name, messenger_);
  frame_cryptor->setEventChannel(event_channel);
  event_channel->setStreamHandler(std::make_shared<WeakStreamHandler>(frame_cryptor));
  cryptor->setDelegate(frame_cryptor);
  // Stored only after wiring succeeds, so every id in the registry has a working channel.
  frame_cryptors_.add(id, std::move(frame_cryptor));
  result(ValueMap{{"frameCryptorId", id}});
}

std::shared_ptr<FlutterFrameCryptor> FrameCryptorMethods::frameCryptorForId(
    const FlutterMethodCall& call, FlutterResult& result) const {
  flutter::ArgumentErrors errors = strictArgumentErrors(call.method + "Failed");
  auto id = flutter::ArgumentReader(call.arguments).string("frameCryptorId", errors);
  if (!id) {
    result(errors.error());
    return nullptr;
  }
  auto found = frame_cryptors_.find(*id);
  // A miss answers the error and returns the null `found`, which callers take as "already
  // answered".
  if (!found) result(failedError(call.method, "Invalid frameCryptor"));
  return found;
}

template <typename Read>
auto FrameCryptorMethods::cryptorAndArgument(const FlutterMethodCall& call, FlutterResult& result,
                                             Read read) const {
  auto frame_cryptor = frameCryptorForId(call, result);
  // The argument's type is whatever `read` returns, default-constructed here as empty, so both
  // returns yield the same pair type.
  decltype(read(flutter::ArgumentReader(call.arguments),
                std::declval<flutter::ArgumentErrors&>())) argument;
  // frameCryptorForId has already answered the error; the argument stays empty and is never read.
  if (!frame_cryptor) return std::pair{frame_cryptor, argument};
  flutter::ArgumentErrors errors = strictArgumentErrors(call.method + "Failed");
  argument = read(flutter::ArgumentReader(call.arguments), errors);
  if (!argument) {
    result(errors.error());
    // Clearing the cryptor is the only signal the caller gets that the missing argument has been
    // answered.
    frame_cryptor = nullptr;
  }
  return std::pair{frame_cryptor, argument};
}

void FrameCryptorMethods::frameCryptorSetKeyIndex(const FlutterMethodCall& call,
                                                  FlutterResult result) {
  auto [frame_cryptor, key_index] = cryptorAndArgument(
      call, result,
      [](const auto& arguments, auto& errors) { return arguments.int32("keyIndex", errors); });
  if (!frame_cryptor) return;
  // The cryptor itself decides which indexes are valid; a refusal is answered as "Invalid
  // keyIndex".
  if (!frame_cryptor->cryptor()->setKeyIndex(*key_index))
    return result(failedError(call.method, "Invalid keyIndex"));
  result(ValueMap{{"result", true}});
}

void FrameCryptorMethods::frameCryptorGetKeyIndex(const FlutterMethodCall& call,
                                                  FlutterResult result) {
  auto frame_cryptor = frameCryptorForId(call, result);
  if (!frame_cryptor) return;
  // The braces make the build fail if keyIndex() returns a type that would narrow when converted
  // to int32_t.
  result(ValueMap{{"keyIndex", int32_t{frame_cryptor->cryptor()->keyIndex()}}});
}

void FrameCryptorMethods::frameCryptorSetEnabled(const FlutterMethodCall& call,
                                                 FlutterResult result) {
  auto [frame_cryptor, enabled] =
      cryptorAndArgument(call, result, [](const auto& arguments, auto& errors) {
        return arguments.booleanOrInteger("enabled", errors);
      });
  if (!frame_cryptor) return;
  frame_cryptor->cryptor()->setEnabled(*enabled);
  // The answer echoes the value that was set, not a value read back from the cryptor.
  result(ValueMap{{"result", *enabled}});
}

void FrameCryptorMethods::frameCryptorGetEnabled(const FlutterMethodCall& call,
                                                 FlutterResult result) {
  auto frame_cryptor = frameCryptorForId(call, result);
  if (!frame_cryptor) return;
  result(ValueMap{{"enabled", frame_cryptor->cryptor()->enabled()}});
}

void FrameCryptorMethods::frameCryptorDispose(const FlutterMethodCall& call, FlutterResult result) {
  auto frame_cryptor = frameCryptorForId(call, result);
  if (!frame_cryptor) return;
  // Removed before disposal, so once disposal starts any later call with this id gets "Invalid
  // frameCryptor".
  frame_cryptors_.removeObject(frame_cryptor.get());
  frame_cryptor->dispose();
  result(ValueMap{{"result", "success"}});
}

}  // namespace webrtc_host
