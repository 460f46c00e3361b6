// Frame cryptors and key providers through the channel: argument checks in their order, the
// provider's options, keys and ratchets, the cryptor's settings and its state events.
#include <algorithm>
#include <thread>

#include "platform/webrtc/testing/frame_crypto_controls.h"
#include "plugins/webrtc_host/tests/webrtc_host_test.h"

namespace webrtc_host::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// The fixture makes one peer connection with a video transceiver added through the framework, not
// the channel. Its sender and receiver ids are what sender-type and receiver-type cryptors attach
// to.
class FrameCryptorTest : public WebRTCHostTest {
 protected:
  FrameCryptorTest() {
    initialize();
    peer = createPeerConnection();
    auto transceiver = framework(peer)->addTransceiverOfType(RTCRtpMediaTypeVideo);
    sender_id = transceiver->sender()->senderId();
    receiver_id = transceiver->receiver()->receiverId();
  }

  // Returns the three options the host requires. Entries in extra replace or add keys, so a test
  // can swap one (for example ratchetSalt given as a string) or supply optional settings.
  static ValueMap providerOptions(ValueMap extra = {}) {
    ValueMap options{{"sharedKey", true},
                     {"ratchetSalt", Bytes{'s', 'a', 'l', 't'}},
                     {"ratchetWindowSize", int32_t{4}}};
    for (const auto& [key, value] : extra) options.set(key, value);
    return options;
  }
  // The default argument is a complete, valid option set, so a bare call always yields a usable
  // provider id.
  std::string createKeyProvider(ValueMap options = providerOptions()) {
    auto reply =
        ok("frameCryptorFactoryCreateKeyProvider", {{"keyProviderOptions", std::move(options)}});
    return *reply.find("keyProviderId")->asString();
  }
  // A full, valid argument set for a sender cryptor on the fixture's sender: algorithm 0,
  // participant "alice". Tests drop or replace one key at a time to reach each check.
  ValueMap cryptorArguments(const std::string& provider) const {
    return {{"peerConnectionId", peer},  {"algorithm", int32_t{0}}, {"participantId", "alice"},
            {"keyProviderId", provider}, {"type", "sender"},        {"rtpSenderId", sender_id}};
  }
  std::string createCryptor(ValueMap arguments) {
    auto reply = ok("frameCryptorFactoryCreateFrameCryptor", std::move(arguments));
    return *reply.find("frameCryptorId")->asString();
  }
  // Dereferences the registry entry with no check, so this is used only with ids the test has just
  // created.
  RTCFrameCryptor& cryptor(const std::string& id) {
    return *plugin->frameCryptors().find(id)->cryptor();
  }
  // The event channel name is the prefix plus the cryptor id, with no separator.
  static std::string cryptorEvents(const std::string& id) {
    return "WebRTCHost/frameCryptorEvent" + id;
  }
  // Collects the "state" of every event on the cryptor's channel in arrival order. Every event
  // there is taken to be a value carrying a state.
  std::vector<std::string> states(const std::string& id) {
    std::vector<std::string> names;
    for (const auto& event : dart.events(cryptorEvents(id))) {
      names.push_back(*event.value().find("state")->asString());
    }
    return names;
  }

  std::string peer;
  std::string sender_id;
  std::string receiver_id;
};

