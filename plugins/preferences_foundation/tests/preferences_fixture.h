// What the preferences plug-in's tests share: the channel prefixes, the options record, and a
// fixture that points the user directories and the main bundle into a temporary folder of its
// own and registers the plug-in on a test Dart side.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/flutter/testing/test_dart_side.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/testing/foundation_controls.h"
#include "plugins/preferences_foundation/preferences_plugin.h"

namespace preferences_foundation::testing {

namespace fs = std::filesystem;
using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;

inline const std::string kApi = "dev.flutter.pigeon.preferences_foundation.UserDefaultsApi.";
inline const std::string kLegacy =
    "dev.flutter.pigeon.preferences_foundation.LegacyUserDefaultsApi.";

inline Value options(std::optional<std::string> suite = std::nullopt) {
  return Value(std::make_shared<PreferencesPigeonOptions>(std::move(suite)));
}

class PreferencesFixture : public ::testing::Test {
 protected:
  // The temporary folder's name starts with `folderPrefix`; the main bundle is identified by
  // `bundleIdentifier`.
  PreferencesFixture(std::string folderPrefix, std::string bundleIdentifier)
      : folder_prefix_(std::move(folderPrefix)), bundle_identifier_(std::move(bundleIdentifier)) {}

  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / (folder_prefix_ + "XXXXXX")).string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    foundation::testing::setUserDirectoriesRoot(root);
    foundation::testing::resetUserDefaults();
    useBundleIdentifier(bundle_identifier_);
    PreferencesPlugin::registerWithRegistrar(dart.registrar("PreferencesPlugin"));
  }
  void TearDown() override {
    foundation::testing::setMainBundlePath(std::nullopt);
    foundation::testing::setUserDirectoriesRoot(std::nullopt);
    foundation::testing::resetUserDefaults();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Makes a new main bundle, identified by `identifier` or by nothing.
  void useBundleIdentifier(std::optional<std::string> identifier) {
    bundle = root + "/App" + std::to_string(bundles_++) + ".app";
    fs::create_directories(bundle + "/Contents");
    PropertyList::Dictionary info;
    if (identifier) info["CFBundleIdentifier"] = PropertyList(*identifier);
    PropertyList(info).writeFile(bundle + "/Contents/Info.plist", PropertyList::Format::xml);
    foundation::testing::setMainBundlePath(bundle);
  }

  std::optional<Value> send(const std::string& channel, ValueList arguments) {
    return dart.sendMessage(channel, Value(std::move(arguments)), GetMessagesCodec());
  }
  // The value of a success reply; fails the test on anything else.
  Value ok(const std::string& channel, ValueList arguments) {
    auto reply = send(channel, std::move(arguments));
    bool success = reply && reply->asList() && reply->asList()->size() == 1;
    EXPECT_TRUE(success) << channel << ": " << (reply ? reply->debugString() : "no reply");
    return success ? (*reply->asList())[0] : Value();
  }

  std::string root;
  // The main bundle's folder.
  std::string bundle;
  std::shared_ptr<FlutterEngine> engine = FlutterEngine::create();
  flutter::testing::TestDartSide dart{engine};

 private:
  std::string folder_prefix_;
  std::string bundle_identifier_;
  int bundles_ = 0;
};

}  // namespace preferences_foundation::testing
