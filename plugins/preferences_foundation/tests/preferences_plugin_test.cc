// The preferences plug-in driven through its two message-channel APIs.
#include "plugins/preferences_foundation/preferences_plugin.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/testing/foundation_controls.h"
#include "platform/system/unique_fd.h"
#include "plugins/preferences_foundation/tests/preferences_fixture.h"

namespace preferences_foundation::testing {
namespace {

// The fixture builds the main bundle with this identifier, domainFile builds every expected path
// from it, and the refused-suite test lists it as a suite name the plug-in must reject.
constexpr const char* kBundleId = "com.example.prefs";

// Builds a list of string Values. It serves both as an allow-list argument and as an expected
// getKeys reply. strings({}) is an empty list, which the plug-in treats differently from a null
// Value (compare 236 with 229).
Value strings(std::initializer_list<const char*> keys) {
  ValueList list;
  for (const char* key : keys) list.emplace_back(key);
  return Value(std::move(list));
}

class PreferencesPluginTest : public PreferencesFixture {
 protected:
  // Every test gets its own temporary root, with a name starting "prefs-test-", and a main bundle
  // identified by kBundleId.
  PreferencesPluginTest() : PreferencesFixture("prefs-test-", kBundleId) {}

  // The folder always comes from kBundleId and only the file name from `domain`. For example,
  // domainFile("group.shared") gives root +
  // "/.config/com.example.prefs/preferences/group.shared.plist".
  std::string domainFile(const std::string& domain = kBundleId) const {
    return root + "/.config/" + kBundleId + "/preferences/" + domain + ".plist";
  }
};

TEST_F(PreferencesPluginTest, ChannelNamesTakeASuffixAndHandlersCanBeRemoved) {
  auto messenger = engine->binaryMessenger();
  // With suffix "two" the same API answers at kApi + "getAll.two". A fresh plug-in with nothing
  // set answers getAll with a null allow-list with an empty map.
  UserDefaultsApiSetup::setUpUserDefaultsApi(messenger, std::make_shared<PreferencesPlugin>(), "two");
  EXPECT_EQ(ok(kApi + "getAll.two", {Value(), options()}), Value(ValueMap{}));
  // send returns nullopt when no handler answers. The name without a suffix has no trailing dot,
  // so nothing listens at "getAll.".
  EXPECT_FALSE(send(kApi + "getAll.", {Value(), options()}).has_value());

  // Even an empty argument list gets a reply (an argument error, as at 213). That shows the
  // fixture's handlers are registered on the plain names.
  for (auto api : {"set", "clear", "getAll", "getValue", "getKeys"}) {
    EXPECT_TRUE(send(kApi + api, {}).has_value()) << api;
  }
  // A null implementation unregisters the handlers for that suffix. Both APIs are cleared here, so
  // the loops that follow get no reply at all.
  UserDefaultsApiSetup::setUpUserDefaultsApi(messenger, nullptr, "");
  LegacyUserDefaultsApiSetup::setUpLegacyUserDefaultsApi(messenger, nullptr, "");
  for (auto api : {"set", "clear", "getAll", "getValue", "getKeys"}) {
    EXPECT_FALSE(send(kApi + api, {}).has_value()) << api;
  }
  for (auto api : {"remove", "setBool", "setDouble", "setValue", "getAll", "clear"}) {
    EXPECT_FALSE(send(kLegacy + api, {}).has_value()) << api;
  }
  // Removing the plain-name handlers leaves the handlers registered with suffix "two" in place.
  EXPECT_TRUE(send(kApi + "getAll.two", {Value(), options()}).has_value());
}

TEST_F(PreferencesPluginTest, CodecCarriesOptionsAsType129AndRejectsBadRecords) {
  auto codec = GetMessagesCodec();
  // Options without a suite encode to four bytes whose first, 129, is the custom type tag named in
  // the test.
  EXPECT_EQ(codec->encode(options()), (FlutterBytes{129, 12, 1, 0}));
  // A round trip through the codec keeps the suite name.
  auto decoded = codec->decode(codec->encode(options("suite")));
  ASSERT_NE(decoded.asCustom<PreferencesPigeonOptions>(), nullptr);
  EXPECT_EQ(*decoded.asCustom<PreferencesPigeonOptions>(), PreferencesPigeonOptions("suite"));
  EXPECT_NE(PreferencesPigeonOptions("a").hash(), PreferencesPigeonOptions().hash());
  // A missing suite prints as nil.
  EXPECT_EQ(PreferencesPigeonOptions().description(), "PreferencesPigeonOptions(suiteName: nil)");

  // Each of these byte strings starts with tag 129 but is not a complete, well-formed record, so
  // decode must throw rather than give back a partial options value.
  for (const FlutterBytes& bad : {FlutterBytes{129}, FlutterBytes{129, 12, 1},
                                  FlutterBytes{129, 7, 1, 'a'}, FlutterBytes{129, 12, 0},
                                  FlutterBytes{129, 12, 1, 3, 1, 0, 0, 0}}) {
    EXPECT_THROW(codec->decode(bad), FlutterCodecError);
  }
  // Through the channel an undecodable message is answered, never handed to the plug-in.
  auto reply = dart.sendBinary(kApi + "getAll", FlutterBytes{12, 2, 0, 129, 12, 0}).wait();
  // The reply is an error envelope whose first element is the code "malformed_message".
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ((*codec->decode(*reply).asList())[0], Value("malformed_message"));
  // Wrong shapes of well-formed messages get an error reply too.
  auto wrong = send(kApi + "getValue", {Value(int32_t{3}), options()});
  // An error reply is a three-element list (code, message, details). A success reply has one
  // element, which is what ok() checks for.
  ASSERT_TRUE(wrong && wrong->asList()->size() == 3);
  EXPECT_EQ((*wrong->asList())[0], Value("invalid-argument"));
  // A null value for set is refused with the same code as a wrongly typed key.
  auto absent_value = send(kApi + "set", {Value("k"), Value(), options()});
  EXPECT_EQ((*absent_value->asList())[0], Value("invalid-argument"));
}

TEST_F(PreferencesPluginTest, WrongArgumentsAreAnsweredByTheirPositionAndWhatTheyMustBe) {
  // Returns "no error" when the reply is not a three-element list, so a success shows up as a
  // mismatched message rather than a crash. It also checks the code and that the details are null.
  auto message = [&](const std::string& channel, ValueList arguments) {
    auto reply = send(channel, std::move(arguments));
    if (!reply || !reply->asList() || reply->asList()->size() != 3) return std::string("no error");
    const ValueList& error = *reply->asList();
    EXPECT_EQ(error[0], Value("invalid-argument")) << channel;
    EXPECT_TRUE(error[2].isNull()) << channel;
    return error[1].asString() ? *error[1].asString() : std::string("not a string");
  };
  // set takes three arguments (key, value, options), so two give the count message, not a
  // per-argument one.
  EXPECT_EQ(message(kApi + "set", {Value("k"), Value(true)}),
            "Invalid arguments to set: expected a list of 3 arguments");
  EXPECT_EQ(message(kApi + "getValue", {Value(int32_t{3}), options()}),
            "Invalid arguments to getValue: argument 0 must be a string");
  // The first wrong argument is the one answered.
  EXPECT_EQ(message(kApi + "set", {Value("k"), Value(), Value(true)}),
            "Invalid arguments to set: argument 1 must be a value");
  // A null in the options position is reported by its position, index 1.
  EXPECT_EQ(message(kApi + "getKeys", {Value(), Value()}),
            "Invalid arguments to getKeys: argument 1 must be PreferencesPigeonOptions");
  // One non-string element makes the whole list argument wrong.
  EXPECT_EQ(message(kApi + "clear", {Value(ValueList{Value("a"), Value(int32_t{1})}), options()}),
            "Invalid arguments to clear: argument 0 must be a list of strings or null");
  // No numeric coercion: the int 1 is neither a boolean for setBool nor a double for setDouble.
  EXPECT_EQ(message(kLegacy + "setBool", {Value("k"), Value(int32_t{1})}),
            "Invalid arguments to setBool: argument 1 must be a boolean");
  EXPECT_EQ(message(kLegacy + "setDouble", {Value("k"), Value(int32_t{1})}),
            "Invalid arguments to setDouble: argument 1 must be a floating-point number");
  // The legacy getAll's prefix in position 0 may not be null.
  EXPECT_EQ(message(kLegacy + "getAll", {Value(), Value()}),
            "Invalid arguments to getAll: argument 0 must be a string");
  // remove takes one argument. The message keeps the literal "1 arguments".
  EXPECT_EQ(message(kLegacy + "remove", {}),
            "Invalid arguments to remove: expected a list of 1 arguments");
}

TEST_F(PreferencesPluginTest, ListingsKeepOnlySupportedValuesAndHonourAllowLists) {
  // Nine keys are set, and every set succeeds, including the map, the list holding a map and the
  // byte array.
  ok(kApi + "set", {Value("flag"), Value(true), options()});
  ok(kApi + "set", {Value("count"), Value(int32_t{3}), options()});
  ok(kApi + "set", {Value("ratio"), Value(0.5), options()});
  ok(kApi + "set", {Value("name"), Value("n"), options()});
  ok(kApi + "set", {Value("empty"), Value(ValueList{}), options()});
  ok(kApi + "set", {Value("nested"), Value(ValueList{Value(ValueList{Value("x")})}), options()});
  ValueMap inner{{Value("a"), Value(int32_t{1})}};
  ok(kApi + "set", {Value("map"), Value(inner), options()});
  ok(kApi + "set", {Value("mapInList"), Value(ValueList{Value(inner)}), options()});
  ok(kApi + "set", {Value("bytes"), Value(std::vector<uint8_t>{1}), options()});

  auto all = ok(kApi + "getAll", {Value(), options()});
  // Of the nine stored keys, three (map, mapInList, bytes) are hidden from the listing: 9 − 3 = 6.
  // An empty list and a list of lists of strings are kept.
  EXPECT_EQ(all.asMap()->size(), 6u);
  for (const char* hidden : {"map", "mapInList", "bytes"}) EXPECT_FALSE(all.asMap()->contains(hidden));
  EXPECT_EQ(*all.find("empty"), Value(ValueList{}));
  // A stored but unsupported value reads as null, just like an absent key.
  EXPECT_EQ(ok(kApi + "getValue", {Value("map"), options()}), Value());
  EXPECT_EQ(ok(kApi + "getValue", {Value("count"), options()}), Value(int32_t{3}));

  // An empty allow-list matches nothing, whereas the null allow-list at 229 means no filter.
  EXPECT_EQ(ok(kApi + "getAll", {strings({}), options()}), Value(ValueMap{}));
  // The reply is the intersection: "absent" is not stored and "map" is unsupported, so only "flag"
  // is left.
  EXPECT_EQ(ok(kApi + "getKeys", {strings({"flag", "absent", "map"}), options()}), strings({"flag"}));

  // Clearing a listed key that does not exist is not an error. Only the listed keys go.
  ok(kApi + "clear", {strings({"flag", "absent"}), options()});
  EXPECT_EQ(ok(kApi + "getValue", {Value("flag"), options()}), Value());
  // A null allow-list clears every listed key.
  ok(kApi + "clear", {Value(), options()});
  EXPECT_EQ(ok(kApi + "getKeys", {Value(), options()}), Value(ValueList{}));
  // The map reads as null whether or not the clear removed it, since getValue hides unsupported
  // values (see 233).
  EXPECT_EQ(ok(kApi + "getValue", {Value("map"), options()}), Value());
}

TEST_F(PreferencesPluginTest, LegacyApiUsesPrefixesOnTheStandardDefaults) {
  // Legacy setters reply to success with a null value.
  EXPECT_EQ(ok(kLegacy + "setBool", {Value("flutter.on"), Value(true)}), Value());
  EXPECT_EQ(ok(kLegacy + "setDouble", {Value("flutter.ratio"), Value(1.5)}), Value());
  EXPECT_EQ(ok(kLegacy + "setValue", {Value("flutter.list"), strings({"a"})}), Value());
  // "other" lacks the prefix, and "flutter.map" below is stored but unsupported, so neither counts
  // toward the 3 at 254.
  ok(kLegacy + "setValue", {Value("other"), Value("x")});
  ok(kLegacy + "setValue", {Value("flutter.map"), Value(ValueMap{{Value("k"), Value("v")}})});

  // The prefix "flutter." with no allow-list gives on, ratio and list.
  auto flutter_keys = ok(kLegacy + "getAll", {Value("flutter."), Value()});
  EXPECT_EQ(flutter_keys.asMap()->size(), 3u);
  EXPECT_EQ(*flutter_keys.find("flutter.ratio"), Value(1.5));
  // An empty prefix matches every key, so "other" joins the three: 4.
  EXPECT_EQ(ok(kLegacy + "getAll", {Value(""), Value()}).asMap()->size(), 4u);
  // A key must both carry the prefix and be in the allow-list. "other" is listed but lacks the
  // prefix, leaving only flutter.on.
  EXPECT_EQ(ok(kLegacy + "getAll", {Value("flutter."), strings({"flutter.on", "other"})}).asMap()->size(), 1u);
  // clear answers true even when no key has the prefix.
  EXPECT_EQ(ok(kLegacy + "clear", {Value("nothing."), Value()}), Value(true));

  EXPECT_EQ(ok(kLegacy + "clear", {Value("flutter."), Value()}), Value(true));
  // Only "other" survives clearing the "flutter." prefix.
  EXPECT_EQ(ok(kLegacy + "getAll", {Value(""), Value()}).asMap()->size(), 1u);
  // The unsupported value is not in the listing, so clearing leaves it.
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("flutter.map").has_value());
  // remove deletes by exact key, unsupported values included.
  ok(kLegacy + "remove", {Value("flutter.map")});
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey("flutter.map").has_value());
  // Legacy writes go to the same standard defaults that the new API reads when no suite is given.
  EXPECT_EQ(ok(kApi + "getValue", {Value("other"), options()}), Value("x"));
}

