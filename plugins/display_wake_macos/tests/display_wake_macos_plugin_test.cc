// The display-wake plug-in through its channel, with the power manager's assertions in view.
#include <gtest/gtest.h>

#include "platform/flutter/flutter.h"
#include "platform/flutter/testing/test_dart_side.h"
#include "platform/iokit/testing/io_pm_controls.h"
#include "plugins/display_wake_macos/display_wake_macos_plugin.h"

namespace display_wake_macos {
namespace {

using flutter::Value;
using flutter::ValueMap;
using flutter::testing::MethodReply;
using flutter::testing::TestDartSide;

class DisplayWakeTest : public ::testing::Test {
 protected:
  // Clears the simulated assertions before the plugin is registered, so each test sees only the
  // ones it takes.
  void SetUp() override {
    iokit::testing::resetPowerAssertions();
    DisplayWakeMacosPlugin::registerWithRegistrar(dart_.registrar("DisplayWakeMacosPlugin"));
  }
  void TearDown() override { iokit::testing::resetPowerAssertions(); }

  MethodReply toggle(Value arguments) {
    return dart_.invokeMethod(kChannelName, "toggle", std::move(arguments));
  }
  // Wraps a Boolean in the map that toggle expects.
  MethodReply toggle(bool enable) { return toggle(Value(ValueMap{{kEnableKey, enable}})); }
  // Reads the plugin's own flag, not the assertions held.
  Value enabled() { return dart_.invokeMethod(kChannelName, "enabled").value; }

  std::shared_ptr<FlutterEngine> engine_ = FlutterEngine::create();
  TestDartSide dart_{engine_};
};

// Two enables leave one assertion, with the type, level and name the plugin passes; toggle answers
// true each time.
TEST_F(DisplayWakeTest, HoldsOneAssertionUntilToggledOff) {
  EXPECT_EQ(enabled(), Value(false));
  EXPECT_EQ(toggle(true).value, Value(true));
  EXPECT_EQ(toggle(true).value, Value(true));
  auto held = iokit::testing::heldAssertions();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].type, "NoDisplaySleepAssertion");
  EXPECT_EQ(held[0].level, 255u);
  EXPECT_EQ(held[0].name, "Disabling display sleep");
  EXPECT_EQ(enabled(), Value(true));

  EXPECT_EQ(toggle(false).value, Value(true));
  EXPECT_TRUE(iokit::testing::heldAssertions().empty());
  EXPECT_EQ(enabled(), Value(false));
}

// An assertion taken outside the plugin stays through a disable while off, and through an enable
// followed by two disables.
TEST_F(DisplayWakeTest, ReleasesOnlyWhatItHolds) {
  // Someone else's assertion stays untouched by a toggle off while disabled.
  IOPMAssertionID other = 0;
  ASSERT_EQ(IOPMAssertionCreateWithName(kIOPMAssertionTypeNoIdleSleep, kIOPMAssertionLevelOn,
                                        "other", &other),
            kIOReturnSuccess);
  EXPECT_EQ(toggle(false).value, Value(true));
  EXPECT_EQ(iokit::testing::heldAssertions().size(), 1u);

  toggle(true);
  toggle(false);
  toggle(false);
  auto held = iokit::testing::heldAssertions();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].id, other);
}

// With creation refused, toggle still answers true and only "enabled" shows that it failed; once
// creation is allowed again, a new toggle takes the assertion.
TEST_F(DisplayWakeTest, RefusedAssertionLeavesItDisabled) {
  iokit::testing::setAssertionCreationRefused(true);
  EXPECT_EQ(toggle(true).value, Value(true));
  EXPECT_EQ(enabled(), Value(false));
  EXPECT_TRUE(iokit::testing::heldAssertions().empty());

  iokit::testing::setAssertionCreationRefused(false);
  toggle(true);
  EXPECT_EQ(enabled(), Value(true));
}

TEST_F(DisplayWakeTest, BadArgumentsAnswerAnErrorAndChangeNothing) {
  // Arguments tried: none, a bare Boolean, an empty map, a null or an integer under the key, and
  // the right value under another key.
  for (Value arguments : {Value(), Value(true), Value(ValueMap{}),
                          Value(ValueMap{{kEnableKey, Value()}}),
                          Value(ValueMap{{kEnableKey, int32_t{1}}}),
                          Value(ValueMap{{"enabled", true}})}) {
    auto reply = toggle(arguments);
    ASSERT_TRUE(reply.isError()) << arguments.debugString();
    EXPECT_EQ(reply.error.code, "INVALID_ARGUMENTS");
    // Only the non-map cases expect the map message.
    EXPECT_EQ(reply.error.message, arguments.asMap() ? "toggle expects a boolean under \"enable\""
                                                     : "toggle expects a map of arguments");
  }
  // None of the bad calls took an assertion, and a capitalised method name is not found.
  EXPECT_EQ(enabled(), Value(false));
  EXPECT_TRUE(iokit::testing::heldAssertions().empty());
  EXPECT_TRUE(dart_.invokeMethod(kChannelName, "Toggle").isNotImplemented());
}

}  // namespace
}  // namespace display_wake_macos
