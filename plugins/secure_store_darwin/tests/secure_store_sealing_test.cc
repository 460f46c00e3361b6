// Values sealed under a hardware-held key, through the channel.
#include <thread>
#include <vector>

#include "plugins/secure_store_darwin/secure_enclave_sealing.h"
#include "plugins/secure_store_darwin/tests/secure_store_fixture.h"

namespace {

using SealingTest = SecureStoreFixture;

// Lists every key-class item with its attributes, or an empty array when the lookup fails,
// including when no key exists.
CFArray enclaveKeys() {
  CFValue result;
  if (SecItemCopyMatching({{kSecClass, kSecClassKey},
                           {kSecMatchLimit, kSecMatchLimitAll},
                           {kSecReturnAttributes, true}},
                          &result) != errSecSuccess) {
    return {};
  }
  return *result.asArray();
}

// The wrapped key the item of `account` carries.
CFBytes wrappedKeyOf(const std::string& account) {
  // Looks up the value item on the data-protection keychain and takes the wrapped key from
  // kSecAttrGeneric. Answers empty bytes when there is no item or no such attribute.
  CFValue result;
  if (SecItemCopyMatching({{kSecClass, kSecClassGenericPassword},
                           {kSecAttrAccount, account},
                           {kSecUseDataProtectionKeychain, true},
                           {kSecReturnAttributes, true}},
                          &result) != errSecSuccess) {
    return {};
  }
  const CFValue* wrapped = result.asDictionary()->find(kSecAttrGeneric);
  return wrapped != nullptr ? *wrapped->asData() : CFBytes();
}

CFBytes tagOf(const CFValue& key) {
  // Assumes the key carries an application tag; a key without one would dereference null.
  return *key.asDictionary()->find(kSecAttrApplicationTag)->asData();
}

// A sealed value as hosts stored it before wrapped keys moved into their values' items: the
// wrapped key in an item of its own under "sst.wrapped." and the key, and without a service
// under the hardware-held key of "secure_store_service".
void storeEarlierSealed(const std::string& key, const std::string& value,
                        const std::optional<std::string>& service = std::nullopt) {
  // With no service, the key of "secure_store_service" seals the value, yielding a sealed value
  // and a wrapped key that are stored separately.
  auto hardware_key = secure_store_darwin::enclaveKey(service.value_or("secure_store_service"));
  ASSERT_TRUE(hardware_key.ok());
  auto secret = secure_store_darwin::sealSecret(value, SecKeyCopyPublicKey(hardware_key.value()));
  ASSERT_TRUE(secret.ok());
  // Two items: the sealed value under the key, and the wrapped key under "sst.wrapped." plus the
  // key.
  for (const auto& [account, data] : {std::pair{key, secret.value().sealedValue},
                                      std::pair{"sst.wrapped." + key, secret.value().wrappedKey}}) {
    CFDictionary item{{kSecClass, kSecClassGenericPassword},
                      {kSecAttrAccount, account},
                      {kSecValueData, data},
                      {kSecUseDataProtectionKeychain, true}};
    if (service) item.set(kSecAttrService, *service);
    // When the item already exists, its data is updated instead, so the helper can re-seal a key
    // an earlier write created.
    if (SecItemAdd(item, nullptr) == errSecDuplicateItem) {
      // Without the data, the same dictionary serves as the search query for the update.
      item.erase(kSecValueData);
      ASSERT_EQ(SecItemUpdate(item, {{kSecValueData, data}}), errSecSuccess);
    }
  }
}

TEST_F(SealingTest, SealedValuesRoundTripWithFreshBytesUnderOneKeyPerService) {
  // Two seals of the same value must differ. Their size is the 6 bytes of "secret" plus the 28
  // bytes an empty value seals to.
  ASSERT_TRUE(write("k", "secret", sealed()).isSuccess());
  CFBytes first = storedData("k");
  ASSERT_TRUE(write("k", "secret", sealed()).isSuccess());
  CFBytes second = storedData("k");
  EXPECT_NE(first, second);
  EXPECT_EQ(second.size(), 12u + 6u + 16u);
  EXPECT_EQ(read("k", sealed()).value, Value("secret"));
  // The value's item carries its wrapped key.
  EXPECT_FALSE(wrappedKeyOf("k").empty());
  // The wrapped key now lives in the value's own item, so no separate "sst.wrapped.k" item exists.
  EXPECT_TRUE(storedItems({{kSecAttrAccount, "sst.wrapped.k"}}).empty());

  // A second service gets its own hardware-held key: the default tag is "sst.enclave" and the
  // "svc" tag is "sst.enclave.svc", and it lives in the Secure Enclave token.
  ASSERT_TRUE(write("k", "other", sealed({{Value("accountName"), Value("svc")}})).isSuccess());
  auto keys = enclaveKeys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(tagOf(keys[0]), bytes("sst.enclave"));
  EXPECT_EQ(tagOf(keys[1]), bytes("sst.enclave.svc"));
  EXPECT_EQ(*keys[0].asDictionary()->find(kSecAttrTokenID), CFValue(kSecAttrTokenIDSecureEnclave));

  // An empty value seals to exactly a nonce and a tag, and opens to the empty string.
  ASSERT_TRUE(write("empty", "", sealed()).isSuccess());
  EXPECT_EQ(storedData("empty").size(), 28u);
  EXPECT_EQ(read("empty", sealed()).value, Value(""));
}

TEST_F(SealingTest, ShortTamperedOrUnwrappableDataGivesNoValue) {
  ASSERT_TRUE(write("k", "secret", sealed()).isSuccess());
  CFBytes good = storedData("k");

  // 27 bytes is below the 28-byte minimum, so the read fails with errSecDecode instead of
  // answering null.
  ASSERT_EQ(replaceStoredData("k", CFBytes(good.begin(), good.begin() + 27)), errSecSuccess);
  auto too_short = read("k", sealed());
  ASSERT_TRUE(too_short.isError());
  EXPECT_EQ(too_short.error.details, Value(int32_t{errSecDecode}));

  // A tampered box does not open; the bytes are then read as they are, and are no text.
  CFBytes tampered = good;
  // Changing bytes in the stored box makes it fail to open; the raw bytes are then read back as
  // they are, are not text, and the read answers null without an error.
  tampered[0] = 0xFF;
  tampered[14] ^= 0x01;
  ASSERT_EQ(replaceStoredData("k", tampered), errSecSuccess);
  auto unreadable = read("k", sealed());
  ASSERT_TRUE(unreadable.isSuccess());
  EXPECT_TRUE(unreadable.value.isNull());

  ASSERT_EQ(replaceStoredData("k", good), errSecSuccess);
  EXPECT_EQ(read("k", sealed()).value, Value("secret"));
  // Emptying the wrapped key leaves nothing to unwrap, and the read answers null rather than
  // failing.
  ASSERT_EQ(SecItemUpdate({{kSecClass, kSecClassGenericPassword},
                           {kSecAttrAccount, "k"},
                           {kSecUseDataProtectionKeychain, true}},
                          {{kSecAttrGeneric, CFBytes()}}),
            errSecSuccess);
  auto unwrapped = read("k", sealed());
  ASSERT_TRUE(unwrapped.isSuccess());
  EXPECT_TRUE(unwrapped.value.isNull());

  // Values stored before sealing was asked for still read.
  ASSERT_TRUE(write("plain", "text").isSuccess());
  ASSERT_TRUE(write("sst.wrapped.plain", "not a key").isSuccess());
  EXPECT_EQ(read("plain", sealed()).value, Value("text"));
}

TEST_F(SealingTest, WithoutTheHardwareTokenOrItsKeyNothingIsWritten) {
  // Without the hardware token the sealed write fails with errSecParam and leaves neither an item
  // nor a key behind.
  security::testing::setHardwareTokenAvailable(false);
  auto failed = write("k", "secret", sealed());
  ASSERT_TRUE(failed.isError());
  EXPECT_EQ(failed.error.details, Value(int32_t{errSecParam}));
  EXPECT_TRUE(storedItems().empty());
  security::testing::setHardwareTokenAvailable(true);

  ASSERT_TRUE(write("k", "secret", sealed()).isSuccess());
  // A lookup that fails for another reason than "not found" must not make a second key.
  security::testing::failNextCall(SecFunction::itemCopyMatching, errSecInteractionNotAllowed);
  EXPECT_TRUE(write("k", "new", sealed()).isError());
  EXPECT_EQ(enclaveKeys().size(), 1u);
  EXPECT_EQ(read("k", sealed()).value, Value("secret"));

  // A keychain that cannot be opened fails the key step first.
  security::testing::setKeychainDirectory(root_ + "/not-a-keychain");
  std::filesystem::create_directories(root_ + "/not-a-keychain/keychain.db");
  EXPECT_EQ(write("k", "new", sealed()).error.details, Value(int32_t{errSecParam}));
  EXPECT_EQ(write("k", "new").error.details, Value(int32_t{errSecNotAvailable}));
  security::testing::setKeychainDirectory(root_ + "/keychain");

  // Older systems have no hardware-held keys: values are stored as they are.
  foundation::testing::setEmulatedOperatingSystemVersion({10, 14, 0});
  ASSERT_TRUE(write("old", "plain", sealed()).isSuccess());
  EXPECT_EQ(storedData("old", false), bytes("plain"));
  EXPECT_EQ(read("old", sealed()).value, Value("plain"));
}

TEST_F(SealingTest, AFailedSealedWriteKeepsTheOldValueReadable) {
  ASSERT_TRUE(write("k", "old", sealed()).isSuccess());
  // The replacing update fails, so the old sealed value and its key stay together and still read.
  security::testing::failNextCall(SecFunction::itemUpdate, errSecNotAvailable);
  EXPECT_TRUE(write("k", "new", sealed()).isError());
  EXPECT_EQ(read("k", sealed()).value, Value("old"));

  // A first write whose value cannot be added leaves nothing behind.
  security::testing::failNextCall(SecFunction::itemAdd, errSecNotAvailable);
  EXPECT_TRUE(write("fresh", "value", sealed()).isError());
  EXPECT_TRUE(storedItems({{kSecAttrAccount, "sst.wrapped.fresh"}}).empty());
  EXPECT_TRUE(storedItems({{kSecAttrAccount, "fresh"}}).empty());
}

TEST_F(SealingTest, ASealedWriteIsWholeOrNotAtAll) {
  ASSERT_TRUE(write("k", "old", sealed()).isSuccess());
  // An earlier host's wrapped key moves into the value first; the value's update then fails.
  storeEarlierSealed("e", "before");
  security::testing::failNextCall(SecFunction::itemUpdate, errSecIO, 1);
  EXPECT_TRUE(write("e", "new", sealed()).isError());
  EXPECT_EQ(read("e", sealed()).value, Value("before"));
  // The first write of a service whose value cannot be added leaves no hardware-held key.
  security::testing::failNextCall(SecFunction::itemAdd, errSecIO);
  EXPECT_TRUE(write("k", "new", sealed({{Value("accountName"), Value("fresh")}})).isError());
  EXPECT_EQ(enclaveKeys().size(), 2u);
  EXPECT_EQ(read("k", sealed()).value, Value("old"));
}

TEST_F(SealingTest, RacingFirstWritesEndWithOneHardwareKeyPerService) {
  constexpr int kServices = 12;
  constexpr int kRacers = 4;
  // Four threads race to create the key of each of twelve services, and only one key per service
  // may result.
  for (int service = 0; service < kServices; ++service) {
    std::vector<std::thread> racers;
    for (int racer = 0; racer < kRacers; ++racer) {
      racers.emplace_back([service] {
        EXPECT_TRUE(secure_store_darwin::enclaveKey("svc" + std::to_string(service)).ok());
      });
    }
    for (auto& racer : racers) racer.join();
  }
  EXPECT_EQ(enclaveKeys().size(), static_cast<size_t>(kServices));
}

TEST_F(SealingTest, SealedWritesReplaceTheAttributesOfAnExistingKey) {
  // A sealed item keeps its accessibility inside its access control, so the replaced protection is
  // read from there rather than from kSecAttrAccessible.
  ASSERT_TRUE(write("k", "1", sealed({{Value("accessibility"), Value("unlocked")}})).isSuccess());
  auto replaced = write(
      "k", "2",
      sealed({{Value("accessibility"), Value("first_unlock")}, {Value("label"), Value("new")}}));
  ASSERT_TRUE(replaced.isSuccess()) << replaced.describe();
  auto items = storedItems({{kSecAttrAccount, "k"}});
  ASSERT_EQ(items.size(), 1u);
  const CFDictionary& item = *items[0].asDictionary();
  EXPECT_EQ(*item.find(kSecAttrLabel), CFValue("new"));
  EXPECT_EQ(item.find(kSecAttrAccessControl)->asAccessControl()->protection(),
            kSecAttrAccessibleAfterFirstUnlock);
  EXPECT_EQ(read("k", sealed({{Value("accessibility"), Value("first_unlock")}})).value, Value("2"));

  // A write without a service replaces the key's items of every service, each sealed so that the
  // key of its own service opens it.
  const ValueMap named{{Value("accountName"), Value("svc")}};
  // After these writes, the key has items in both the default service and "svc", and "p" has a
  // plain item in "svc".
  ASSERT_TRUE(write("k", "3", sealed(named)).isSuccess());
  ASSERT_TRUE(write("p", "plain", named).isSuccess());
  for (const char* key : {"k", "p"}) {
    // A write without a service replaces the items of every service, each sealed for its own
    // service's key, so reads from either scope give "4".
    ASSERT_TRUE(write(key, "4", sealed()).isSuccess());
    EXPECT_EQ(read(key, sealed()).value, Value("4")) << key;
    EXPECT_EQ(read(key, sealed(named)).value, Value("4")) << key;
  }
}

TEST_F(SealingTest, SealedDeletionsReachSynchronizedItemsToo) {
  ASSERT_TRUE(write("synced", "1", {{Value("synchronizable"), Value("true")}}).isSuccess());
  ASSERT_TRUE(write("local", "2", sealed()).isSuccess());
  // A sealed delete still removes a plain synchronized item. A sealed deleteAll removes every item
  // and the hardware-held key.
  ASSERT_TRUE(call("delete", arguments("synced", sealed())).isSuccess());
  EXPECT_TRUE(storedItems({{kSecAttrAccount, "synced"}}).empty());

  ASSERT_TRUE(write("synced", "1", {{Value("synchronizable"), Value("true")}}).isSuccess());
  ASSERT_TRUE(call("deleteAll", arguments(std::nullopt, sealed())).isSuccess());
  EXPECT_TRUE(storedItems().empty());
  EXPECT_TRUE(enclaveKeys().empty());
}

TEST_F(SealingTest, WithAnAccessibilitySealedValuesAskForTheUserOncePerCall) {
  auto options = sealed({{Value("accessibility"), Value("unlocked")}});
  // Writing never prompts; each sealed read with an accessibility prompts once, and a cancelled
  // prompt becomes errSecUserCanceled.
  ASSERT_TRUE(write("k", "secret", options).isSuccess());
  EXPECT_EQ(localauthentication::testing::promptCount(), 0);

  EXPECT_EQ(read("k", options).value, Value("secret"));
  EXPECT_EQ(localauthentication::testing::promptCount(), 1);
  localauthentication::testing::setAuthenticatorAnswer(
      localauthentication::testing::AuthenticatorAnswer::cancel);
  EXPECT_EQ(read("k", options).error.details, Value(int32_t{errSecUserCanceled}));
}

TEST_F(SealingTest, ListingsSkipWrappedKeysAndDeletionsTakeThemAlong) {
  ASSERT_TRUE(write("a", "1", sealed()).isSuccess());
  // "sst.wrapped" with no suffix is an ordinary key and is listed, while the value's wrapped key
  // is not.
  ASSERT_TRUE(write("sst.wrapped", "2").isSuccess());
  EXPECT_EQ(call("readAll", arguments(std::nullopt, sealed())).value,
            Value(ValueMap{{Value("a"), Value("1")}, {Value("sst.wrapped"), Value("2")}}));

  // Deleting a sealed value leaves no "sst.wrapped.a" item behind.
  ASSERT_TRUE(call("delete", arguments("a", sealed())).isSuccess());
  EXPECT_TRUE(storedItems({{kSecAttrAccount, "sst.wrapped.a"}}).empty());
}

TEST_F(SealingTest, DeleteAllRemovesTheKeyOnlyAfterTheItems) {
  ASSERT_TRUE(write("a", "1", sealed()).isSuccess());
  // Sealed items carry no synchronizable attribute: both passes address them, and both fail.
  security::testing::failNextCall(SecFunction::itemDelete, errSecNotAvailable);
  security::testing::failNextCall(SecFunction::itemDelete, errSecNotAvailable);
  EXPECT_TRUE(call("deleteAll", arguments(std::nullopt, sealed())).isError());
  EXPECT_EQ(enclaveKeys().size(), 1u);
  EXPECT_EQ(read("a", sealed()).value, Value("1"));

  // On an emulated 10.14 system deleteAll succeeds but leaves the hardware-held key alone; on 15.0
  // the key goes as well.
  foundation::testing::setEmulatedOperatingSystemVersion({10, 14, 0});
  EXPECT_TRUE(call("deleteAll", arguments(std::nullopt, sealed())).isSuccess());
  EXPECT_EQ(enclaveKeys().size(), 1u);

  foundation::testing::setEmulatedOperatingSystemVersion({15, 0, 0});
  EXPECT_TRUE(call("deleteAll", arguments(std::nullopt, sealed())).isSuccess());
  EXPECT_TRUE(enclaveKeys().empty());
  EXPECT_TRUE(storedItems().empty());
}

TEST_F(SealingTest, NoCallersKeyReachesTheItemsTheHostKeepsForItself) {
  // Runs once without a service and once with "svc".
  for (const ValueMap& scope : {ValueMap{}, ValueMap{{Value("accountName"), Value("svc")}}}) {
    ASSERT_TRUE(write("k", "secret", sealed(scope)).isSuccess());
    // A caller's "sst.wrapped.k" item, plain or sealed, can be written, read and deleted without
    // touching the sealed value of "k".
    for (const ValueMap& options : {scope, sealed(scope)}) {
      ASSERT_TRUE(write("sst.wrapped.k", "mine", options).isSuccess());
      EXPECT_EQ(read("k", sealed(scope)).value, Value("secret"));
      EXPECT_EQ(read("sst.wrapped.k", options).value, Value("mine"));
      ASSERT_TRUE(call("delete", arguments("sst.wrapped.k", options)).isSuccess());
      EXPECT_EQ(read("k", sealed(scope)).value, Value("secret"));
    }
    // Nor does the host's deletion of a sealed key reach a caller's key.
    ASSERT_TRUE(write("sst.wrapped.k", "mine", scope).isSuccess());
    // The listing shows the caller's "sst.wrapped.k" beside "k".
    EXPECT_EQ(
        call("readAll", arguments(std::nullopt, sealed(scope))).value,
        Value(ValueMap{{Value("k"), Value("secret")}, {Value("sst.wrapped.k"), Value("mine")}}));
    ASSERT_TRUE(call("delete", arguments("k", sealed(scope))).isSuccess());
    EXPECT_EQ(read("sst.wrapped.k", scope).value, Value("mine"));
    // Clears the scope so that the next round starts empty.
    ASSERT_TRUE(call("deleteAll", arguments(std::nullopt, scope)).isSuccess());
  }

  // Values sealed by earlier hosts keep reading, and are as safe from callers' keys.
  storeEarlierSealed("old", "before");
  storeEarlierSealed("kept", "value", "svc");
  // Writing or deleting a caller's "sst.wrapped." key leaves earlier hosts' wrapped-key items in
  // place, so their values still open.
  ASSERT_TRUE(write("sst.wrapped.old", "mine").isSuccess());
  ASSERT_TRUE(call("delete", arguments("sst.wrapped.kept", {{Value("accountName"), Value("svc")}}))
                  .isSuccess());
  EXPECT_EQ(read("old", sealed()).value, Value("before"));
  EXPECT_EQ(read("sst.wrapped.old").value, Value("mine"));
  EXPECT_EQ(read("kept", sealed({{Value("accountName"), Value("svc")}})).value, Value("value"));
  // An earlier host sharing the keychain may seal a value again its own way.
  ASSERT_TRUE(write("shared", "new", sealed()).isSuccess());
  // When an earlier host re-seals the value with its own separate wrapped-key item, the read
  // answers that newer value.
  storeEarlierSealed("shared", "rewritten");
  EXPECT_EQ(read("shared", sealed()).value, Value("rewritten"));
}

TEST_F(SealingTest, ClearingOneSetOfItemsLeavesTheKeyOthersAreSealedUnder) {
  const ValueMap named{{Value("accountName"), Value("secure_store_service")}};
  ValueMap other_keychain{{Value("accountName"), Value("svc")},
                          {Value("usesDataProtectionKeychain"), Value("false")}};
  ASSERT_TRUE(write("a", "1", sealed()).isSuccess());
  ASSERT_TRUE(write("b", "2", sealed(named)).isSuccess());
  ASSERT_TRUE(write("c", "3", sealed(other_keychain)).isSuccess());
  storeEarlierSealed("old", "before");
  // Clearing "secure_store_service" and the data-protection "svc" removes "b" only. "a", the
  // earlier-sealed "old", and "c" on the other keychain remain readable.
  ASSERT_TRUE(call("deleteAll", arguments(std::nullopt, sealed(named))).isSuccess());
  ASSERT_TRUE(
      call("deleteAll", arguments(std::nullopt, sealed({{Value("accountName"), Value("svc")}})))
          .isSuccess());
  EXPECT_EQ(read("b", sealed(named)).value, Value());
  EXPECT_EQ(read("a", sealed()).value, Value("1"));
  EXPECT_EQ(read("old", sealed()).value, Value("before"));
  EXPECT_EQ(read("c", sealed(other_keychain)).value, Value("3"));

  // Once nothing is sealed under it, the key goes with the last items.
  ASSERT_TRUE(call("deleteAll", arguments(std::nullopt, sealed())).isSuccess());
  ASSERT_TRUE(call("deleteAll", arguments(std::nullopt, sealed(other_keychain))).isSuccess());
  EXPECT_TRUE(enclaveKeys().empty());
}

}  // namespace