TEST_F(FrameCryptorTest, KeyProviderOptionsAreCheckedInOrderAndDefaulted) {
  const std::string code = "frameCryptorFactoryCreateKeyProviderFailed";
  // With no options map at all, the host fails before looking at any single option.
  EXPECT_EQ(call("frameCryptorFactoryCreateKeyProvider").error,
            failed(code, "Invalid keyProviderOptions"));
  const std::pair<const char*, const char*> required[] = {
      {"sharedKey", "Invalid sharedKey"},
      {"ratchetSalt", "Invalid ratchetSalt"},
      {"ratchetWindowSize", "Invalid ratchetWindowSize"}};
  // For each required key, the options map keeps every other key. That way the message names
  // exactly the missing one, whatever order the checks run in.
  for (const auto& [missing, message] : required) {
    ValueMap options;
    for (const auto& [key, value] : providerOptions()) {
      if (key != Value(missing)) options.set(key, value);
    }
    EXPECT_EQ(call("frameCryptorFactoryCreateKeyProvider", {{"keyProviderOptions", options}}).error,
              failed(code, message));
  }
  // A salt that is not bytes counts as missing.
  EXPECT_EQ(call("frameCryptorFactoryCreateKeyProvider",
                 {{"keyProviderOptions", providerOptions({{"ratchetSalt", "salt"}})}})
                .error,
            failed(code, "Invalid ratchetSalt"));

  // keyProviderSetup reads back the configuration the host gave the framework provider, so the
  // defaults filled in for the optional keys can be checked.
  auto defaults =
      webrtc::testing::keyProviderSetup(*plugin->keyProviders().find(createKeyProvider()));
  EXPECT_EQ(defaults.failureTolerance, -1);
  EXPECT_EQ(defaults.keyRingSize, RTCFrameCryptorKeyProvider::kDefaultKeyRingSize);
  EXPECT_FALSE(defaults.uncryptedMagicBytes.has_value());
  EXPECT_FALSE(defaults.discardFrameWhenCryptorNotReady);
  EXPECT_EQ(defaults.keyDerivationAlgorithm, 0);
  EXPECT_EQ(defaults.ratchetSalt, (Bytes{'s', 'a', 'l', 't'}));

  auto given = webrtc::testing::keyProviderSetup(*plugin->keyProviders().find(
      createKeyProvider(providerOptions({{"failureTolerance", int32_t{3}},
                                         {"keyRingSize", int32_t{2}},
                                         {"uncryptedMagicBytes", Bytes{'L', 'K'}},
                                         {"discardFrameWhenCryptorNotReady", true},
                                         {"keyDerivationAlgorithm", int32_t{1}}}))));
  EXPECT_EQ(given.failureTolerance, 3);
  EXPECT_EQ(given.keyRingSize, 2);
  EXPECT_EQ(given.uncryptedMagicBytes, (Bytes{'L', 'K'}));
  EXPECT_TRUE(given.discardFrameWhenCryptorNotReady);
  EXPECT_EQ(given.keyDerivationAlgorithm, 1);
  // An algorithm number of 7 comes out as 0, the same value used when the key is absent.
  auto other = webrtc::testing::keyProviderSetup(*plugin->keyProviders().find(
      createKeyProvider(providerOptions({{"keyDerivationAlgorithm", int32_t{7}}}))));
  EXPECT_EQ(other.keyDerivationAlgorithm, 0);
}