TEST_F(PreferencesPluginTest, RefusedSuitesAreArgumentErrorsOnEveryOperation) {
  // Refused names: empty, containing a slash, starting with a dot, "..", the application's own
  // identifier, the global domain, 256 bytes, and a name with an embedded NUL.
  const std::string refused[] = {"", "a/b", ".hidden", "..", kBundleId, "NSGlobalDomain",
                                 std::string(256, 's'), std::string("a\0b", 3)};
  for (const std::string& suite : refused) {
    // The details are an empty string, not null, unlike the invalid-argument replies checked at
    // 193.
    const ValueList expected{Value("Argument Error"),
                             Value("The provided Suite Name '" + suite + "' does not exist"),
                             Value("")};
    const std::pair<const char*, ValueList> calls[] = {
        {"set", {Value("k"), Value(true), options(suite)}},
        {"clear", {Value(), options(suite)}},
        {"getAll", {Value(), options(suite)}},
        {"getValue", {Value("k"), options(suite)}},
        {"getKeys", {Value(), options(suite)}},
    };
    for (const auto& [operation, arguments] : calls) {
      // The whole reply is compared. The size is printed instead of the name because the names
      // include a 256-byte one and one with a NUL.
      EXPECT_EQ(send(kApi + operation, arguments), Value(expected)) << operation << " " << suite.size();
    }
  }
  // No refused call creates the preferences folder, so the refusal comes before anything touches
  // the disk.
  EXPECT_FALSE(fs::exists(root + "/.config/" + kBundleId + "/preferences"));
}

