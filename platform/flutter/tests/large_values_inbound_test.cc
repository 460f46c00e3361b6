// Large values from the Dart side: a frame too long for the main thread to read is decoded off
// it, so the main thread only hands the decoded value to its handler and allocates nothing of its
// size. Bounded by the process's own accounting (the allocation meter), not by timings.
#include <gtest/gtest.h>

#include <optional>

#include "platform/flutter/flutter.h"
#include "platform/flutter/testing/allocation_meter.h"
#include "platform/flutter/tests/large_value_kinds.h"
#include "platform/flutter/tests/socket_test_support.h"

namespace {

using flutter::SocketFrameKind;
using flutter::Value;
using flutter::ValueList;
using flutter::testing::AllocationMeter;
using large_values::kMiB;
using large_values::largeKinds;
using socket_testing::SocketClient;

constexpr size_t kInbound = 16 * kMiB;
// What the main thread may allocate for a call: the first chunk of its frame, which it reads
// before it hands reading over, and the channel's own small records.
constexpr size_t kSmallAllowance = kMiB;

class LargeValuesFromTheDartSideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!AllocationMeter::isCounting()) GTEST_SKIP() << "operator new is not counted here";
    ASSERT_TRUE(engine->serveDartSideOnSocket(path));
    client.emplace(path);
    ASSERT_TRUE(client->connected());
  }
  void TearDown() override {
    client.reset();
    engine->shutDown();
    dispatch::testing::drainUntilIdle();
  }

  // What the main thread allocates from the call's first byte until `handled` holds; the frame
  // and what is expected of it are made beforehand.
  size_t mainThreadBytesToHandle(const std::string& channel, const FlutterBytes& payload,
                                 const std::function<bool()>& handled) {
    const auto frame = *flutter::encodeSocketFrame(
        {SocketFrameKind::messageFromDartSide, ++last_id, channel, payload});
    AllocationMeter meter;
    client->sendRaw(frame);
    EXPECT_TRUE(dispatch::testing::runUntil(handled, socket_testing::kTimeout));
    return meter.bytesAllocatedByThisThread();
  }

  socket_testing::TemporaryDirectory directory;
  std::string path = directory.file("dart-side.sock");
  std::shared_ptr<FlutterEngine> engine = FlutterEngine::create();
  std::optional<SocketClient> client;
  uint32_t last_id = 0;
};

TEST_F(LargeValuesFromTheDartSideTest, MethodCallsOfEveryKindReachTheHandlerDecoded) {
  std::optional<FlutterMethodCall> received;
  FlutterMethodChannel channel("large", engine->binaryMessenger());
  channel.setMethodCallHandler([&](FlutterMethodCall call, FlutterResult result) {
    received = std::move(call);
    result(nullptr);
  });
  for (const auto& kind : largeKinds(kInbound)) {
    SCOPED_TRACE(kind.name);
    const Value expected = kind.make();
    const auto call =
        FlutterStandardMethodCodec::sharedInstance()->encodeMethodCall({"take", expected});
    received.reset();
    const size_t allocated =
        mainThreadBytesToHandle("large", call, [&] { return received.has_value(); });
    ASSERT_TRUE(received);
    EXPECT_EQ(received->method, "take");
    EXPECT_TRUE(received->arguments == expected);
    EXPECT_LE(allocated, kSmallAllowance) << allocated << " bytes allocated on the main thread";
  }
}

TEST_F(LargeValuesFromTheDartSideTest, MessagesOfEveryKindReachTheHandlerDecoded) {
  std::optional<bool> matched;
  FlutterBasicMessageChannel channel("large", engine->binaryMessenger());
  const Value* expected = nullptr;
  channel.setMessageHandler([&](const Value& message, FlutterReply reply) {
    matched = message == *expected;
    reply(Value(ValueList{}));
  });
  for (const auto& kind : largeKinds(kInbound)) {
    SCOPED_TRACE(kind.name);
    // As a message channel's API sends it: the arguments in a list.
    const Value message(ValueList{Value("an argument"), kind.make()});
    expected = &message;
    const auto bytes = FlutterStandardMessageCodec::sharedInstance()->encode(message);
    matched.reset();
    const size_t allocated =
        mainThreadBytesToHandle("large", bytes, [&] { return matched.has_value(); });
    EXPECT_EQ(matched, true);
    EXPECT_LE(allocated, kSmallAllowance) << allocated << " bytes allocated on the main thread";
  }
}

}  // namespace