TEST_F(FrameCryptorTest, KeysAreSetRatchetedAndExported) {
  const std::string provider = createKeyProvider(providerOptions({{"keyRingSize", int32_t{4}}}));
  const Bytes key{1, 2, 3, 4, 5, 6, 7, 8};
  // The provider lookup comes first: a missing id and an unknown id give different messages, both
  // under getKeyProviderForIdFailed.
  EXPECT_EQ(call("keyProviderSetSharedKey", {{"keyIndex", int32_t{0}}}).error,
            failed("getKeyProviderForIdFailed", "Invalid keyProviderId"));
  EXPECT_EQ(call("keyProviderSetSharedKey", {{"keyProviderId", "missing"}}).error,
            failed("getKeyProviderForIdFailed", "Invalid keyProvider"));
  // The index is checked before the key, so a call lacking both reports keyIndex.
  EXPECT_EQ(call("keyProviderSetSharedKey", {{"keyProviderId", provider}, {"key", key}}).error,
            failed("keyProviderSetKeyFailed", "Invalid keyIndex"));
  EXPECT_EQ(call("keyProviderSetSharedKey", {{"keyProviderId", provider}, {"keyIndex", 1}}).error,
            failed("keyProviderSetKeyFailed", "Invalid key"));
  // With keyRingSize 4 the valid indices are 0 to 3, so index 4 is rejected even though a key is
  // supplied.
  EXPECT_EQ(
      call("keyProviderSetSharedKey", {{"keyProviderId", provider}, {"keyIndex", 4}, {"key", key}})
          .error,
      failed("keyProviderSetKeyFailed", "Invalid keyIndex"));

  EXPECT_EQ(ok("keyProviderSetSharedKey",
               {{"keyProviderId", provider}, {"keyIndex", int32_t{1}}, {"key", key}}),
            Value(ValueMap{{"result", true}}));
  EXPECT_EQ(ok("keyProviderExportSharedKey", {{"keyProviderId", provider}, {"keyIndex", 1}}),
            Value(ValueMap{{"result", key}}));
  // Ratcheting replaces the stored key: the 32-byte result differs from the original, and the next
  // export returns that result.
  auto ratcheted =
      ok("keyProviderRatchetSharedKey", {{"keyProviderId", provider}, {"keyIndex", 1}});
  const Value& material = *ratcheted.find("result");
  EXPECT_EQ(material.get<Bytes>().size(), 32u);
  EXPECT_NE(material, Value(key));
  EXPECT_EQ(ok("keyProviderExportSharedKey", {{"keyProviderId", provider}, {"keyIndex", 1}}),
            Value(ValueMap{{"result", material}}));
  // A ratchet or export that finds no key still gets an answer.
  EXPECT_EQ(call("keyProviderRatchetSharedKey", {{"keyProviderId", provider}, {"keyIndex", 2}})
                .error.code,
            "keyProviderRatchetSharedKeyFailed");
  EXPECT_EQ(call("keyProviderExportSharedKey", {{"keyProviderId", provider}}).error,
            failed("keyProviderExportSharedKeyFailed", "Invalid keyIndex"));

  // Per-participant arguments without a key, reused for set, export and ratchet.
  const ValueMap bob{
      {"keyProviderId", provider}, {"keyIndex", int32_t{0}}, {"participantId", "bob"}};
  EXPECT_EQ(
      call("keyProviderSetKey", {{"keyProviderId", provider}, {"keyIndex", 0}, {"key", key}}).error,
      failed("keyProviderSetKeyFailed", "Invalid participantId"));
  ValueMap with_key = bob;
  with_key.set("key", key);
  EXPECT_TRUE(call("keyProviderSetKey", with_key).isSuccess());
  EXPECT_EQ(ok("keyProviderExportKey", bob), Value(ValueMap{{"result", key}}));
  // The same key bytes ratchet to the same material here as they did when held as the shared key
  // at index 1.
  EXPECT_EQ(*ok("keyProviderRatchetKey", bob).find("result"), material);
  EXPECT_EQ(call("keyProviderRatchetKey", {{"keyProviderId", provider}, {"keyIndex", 0}}).error,
            failed("keyProviderRatchetKeyFailed", "Invalid participantId"));
  EXPECT_EQ(call("keyProviderExportKey",
                 {{"keyProviderId", provider}, {"keyIndex", 0}, {"participantId", "carol"}})
                .error.code,
            "keyProviderExportKeyFailed");

  // A missing sifTrailer fails under its own code. A successful call answers null, and the trailer
  // reaches the framework provider unchanged.
  EXPECT_EQ(call("keyProviderSetSifTrailer", {{"keyProviderId", provider}}).error,
            failed("keyProviderSetSifTrailerFailed", "Invalid key"));
  EXPECT_TRUE(ok("keyProviderSetSifTrailer",
                 {{"keyProviderId", provider}, {"sifTrailer", Bytes{0xde, 0xad}}})
                  .isNull());
  EXPECT_EQ(webrtc::testing::keyProviderSetup(*plugin->keyProviders().find(provider)).sifTrailer,
            (Bytes{0xde, 0xad}));

  EXPECT_EQ(call("keyProviderDispose").error,
            failed("getKeyProviderForIdFailed", "Invalid keyProviderId"));
  // Disposing needs an id but not a known provider: an id that was never issued still answers
  // success.
  EXPECT_EQ(ok("keyProviderDispose", {{"keyProviderId", "never made"}}),
            Value(ValueMap{{"result", "success"}}));
  EXPECT_EQ(ok("keyProviderDispose", {{"keyProviderId", provider}}),
            Value(ValueMap{{"result", "success"}}));
  // Once disposed, the provider is gone for every call, and the failure comes from the lookup,
  // before any argument check.
  EXPECT_EQ(call("keyProviderExportKey", bob).error,
            failed("getKeyProviderForIdFailed", "Invalid keyProvider"));
}