TEST_F(PreferencesPluginTest, SuitesShareStateAndStayApart) {
  // A suite keeps its own keys: the standard domain does not see "k" (293).
  ok(kApi + "set", {Value("k"), Value("in suite"), options("group.shared")});
  EXPECT_EQ(ok(kApi + "getValue", {Value("k"), options("group.shared")}), Value("in suite"));
  EXPECT_EQ(ok(kApi + "getValue", {Value("k"), options()}), Value());
  EXPECT_EQ(ok(kApi + "getKeys", {Value(), options("group.shared")}), strings({"k"}));
  // An unknown but well-formed suite is accepted and simply lists nothing.
  EXPECT_EQ(ok(kApi + "getKeys", {Value(), options("group.unused")}), Value(ValueList{}));
}

TEST_F(PreferencesPluginTest, SearchListReadsGlobalAndRegisteredValuesWithoutListingThem) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  // This puts a value in the global domain and registers two defaults. One of them, "own", is then
  // overridden in the application's domain.
  defaults->setPersistentDomain({{"global", PropertyList("g")}}, NSGlobalDomain);
  defaults->registerDefaults({{"registered", PropertyList(int64_t{7})}, {"own", PropertyList("r")}});
  ok(kApi + "set", {Value("own"), Value("mine"), options()});

  EXPECT_EQ(ok(kApi + "getValue", {Value("global"), options()}), Value("g"));
  // The int64 7 that was registered comes back as an int32 Value.
  EXPECT_EQ(ok(kApi + "getValue", {Value("registered"), options()}), Value(int32_t{7}));
  EXPECT_EQ(ok(kApi + "getValue", {Value("own"), options()}), Value("mine"));
  // getKeys lists only the application's own domain, never global or registered values.
  EXPECT_EQ(ok(kApi + "getKeys", {Value(), options()}), strings({"own"}));
  // Clearing removes from the own domain only: the others still show through.
  ok(kApi + "clear", {Value(), options()});
  // Once the own value is cleared, the registered default "r" shows through again.
  EXPECT_EQ(ok(kApi + "getValue", {Value("own"), options()}), Value("r"));
  EXPECT_EQ(ok(kApi + "getValue", {Value("global"), options()}), Value("g"));
}

