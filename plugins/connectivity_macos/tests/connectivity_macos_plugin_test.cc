// The connectivity plug-in through its channels, on a simulated network.
#include "plugins/connectivity_macos/connectivity_macos_plugin.h"

#include <gtest/gtest.h>

#include "platform/flutter/flutter.h"
#include "platform/flutter/testing/test_dart_side.h"
#include "platform/foundation/testing/foundation_controls.h"
#include "platform/network/testing/network_controls.h"

namespace connectivity_macos {
namespace {

using flutter::Value;
using flutter::ValueList;
using flutter::testing::TestDartSide;
using network::testing::SimulatedNetwork;
using network::testing::setSimulatedNetwork;
using Type = NWInterfaceType;

// Builds an expected answer or event: a list of the given names as string values.
Value names(std::initializer_list<const char*> list) {
  ValueList values;
  for (const char* name : list) values.emplace_back(name);
  return Value(values);
}

class ConnectivityTest : public ::testing::Test {
 protected:
  // Each test starts on a connected simulated network with only Wi-Fi, set before the plugin and
  // its monitor are made.
  void SetUp() override {
    setSimulatedNetwork({true, {Type::wifi}});
    ConnectivityMacosPlugin::registerWithRegistrar(dart_.registrar("ConnectivityMacosPlugin"));
    // The monitor's first report, made before anyone listens, goes nowhere.
    dart_.drain();
  }

  // Puts back the operating-system version and the live network, which some tests change.
  void TearDown() override {
    foundation::testing::setEmulatedOperatingSystemVersion({15, 0, 0});
    network::testing::useLiveNetwork();
  }

  Value check() { return dart_.invokeMethod(kMethodChannelName, "check").value; }

  // Collects only the events that carry a value, in arrival order.
  std::vector<Value> eventValues() {
    std::vector<Value> values;
    for (const auto& event : dart_.events(kEventChannelName)) {
      if (event.isValue()) values.push_back(event.value());
    }
    return values;
  }