TEST_F(FrameCryptorTest, KeyDerivationsLeaveTheMainThreadFreeAndAnswerInCallOrder) {
  const std::string provider = createKeyProvider();
  const Bytes key{1, 2, 3, 4, 5, 6, 7, 8};
  const ValueMap at_zero{{"keyProviderId", provider}, {"keyIndex", int32_t{0}}};
  ValueMap with_key = at_zero;
  with_key.set("key", key);
  ValueMap participant_key = with_key;
  participant_key.set("participantId", "bob");
  ValueMap participant = at_zero;
  participant.set("participantId", "bob");

  // While the hold lives, this provider's key derivations cannot finish, so none of the six calls
  // below can be answered until release().
  webrtc::testing::KeyDerivationHold hold(*plugin->keyProviders().find(provider));
  const std::vector<std::pair<std::string, ValueMap>> calls{
      {"keyProviderSetSharedKey", with_key},  {"keyProviderRatchetSharedKey", at_zero},
      {"keyProviderExportSharedKey", at_zero}, {"keyProviderSetKey", participant_key},
      {"keyProviderRatchetKey", participant},  {"keyProviderExportKey", participant}};
  std::vector<flutter::testing::TestDartSide::PendingCall> pending;
  for (const auto& [method, arguments] : calls) {
    pending.push_back(dart.invokeMethodAsync(kMethodChannel, method, Value(arguments)));
  }
  bool main_queue_ran = false;
  // The block is queued on the main queue after the handlers of the six calls. Once it has run,
  // every handler has returned with no answer sent, which shows the derivations do not occupy the
  // main queue.
  dispatch_async(dispatch_get_main_queue(), [&] { main_queue_ran = true; });
  // Runs after every call's handler: the main queue moved on while all derivations wait.
  ASSERT_TRUE(dart.runUntil([&] { return main_queue_ran; }));
  for (const auto& call : pending) EXPECT_FALSE(call.ready());

  hold.release();
  std::vector<size_t> answered;
  // Six key derivations in a row: generous on a loaded machine.
  ASSERT_TRUE(dart.runUntil(
      [&] {
        // Indices are recorded in the order they become ready. Two answers landing between polls
        // are recorded lowest index first, so the order check below holds at polling granularity.
        for (size_t i = 0; i < pending.size(); ++i) {
          if (pending[i].ready() &&
              std::find(answered.begin(), answered.end(), i) == answered.end()) {
            answered.push_back(i);
          }
        }
        return answered.size() == pending.size();
      },
      std::chrono::seconds(60)));
  EXPECT_EQ(answered, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
  // Calls 0 and 3 set keys and answer true.
  for (size_t i : {size_t{0}, size_t{3}}) {
    EXPECT_EQ(pending[i].wait().value, Value(ValueMap{{"result", true}})) << calls[i].first;
  }
  // Calls 1 and 4 ratchet, and each is followed by an export (2 and 5) that must return the
  // ratcheted key. That holds only if each call sees the effects of the ones issued before it.
  for (size_t ratchet : {size_t{1}, size_t{4}}) {
    const Value ratcheted = pending[ratchet].wait().value;
    EXPECT_NE(ratcheted, Value(ValueMap{{"result", key}})) << calls[ratchet].first;
    EXPECT_EQ(pending[ratchet + 1].wait().value, ratcheted) << calls[ratchet + 1].first;
  }
}

TEST_F(FrameCryptorTest, CreationChecksItsArgumentsInOrder) {
  const std::string provider = createKeyProvider();
  const std::string code = "frameCryptorFactoryCreateFrameCryptorFailed";
  // Builds the valid arguments minus one key, so each check below is reached with everything else
  // correct.
  auto without = [&](const char* key) {
    ValueMap arguments;
    for (const auto& [name, value] : cryptorArguments(provider)) {
      if (name != Value(key)) arguments.set(name, value);
    }
    return call("frameCryptorFactoryCreateFrameCryptor", arguments).error;
  };
  auto with = [&](const char* key, Value value) {
    ValueMap arguments = cryptorArguments(provider);
    arguments.set(key, std::move(value));
    return call("frameCryptorFactoryCreateFrameCryptor", arguments).error;
  };
  // The expected messages follow the order of the host's checks: connection, algorithm,
  // participant, provider id, then provider, sender, receiver and type.
  EXPECT_EQ(without("peerConnectionId"), failed(code, "Error: peerConnection not found!"));
  EXPECT_EQ(without("algorithm"), failed(code, "Invalid algorithm"));
  EXPECT_EQ(without("participantId"), failed(code, "Invalid participantId"));
  EXPECT_EQ(without("keyProviderId"), failed(code, "Invalid keyProviderId"));
  EXPECT_EQ(with("keyProviderId", "missing"), failed(code, "Invalid keyProvider"));
  EXPECT_EQ(with("rtpSenderId", "missing"), failed(code, "Error: sender not found!"));
  // A receiver cryptor without rtpReceiverId fails at the receiver lookup.
  EXPECT_EQ(with("type", "receiver"), failed(code, "Error: receiver not found!"));
  // An unknown type fails under a separate code, InvalidArgument, not the creation code.
  EXPECT_EQ(with("type", "both"), failed("InvalidArgument", "Invalid type"));
  // None of the failed creations left a cryptor registered.
  EXPECT_TRUE(plugin->frameCryptors().empty());

  ValueMap for_receiver = cryptorArguments(provider);
  for_receiver.set("type", "receiver");
  for_receiver.set("rtpReceiverId", receiver_id);
  for_receiver.set("algorithm", int32_t{1});
  // This time the arguments are complete for a receiver, so creation succeeds and attaches to the
  // transceiver's receiver with the given provider and a delegate set.
  const std::string id = createCryptor(for_receiver);
  auto setup = webrtc::testing::frameCryptorSetup(cryptor(id));
  EXPECT_EQ(setup.algorithm, 0);
  EXPECT_EQ(setup.receiver, framework(peer)->transceivers()[0]->receiver());
  EXPECT_EQ(setup.keyProvider, plugin->keyProviders().find(provider));
  EXPECT_TRUE(setup.hasDelegate);
}

TEST_F(FrameCryptorTest, SettingsAnswerAndDisposeLetsGo) {
  const std::string id = createCryptor(cryptorArguments(createKeyProvider()));
  const ValueMap ids{{"frameCryptorId", id}};
  // Each method first checks that an id is present and then that it is known, failing under the
  // method name plus "Failed".
  for (const char* method :
       {"frameCryptorSetKeyIndex", "frameCryptorGetKeyIndex", "frameCryptorSetEnabled",
        "frameCryptorGetEnabled", "frameCryptorDispose"}) {
    const std::string code = std::string(method) + "Failed";
    EXPECT_EQ(call(method).error, failed(code, "Invalid frameCryptorId"));
    EXPECT_EQ(call(method, {{"frameCryptorId", "missing"}}).error,
              failed(code, "Invalid frameCryptor"));
  }
  EXPECT_EQ(call("frameCryptorSetKeyIndex", ids).error,
            failed("frameCryptorSetKeyIndexFailed", "Invalid keyIndex"));
  // An index that is given but out of range reports the same message as a missing one.
  EXPECT_EQ(call("frameCryptorSetKeyIndex", {{"frameCryptorId", id}, {"keyIndex", 99}}).error,
            failed("frameCryptorSetKeyIndexFailed", "Invalid keyIndex"));
  EXPECT_EQ(call("frameCryptorSetEnabled", ids).error,
            failed("frameCryptorSetEnabledFailed", "Invalid enabled"));

  // A new cryptor starts disabled until frameCryptorSetEnabled turns it on.
  EXPECT_EQ(ok("frameCryptorGetEnabled", ids), Value(ValueMap{{"enabled", false}}));
  EXPECT_EQ(ok("frameCryptorSetEnabled", {{"frameCryptorId", id}, {"enabled", true}}),
            Value(ValueMap{{"result", true}}));
  EXPECT_EQ(ok("frameCryptorGetEnabled", ids), Value(ValueMap{{"enabled", true}}));
  EXPECT_EQ(ok("frameCryptorSetKeyIndex", {{"frameCryptorId", id}, {"keyIndex", 3}}),
            Value(ValueMap{{"result", true}}));
  EXPECT_EQ(ok("frameCryptorGetKeyIndex", ids), Value(ValueMap{{"keyIndex", int32_t{3}}}));

  // The weak pointer expires only when no shared reference to the framework cryptor remains
  // anywhere, so the check after dispose shows the host let go of it.
  std::weak_ptr<RTCFrameCryptor> weak = plugin->frameCryptors().find(id)->cryptor();
  ASSERT_TRUE(dart.listen(cryptorEvents(id)).isSuccess());
  EXPECT_EQ(ok("frameCryptorDispose", ids), Value(ValueMap{{"result", "success"}}));
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(call("frameCryptorGetEnabled", ids).error,
            failed("frameCryptorGetEnabledFailed", "Invalid frameCryptor"));

  // Detached from the engine, the plug-in disposes of the cryptors left.
  const std::string left = createCryptor(cryptorArguments(createKeyProvider()));
  // Detaching removes the event channel handler of a cryptor that was never disposed explicitly.
  plugin->detachFromEngineForRegistrar(dart.registrar("WebRTCHostPlugin"));
  EXPECT_FALSE(engine->messenger().hasHandler(cryptorEvents(left)));
}

TEST_F(FrameCryptorTest, FramesAreEncryptedWithTheProvidersKeysAndReportTheirStates) {
  const std::string provider = createKeyProvider();
  const std::string sender = createCryptor(cryptorArguments(provider));
  ValueMap for_receiver = cryptorArguments(provider);
  for_receiver.set("type", "receiver");
  for_receiver.set("rtpReceiverId", receiver_id);
  const std::string receiver = createCryptor(for_receiver);
  for (const auto& id : {sender, receiver}) {
    ok("frameCryptorSetEnabled", {{"frameCryptorId", id}, {"enabled", true}});
  }
  const Bytes frame{'f', 'r', 'a', 'm', 'e'};
  // Without a key, encryption yields nothing, and the sender reports missingKey.
  EXPECT_EQ(webrtc::testing::encryptFrame(cryptor(sender), frame), std::nullopt);

  ok("keyProviderSetSharedKey", {{"keyProviderId", provider},
                                 {"keyIndex", int32_t{0}},
                                 {"key", Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1}}});
  auto sealed = webrtc::testing::encryptFrame(cryptor(sender), frame);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_NE(*sealed, frame);
  EXPECT_EQ(webrtc::testing::decryptFrame(cryptor(receiver), *sealed), frame);
  // The sender ratchets; the receiver catches up within its window.
  ok("keyProviderRatchetSharedKey", {{"keyProviderId", provider}, {"keyIndex", int32_t{0}}});
  auto ratcheted = webrtc::testing::encryptFrame(cryptor(sender), frame);
  ok("keyProviderSetSharedKey", {{"keyProviderId", provider},
                                 {"keyIndex", int32_t{0}},
                                 {"key", Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1}}});
  EXPECT_EQ(webrtc::testing::decryptFrame(cryptor(receiver), *ratcheted), frame);
  Bytes tampered = *sealed;
  // Flipping one bit of the sealed frame makes decryption fail, which the receiver reports as
  // decryptionFailed.
  tampered[0] ^= 1;
  EXPECT_EQ(webrtc::testing::decryptFrame(cryptor(receiver), tampered), std::nullopt);

  for (const auto& id : {sender, receiver}) {
    // Listening starts only after the cryptor thread has finished reporting, so the events checked
    // below were raised before anyone listened and are still delivered.
    webrtc::testing::waitForFrameCryptorThread(cryptor(id));
    ASSERT_TRUE(dart.listen(cryptorEvents(id)).isSuccess());
  }
  ASSERT_TRUE(dart.waitForEvents(cryptorEvents(sender), 2));
  ASSERT_TRUE(dart.waitForEvents(cryptorEvents(receiver), 3));
  EXPECT_EQ(dart.events(cryptorEvents(sender))[0].value(),
            Value(ValueMap{{"event", "frameCryptionStateChanged"},
                           {"participantId", "alice"},
                           {"state", "missingKey"}}));
  EXPECT_EQ(states(sender), (std::vector<std::string>{"missingKey", "ok"}));
  EXPECT_EQ(states(receiver), (std::vector<std::string>{"ok", "keyRatcheted", "decryptionFailed"}));
}