TEST_F(PreferencesPluginTest, WithoutABundleIdentifierListingsAreEmpty) {
  // This makes a second bundle whose Info.plist has no CFBundleIdentifier.
  useBundleIdentifier(std::nullopt);
  // The legacy write still succeeds.
  ok(kLegacy + "setValue", {Value("k"), Value("v")});
  // All three listings are empty, yet getValue at 320 finds the value, so the write did land in
  // the defaults.
  EXPECT_EQ(ok(kApi + "getAll", {Value(), options()}), Value(ValueMap{}));
  EXPECT_EQ(ok(kApi + "getKeys", {Value(), options()}), Value(ValueList{}));
  EXPECT_EQ(ok(kLegacy + "getAll", {Value(""), Value()}), Value(ValueMap{}));
  EXPECT_EQ(ok(kApi + "getValue", {Value("k"), options()}), Value("v"));
}

TEST_F(PreferencesPluginTest, ValuesSurviveARestartExactly) {
  // A three-byte string with a NUL in the middle, to check that nothing cuts strings at the NUL.
  const std::string with_zero("a\0b", 3);
  const std::pair<const char*, Value> values[] = {
      {"nan", Value(std::nan(""))},
      {"inf", Value(std::numeric_limits<double>::infinity())},
      {"-inf", Value(-std::numeric_limits<double>::infinity())},
      {"emoji", Value("😀 é")},
      {"zero", Value(with_zero)},
      {"big", Value(std::numeric_limits<int64_t>::max())},
      {"small", Value(std::numeric_limits<int64_t>::min())},
      {"one", Value(int32_t{1})},
      {"oneDouble", Value(1.0)},
      {"true", Value(true)},
      {"list", Value(ValueList{Value(int32_t{1}), Value(true), Value(1.0)})},
  };
  for (const auto& [key, value] : values) ok(kApi + "set", {Value(key), value, options()});
  // Stands for the restart named in the test, so the listing that follows has to come from what
  // was written.
  foundation::testing::resetUserDefaults();

  auto all = ok(kApi + "getAll", {Value(), options()});
  // All eleven values come back; none is dropped as unsupported.
  ASSERT_EQ(all.asMap()->size(), std::size(values));
  // NaN never equals itself, so it is checked on its own and the loop starts at index 1, past
  // values[0].
  EXPECT_TRUE(std::isnan(all.find("nan")->get<double>()));
  for (size_t i = 1; i < std::size(values); ++i) {
    // The int32 1 and the double 1.0 stay distinct, and the int64 extremes come back exactly.
    EXPECT_EQ(*all.find(values[i].first), values[i].second) << values[i].first;
  }
  std::ifstream file(domainFile(), std::ios::binary);
  std::string magic(8, '\0');
  file.read(magic.data(), 8);
  // The domain file is a binary property list, which starts with this eight-byte header.
  EXPECT_EQ(magic, "bplist00");
  // The file is 0600 and its folder is 0700 (353).
  EXPECT_EQ(fs::status(domainFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(fs::path(domainFile()).parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);
}

// The preferences folder and its parent are made private; a change takes access for others away
// but never gives any back that the user took (a folder narrowed to 0500 stays so).
TEST_F(PreferencesPluginTest, FolderModesAreMadePrivateButNeverLoosened) {
  // Masks st_mode to 07777, keeping the setuid, setgid and sticky bits along with the permissions.
  auto modeOf = [](const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
  };
  const std::string folder = fs::path(domainFile()).parent_path();
  const std::string parent = fs::path(folder).parent_path();
  // The first write creates both the folder and its parent as 0700.
  ok(kApi + "set", {Value("a"), Value(int32_t{1}), options()});
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(parent), 0700u);

  ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
  ASSERT_EQ(::chmod(parent.c_str(), 0500), 0);
  // send rather than ok, because this test checks only the modes, not whether the write succeeded.
  send(kApi + "set", {Value("b"), Value(int32_t{2}), options()});
  // A mode the user narrowed to 0500 is not widened back to 0700.
  EXPECT_EQ(modeOf(folder), 0500u);
  EXPECT_EQ(modeOf(parent), 0500u);

  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(parent.c_str(), 0511), 0);
  send(kApi + "set", {Value("c"), Value(int32_t{3}), options()});
  // Group and other bits are removed but owner bits are never added: 0755 becomes 0700, and 0511
  // becomes 0500, its missing owner write bit left missing. The chmods that follow let TearDown
  // remove the tree.
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(parent), 0500u);
  ::chmod(parent.c_str(), 0700);
  ::chmod(folder.c_str(), 0700);
}