  // Declared before dart_, so the engine exists when the Dart side is built from it.
  std::shared_ptr<FlutterEngine> engine_ = FlutterEngine::create();
  TestDartSide dart_{engine_};
};

// The names come out in a fixed order whatever order the path lists its interfaces in: wifi,
// mobile, ethernet, other. An unsatisfied path, no interface or loopback alone all give none, and
// a capitalised method name is not found.
TEST_F(ConnectivityTest, CheckNamesTheInterfacesInUse) {
  EXPECT_EQ(check(), names({"wifi"}));
  setSimulatedNetwork({false, {Type::wifi}});
  EXPECT_EQ(check(), names({"none"}));
  setSimulatedNetwork({true, {}});
  EXPECT_EQ(check(), names({"none"}));
  setSimulatedNetwork({true, {Type::loopback}});
  EXPECT_EQ(check(), names({"none"}));
  setSimulatedNetwork({true, {Type::wiredEthernet, Type::wifi}});
  EXPECT_EQ(check(), names({"wifi", "ethernet"}));
  setSimulatedNetwork({true, {Type::other, Type::wifi}});
  EXPECT_EQ(check(), names({"wifi", "other"}));
  setSimulatedNetwork({true, {Type::other, Type::cellular, Type::wiredEthernet, Type::wifi}});
  EXPECT_EQ(check(), names({"wifi", "mobile", "ethernet", "other"}));
  EXPECT_TRUE(dart_.invokeMethod(kMethodChannelName, "Check").isNotImplemented());
}

// The third field of the simulated network adds satellite only from version 26; satellite alone
// counts, but an unsatisfied path still gives none.
TEST_F(ConnectivityTest, SatelliteOnlyFrom26) {
  setSimulatedNetwork({true, {Type::wifi}, true});
  foundation::testing::setEmulatedOperatingSystemVersion({15, 7, 0});
  EXPECT_EQ(check(), names({"wifi"}));
  foundation::testing::setEmulatedOperatingSystemVersion({26, 0, 0});
  EXPECT_EQ(check(), names({"wifi", "satellite"}));
  setSimulatedNetwork({true, {}, true});
  EXPECT_EQ(check(), names({"satellite"}));
  setSimulatedNetwork({false, {Type::wifi}, true});
  EXPECT_EQ(check(), names({"none"}));
}

TEST_F(ConnectivityTest, ListenSendsTheStateThenEveryChangeUntilCancelled) {
  ASSERT_TRUE(dart_.listen(kEventChannelName).isSuccess());
  // The listen's own send arrives first, with the state at the time of listening.
  ASSERT_TRUE(dart_.waitForEvents(kEventChannelName, 1));
  EXPECT_EQ(eventValues()[0], names({"wifi"}));

  setSimulatedNetwork({true, {Type::wiredEthernet}});
  ASSERT_TRUE(dart_.waitForEvents(kEventChannelName, 2));
  EXPECT_EQ(eventValues()[1], names({"ethernet"}));
  // A new path over the same kinds of interface tells the Dart side nothing new.
  setSimulatedNetwork({true, {Type::wiredEthernet, Type::loopback}});
  // Waiting for a third event and getting none shows that the loopback change sent nothing.
  setSimulatedNetwork({false, {}});
  ASSERT_TRUE(dart_.waitForEvents(kEventChannelName, 3));
  EXPECT_EQ(eventValues()[2], names({"none"}));

  ASSERT_TRUE(dart_.cancel(kEventChannelName).isSuccess());
  // Cancelling stops the monitor, and a change after it adds no event.
  EXPECT_EQ(network::testing::startedMonitorCount(), 0u);
  setSimulatedNetwork({true, {Type::wifi}});
  dart_.drain();
  EXPECT_EQ(eventValues().size(), 3u);

  // A check after cancelling starts a fresh monitor; each listen sends the state once, though
  // the listen's own monitor reports it too.
  EXPECT_EQ(check(), names({"wifi"}));
  EXPECT_EQ(network::testing::startedMonitorCount(), 1u);
  // Draining before counting lets the monitor's own report of the same state run and be dropped,
  // so each pass adds exactly one event.
  for (size_t listens = 1; listens <= 3; ++listens) {
    ASSERT_TRUE(dart_.listen(kEventChannelName).isSuccess());
    ASSERT_TRUE(dart_.waitForEvents(kEventChannelName, 3 + listens));
    dart_.drain();
    ASSERT_EQ(eventValues().size(), 3 + listens);
    EXPECT_EQ(eventValues().back(), names({"wifi"}));
    ASSERT_TRUE(dart_.cancel(kEventChannelName).isSuccess());
  }
}

// A Dart side made later on the same engine inherits no stream: cancelling fails, and a network
// change reaches it as no event.
TEST_F(ConnectivityTest, TheNextDartSideFindsNoStreamOfTheLastOne) {
  auto engine = FlutterEngine::create();
  {
    // Destroyed at the end of this block while still listening.
    TestDartSide first(engine);
    ConnectivityMacosPlugin::registerWithRegistrar(first.registrar("ConnectivityMacosPlugin"));
    ASSERT_TRUE(first.listen(kEventChannelName).isSuccess());
    ASSERT_TRUE(first.waitForEvents(kEventChannelName, 1));
  }
  TestDartSide second(engine);
  EXPECT_EQ(second.cancel(kEventChannelName).error.message, "No active stream to cancel");
  setSimulatedNetwork({true, {Type::wiredEthernet}});
  second.drain();
  EXPECT_TRUE(second.events(kEventChannelName).empty());
}

// A provider whose changes the test makes by hand.
class ManualProvider : public ConnectivityProvider {
 public:
  // Always reports Wi-Fi and never reports on its own; start and stop do nothing.
  std::vector<ConnectivityType> currentConnectivityTypes() override {
    return {ConnectivityType::wifi};
  }
  UpdateHandler connectivityUpdateHandler() const override { return handler; }
  void setConnectivityUpdateHandler(UpdateHandler update) override { handler = std::move(update); }
  void start() override {}
  void stop() override {}
  UpdateHandler handler;
};

// A report is posted and a cancel made before the main queue runs it: the block then finds the
// listen number changed and no sink, so only the listen's first event arrives.
TEST_F(ConnectivityTest, AnEventPostedBeforeCancelSendsNothingAfterIt) {
  auto plugin = std::make_shared<ConnectivityMacosPlugin>(std::make_shared<ManualProvider>());
  const char* channel = "test/connectivity_events";
  FlutterEventChannel::eventChannelWithName(channel, dart_.registrar("Manual").messenger())
      ->setStreamHandler(plugin);
  ASSERT_TRUE(dart_.listen(channel).isSuccess());
  ASSERT_TRUE(dart_.waitForEvents(channel, 1));

  plugin->sendConnectivityEvent({ConnectivityType::other});
  plugin->onCancelWithArguments(Value());
  dart_.drain();
  EXPECT_EQ(dart_.events(channel).size(), 1u);
}

}  // namespace
}  // namespace connectivity_macos