TEST_F(FrameCryptorTest, StateChangesRacingTheListenerArriveOnceAndInOrder) {
  const std::string id = createCryptor(cryptorArguments(createKeyProvider()));
  RTCFrameCryptor& framework_cryptor = cryptor(id);
  constexpr int kEvents = 200;
  // A background thread reports 200 states while the main thread starts listening. Every event
  // must arrive exactly once, in report order, whichever side wins the race.
  std::thread framework_thread([&] {
    for (int i = 0; i < kEvents; ++i) {
      // The state code cycles through 0 to 7. The checks below show codes 5, 6 and 7 arriving as
      // keyRatcheted, internalError and unknown.
      webrtc::testing::reportFrameCryptorState(framework_cryptor, "p" + std::to_string(i), i % 8);
    }
  });
  ASSERT_TRUE(dart.listen(cryptorEvents(id)).isSuccess());
  framework_thread.join();
  ASSERT_TRUE(dart.waitForEvents(cryptorEvents(id), kEvents));
  const auto& received = dart.events(cryptorEvents(id));
  ASSERT_EQ(received.size(), static_cast<size_t>(kEvents));
  for (int i = 0; i < kEvents; ++i) {
    EXPECT_EQ(*received[i].value().find("participantId"), Value("p" + std::to_string(i)));
  }
  EXPECT_EQ(*received[7].value().find("state"), Value("unknown"));
  EXPECT_EQ(*received[6].value().find("state"), Value("internalError"));
  EXPECT_EQ(*received[5].value().find("state"), Value("keyRatcheted"));
}

}  // namespace
}  // namespace webrtc_host::testing