TEST_F(PreferencesPluginTest, CorruptFileIsSetAsideAndNeverOverwritten) {
  ok(kApi + "set", {Value("k"), Value("v"), options()});
  // The content starts with the binary header but is not a valid property list.
  std::ofstream(domainFile(), std::ios::trunc) << "bplist00 but not really";
  foundation::testing::resetUserDefaults();

  // An unreadable file gives an empty listing, not an error, and is renamed with ".corrupt"
  // appended (392).
  EXPECT_EQ(ok(kApi + "getAll", {Value(), options()}), Value(ValueMap{}));
  ASSERT_TRUE(fs::exists(domainFile() + ".corrupt"));
  // The fresh file holds only the new key. "k" from the corrupt file is not recovered.
  ok(kApi + "set", {Value("fresh"), Value(int32_t{1}), options()});
  foundation::testing::resetUserDefaults();
  EXPECT_EQ(ok(kApi + "getKeys", {Value(), options()}), strings({"fresh"}));
  std::ifstream aside(domainFile() + ".corrupt");
  std::string contents((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
  // The set-aside file keeps its bytes unchanged, even after the later writes.
  EXPECT_EQ(contents, "bplist00 but not really");
}

TEST_F(PreferencesPluginTest, AWriteThatDoesNotReachTheDiskIsAnErrorAndChangesNothing) {
  ok(kApi + "set", {Value("k"), Value("old"), options()});
  ok(kApi + "set", {Value("gone"), Value(int32_t{1}), options()});
  using foundation::testing::FileSystemFault;
  // Arms one fault, either the given file-system fault or a failure of the next property-list
  // write, and expects the next call to reply with the code "Write Error".
  auto expect_write_error = [&](const std::string& channel, ValueList arguments,
                                std::optional<FileSystemFault> fault = std::nullopt) {
    if (fault) {
      foundation::testing::injectFileSystemFault(*fault);
    } else {
      foundation::testing::failNextPropertyListWrite();
    }
    auto reply = send(channel, std::move(arguments));
    ASSERT_TRUE(reply && reply->asList() && reply->asList()->size() == 3)
        << channel << ": " << (reply ? reply->debugString() : "no reply");
    EXPECT_EQ((*reply->asList())[0], Value("Write Error")) << channel;
  };
  // Every operation that writes is covered, on both APIs.
  expect_write_error(kApi + "set", {Value("k"), Value("new"), options()});
  expect_write_error(kApi + "clear", {strings({"k", "gone"}), options()});
  expect_write_error(kApi + "clear", {Value(), options()});
  expect_write_error(kLegacy + "remove", {Value("gone")});
  expect_write_error(kLegacy + "setBool", {Value("k"), Value(true)});
  expect_write_error(kLegacy + "setDouble", {Value("k"), Value(2.0)});
  expect_write_error(kLegacy + "setValue", {Value("k"), Value("v")});
  expect_write_error(kLegacy + "clear", {Value(""), Value()});
  // A file renamed into place whose directory cannot then be flushed is put back.
  for (auto fault : {FileSystemFault::kDirectoryOpen, FileSystemFault::kDirectorySync}) {
    expect_write_error(kApi + "set", {Value("k"), Value("new"), options()}, fault);
    expect_write_error(kApi + "clear", {Value(), options()}, fault);
  }

  // What this run reads is what a restart reads.
  auto expect_unchanged = [&] {
    // Both keys as written before the faults, so none of the failed calls changed anything.
    EXPECT_EQ(ok(kApi + "getValue", {Value("k"), options()}), Value("old"));
    EXPECT_EQ(ok(kApi + "getValue", {Value("gone"), options()}), Value(int32_t{1}));
  };
  expect_unchanged();
  // Checked again after a reset, so the file on disk matches what this run read.
  foundation::testing::resetUserDefaults();
  expect_unchanged();
  // No temporary is left: only the domain's file and its lock file.
  std::set<std::string> files;
  // Every entry in the preferences folder, including hidden ones.
  for (const auto& entry : fs::directory_iterator(fs::path(domainFile()).parent_path())) {
    files.insert(entry.path().filename());
  }
  // Besides the domain's file, only the hidden lock file ".<identifier>.plist.lock" may be there.
  EXPECT_EQ(files, (std::set<std::string>{std::string(kBundleId) + ".plist",
                                          "." + std::string(kBundleId) + ".plist.lock"}));
}

TEST_F(PreferencesPluginTest, SuiteNamesLeaveRoomForTheFileAndItsTemporary) {
  // 238 bytes, ".plist" and the temporary's "." and ".tmpXXXXXX" make the longest name allowed.
  const std::string longest(238, 's');
  // 238 + 6 + 1 + 10 = 255 bytes for the temporary's name. The value set under this name survives
  // a reset.
  ok(kApi + "set", {Value("k"), Value("v"), options(longest)});
  foundation::testing::resetUserDefaults();
  EXPECT_EQ(ok(kApi + "getValue", {Value("k"), options(longest)}), Value("v"));
  // At 239 the temporary's name would need 256 bytes, so from 239 on the name is refused with the
  // same reply as at 270.
  for (size_t length : {239, 250, 255}) {
    const std::string suite(length, 's');
    auto reply = send(kApi + "set", {Value("k"), Value("v"), options(suite)});
    EXPECT_EQ(reply,
              Value(ValueList{Value("Argument Error"),
                              Value("The provided Suite Name '" + suite + "' does not exist"),
                              Value("")}))
        << length;
  }
}

TEST_F(PreferencesPluginTest, TemporariesLeftByACrashAreRemovedWhenTheDomainOpens) {
  ok(kApi + "set", {Value("k"), Value("v"), options()});
  const std::string folder = fs::path(domainFile()).parent_path();
  // The hidden name, a dot before "<identifier>.plist", which temporaries of the current naming
  // start with.
  const std::string hidden = folder + "/." + kBundleId + ".plist";
  // Temporaries of this naming and of the earlier one ("<file>.tmp-XXXXXX").
  const std::string stale[] = {hidden + ".tmpa1B2c3", domainFile() + ".tmp-a1B2c3"};
  // The same two shapes as `stale`, but held locked below, so they must survive.
  const std::string busy[] = {hidden + ".tmpzzzzzz", domainFile() + ".tmp-zzzzzz"};
  // Each differs from both namings: another base name, a seven-character suffix, an empty suffix,
  // a five-character suffix, the hidden name with the old dash, and a dot inside the suffix.
  const std::vector<std::string> not_ours = {
      folder + "/unrelated.tmp-a1B2c3", domainFile() + ".tmp-a1B2c3d", domainFile() + ".tmp-",
      hidden + ".tmpa1B2c", hidden + ".tmp-a1B2c3", hidden + ".tmpa1.2c3"};
  for (const std::string& path : stale) std::ofstream(path) << "partial";
  for (const std::string& path : busy) std::ofstream(path) << "partial";
  for (const std::string& path : not_ours) std::ofstream(path) << "x";
  // Another host writing the same domain holds its temporary locked.
  std::vector<libsystem::UniqueFd> writers;
  for (const std::string& path : busy) {
    writers.emplace_back(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // The exclusive lock lasts as long as `writers` holds the descriptors, which is until the test
    // ends. flock needs no write access, so read-only opening is enough.
    ASSERT_EQ(::flock(writers.back().get(), LOCK_EX), 0);
  }

  // Makes the domain open again, which is when the cleanup runs.
  foundation::testing::resetUserDefaults();
  EXPECT_EQ(ok(kApi + "getValue", {Value("k"), options()}), Value("v"));
  for (const std::string& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
  for (const std::string& path : busy) EXPECT_TRUE(fs::exists(path)) << path;
  for (const std::string& path : not_ours) EXPECT_TRUE(fs::exists(path)) << path;
  // Opening the domain leaves its lock file in place.
  EXPECT_TRUE(fs::exists(hidden + ".lock"));
}

TEST_F(PreferencesPluginTest, NoSuiteIsTakenForATemporaryOfAnotherDomain) {
  // Stored as "<bundle identifier>.plist.tmp-.plist", which looks like what a writer of the
  // application's own domain once named its temporaries.
  const std::string suite = std::string(kBundleId) + ".plist.tmp-";
  ok(kApi + "set", {Value("k"), Value("v"), options(suite)});
  ok(kApi + "set", {Value("own"), Value("v"), options()});
  // Reopening the own domain runs the temporaries cleanup, which must not delete the suite's file
  // (read back at 501).
  foundation::testing::resetUserDefaults();
  EXPECT_EQ(ok(kApi + "getValue", {Value("own"), options()}), Value("v"));
  EXPECT_EQ(ok(kApi + "getValue", {Value("k"), options(suite)}), Value("v"));
}

TEST_F(PreferencesPluginTest, ADomainFileThatIsNotARegularFileNeverBlocks) {
  fs::create_directories(fs::path(domainFile()).parent_path());
  // Puts a FIFO where the domain file belongs. Opening it to read would wait for a writer.
  ASSERT_EQ(::mkfifo(domainFile().c_str(), 0600), 0);
  foundation::testing::resetUserDefaults();
  // Should the read block, the watchdog gives it an end of file, and the test fails.
  std::mutex mutex;
  std::condition_variable answered_cv;
  bool answered = false;
  bool had_to_unblock = false;
  // Waits up to five seconds. If the answer comes in time it returns without touching the FIFO.
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (answered_cv.wait_for(lock, std::chrono::seconds(5), [&] { return answered; })) return;
    had_to_unblock = true;
    // Opened and closed at once: the blocked reader goes on and reads the end of the file.
    const libsystem::UniqueFd writer(::open(domainFile().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  });
  auto all = ok(kApi + "getAll", {Value(), options()});
  {
    // Setting the flag under the mutex ensures the watchdog's wait_for predicate sees it.
    std::lock_guard lock(mutex);
    answered = true;
  }
  answered_cv.notify_one();
  watchdog.join();
  // The read must have finished by itself, not through the watchdog.
  EXPECT_FALSE(had_to_unblock);
  EXPECT_EQ(all, Value(ValueMap{}));
  // The FIFO is set aside like any unreadable file; the domain works from then on.
  ok(kApi + "set", {Value("k"), Value("v"), options()});
  // The write leaves a regular file in the FIFO's place.
  EXPECT_TRUE(fs::is_regular_file(domainFile()));
}

namespace {

// A type of its own, so the reply can show that the bare class name is reported.
struct QuotaExceeded : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Fails every call with an exception of its own, as a faulty implementation might.
class ThrowingApi : public UserDefaultsApi {
 public:
  // Throws a standard library exception, whose reported name must lose its namespace
  // ("out_of_range").
  ErrorOr<Void> set(const std::string&, const Value&, const PreferencesPigeonOptions&) override {
    throw std::out_of_range("index 4");
  }
  ErrorOr<Void> clear(const std::optional<ValueList>&, const PreferencesPigeonOptions&) override {
    throw QuotaExceeded("too many");
  }
  // The calls below return empty successes and are not used by the test.
  ErrorOr<ValueMap> getAll(const std::optional<ValueList>&,
                           const PreferencesPigeonOptions&) override {
    return ValueMap{};
  }
  ErrorOr<Value> getValue(const std::string&, const PreferencesPigeonOptions&) override {
    return Value();
  }
  ErrorOr<ValueList> getKeys(const std::optional<ValueList>&,
                             const PreferencesPigeonOptions&) override {
    return ValueList{};
  }
};

}  // namespace

TEST_F(PreferencesPluginTest, AnyOtherErrorNamesItsPlainTypeAndListsTheStack) {
  // Registered under the suffix "throws", so the fixture's own plug-in keeps the plain names.
  UserDefaultsApiSetup::setUpUserDefaultsApi(engine->binaryMessenger(),
                                             std::make_shared<ThrowingApi>(), "throws");
  const std::pair<std::string, ValueList> calls[] = {
      {"set", {Value("k"), Value(true), options()}},
      {"clear", {Value(), options()}},
  };
  // Here the first element is the exception's message and the second its type name, unlike
  // argument errors, where the first element is the code.
  const std::pair<const char*, const char*> expected[] = {{"index 4", "out_of_range"},
                                                          {"too many", "QuotaExceeded"}};
  for (size_t i = 0; i < std::size(calls); ++i) {
    auto reply = send(kApi + calls[i].first + ".throws", calls[i].second);
    ASSERT_TRUE(reply && reply->asList() && reply->asList()->size() == 3);
    const ValueList& error = *reply->asList();
    EXPECT_EQ(error[0], Value(expected[i].first));
    EXPECT_EQ(error[1], Value(expected[i].second));
    const std::string& stack = *error[2].asString();
    // The details form one line: a bracketed, quoted list with at least two frames separated by
    // `", "`.
    EXPECT_TRUE(stack.starts_with("Stacktrace: [\"")) << stack;
    EXPECT_TRUE(stack.ends_with("\"]")) << stack;
    EXPECT_NE(stack.find("\", \""), std::string::npos) << stack;
    EXPECT_EQ(stack.find('\n'), std::string::npos) << stack;
  }
}

TEST_F(PreferencesPluginTest, ValuesAPropertyListCannotHoldAreRefused) {
  // Refused: a list of int32, a map with a non-string key, and a list holding null.
  const Value refused[] = {Value(std::vector<int32_t>{1}),
                           Value(ValueMap{{Value(int32_t{1}), Value("x")}}),
                           Value(ValueList{Value()})};
  for (const Value& value : refused) {
    auto reply = send(kApi + "set", {Value("k"), value, options()});
    ASSERT_TRUE(reply && reply->asList()->size() == 3);
    // The new API answers "Argument Error". The legacy setValue only has to give some
    // three-element error (596).
    EXPECT_EQ((*reply->asList())[0], Value("Argument Error"));
    auto legacy = send(kLegacy + "setValue", {Value("k"), value});
    EXPECT_EQ(legacy->asList()->size(), 3u);
  }
  // Nothing was stored, and no domain file was created.
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey("k").has_value());
  EXPECT_FALSE(fs::exists(domainFile()));
}

}  // namespace
}  // namespace preferences_foundation::testing
