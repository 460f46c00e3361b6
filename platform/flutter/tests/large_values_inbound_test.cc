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

// A plug-in codec's own types, and bodies that are not what the channel expects, get the same
// values and the same error answers however long the frame.
TEST_F(LargeValuesFromTheDartSideTest, LongMessagesTheTransportCannotDecodeAreAnsweredAsBefore) {
  const auto& codec = *FlutterStandardMethodCodec::sharedInstance();
  FlutterMethodChannel standard("large", engine->binaryMessenger());
  standard.setMethodCallHandler(
      [](const FlutterMethodCall&, FlutterResult result) { result(Value("handled")); });
  const Value large(std::vector<uint8_t>(2 * kMiB, 3));
  const auto malformed = [&](const std::string& why) {
    return codec.encodeErrorEnvelope({kFlutterMalformedMessageCode,
                                      "Undecodable method call on channel 'large': " + why,
                                      nullptr});
  };
  struct Case {
    const char* name;
    FlutterBytes body;
    FlutterBytes answer;
  };
  FlutterBytes named_by_bytes = codec.encodeMethodCall({"take", large});
  named_by_bytes[0] = FlutterStandardFieldUInt8Data;
  FlutterBytes three_values = codec.encodeMethodCall({"take", large});
  three_values.push_back(FlutterStandardFieldNil);
  FlutterBytes plugin_type = codec.encodeMethodCall({"take", large});
  plugin_type.push_back(128);
  const FlutterBytes only_a_name = FlutterStandardMessageCodec::sharedInstance()->encode(large);
  const std::vector<Case> cases = {
      {"a name that is not text", named_by_bytes, malformed("Method call is malformed")},
      {"a third value", three_values, malformed("Method call is malformed")},
      {"a plug-in's type", plugin_type, malformed("Method call is malformed")},
      {"no arguments", only_a_name, malformed("Message is truncated")},
      {"a call", codec.encodeMethodCall({"take", large}),
       codec.encodeSuccessEnvelope(Value("handled"))},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    client->send({SocketFrameKind::messageFromDartSide, ++last_id, "large", each.body});
    auto reply = client->receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, last_id);
    EXPECT_EQ(reply->payload, each.answer);
  }
}

// A long body that the standard codec of its channel cannot read is refused where it was read:
// the main thread answers the error the channel's codec words, without decoding the body again.
TEST_F(LargeValuesFromTheDartSideTest, LongBodiesThatDoNotDecodeCostTheMainThreadNoDecode) {
  FlutterMethodChannel calls("calls", engine->binaryMessenger());
  calls.setMethodCallHandler(
      [](const FlutterMethodCall&, FlutterResult result) { result(Value("handled")); });
  FlutterBasicMessageChannel messages("messages", engine->binaryMessenger());
  messages.setMessageHandler([](const Value&, FlutterReply reply) { reply(Value("handled")); });
  // Many small elements: decoding them costs far more than their bytes.
  const Value many(ValueList(2 * kMiB, Value()));
  FlutterBytes call = FlutterStandardMethodCodec::sharedInstance()->encodeMethodCall({"t", many});
  call.push_back(FlutterStandardFieldNil);
  FlutterBytes message = FlutterStandardMessageCodec::sharedInstance()->encode(many);
  message.push_back(FlutterStandardFieldNil);
  struct Case {
    const char* channel;
    const FlutterBytes& body;
    FlutterBytes answer;
  };
  const Case cases[] = {
      {"calls", call,
       FlutterStandardMethodCodec::sharedInstance()->encodeErrorEnvelope(
           {kFlutterMalformedMessageCode,
            "Undecodable method call on channel 'calls': Method call is malformed", nullptr})},
      {"messages", message,
       FlutterStandardMessageCodec::sharedInstance()->encode(Value(ValueList{
           Value(kFlutterMalformedMessageCode),
           Value("Undecodable message on channel 'messages': Message has trailing bytes"),
           Value()}))},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.channel);
    const auto frame = *flutter::encodeSocketFrame(
        {SocketFrameKind::messageFromDartSide, ++last_id, each.channel, each.body});
    AllocationMeter meter;
    client->sendRaw(frame);
    auto reply = client->receive();
    const size_t allocated = meter.bytesAllocatedByThisThread();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, last_id);
    EXPECT_EQ(reply->payload, each.answer);
    EXPECT_LE(allocated, kSmallAllowance) << allocated << " bytes allocated on the main thread";
  }
}

// A plug-in's own type, as a codec that extends the standard one reads it: the tag, then the
// integer it wraps.
struct Tagged final : flutter::CustomValue {
  explicit Tagged(int64_t v) : value(v) {}
  std::string typeName() const override { return "Tagged"; }
  int64_t value;
};

class TaggedReader final : public FlutterStandardReader {
 public:
  using FlutterStandardReader::FlutterStandardReader;
  Value readValueOfType(uint8_t type) override {
    if (type != 128) return FlutterStandardReader::readValueOfType(type);
    return Value(std::make_shared<Tagged>(*readValue().asInteger()));
  }
};

class TaggedReaderWriter final : public FlutterStandardReaderWriter {
 public:
  std::unique_ptr<FlutterStandardReader> readerWithData(
      std::span<const uint8_t> data) const override {
    return std::make_unique<TaggedReader>(data);
  }
};

TEST_F(LargeValuesFromTheDartSideTest, APluginCodecReadsItsOwnTypesInLongMessages) {
  auto codec =
      std::make_shared<FlutterStandardMessageCodec>(std::make_shared<TaggedReaderWriter>());
  std::optional<int64_t> tagged;
  std::optional<size_t> text_size;
  FlutterBasicMessageChannel channel("tagged", engine->binaryMessenger(), codec);
  channel.setMessageHandler([&](const Value& message, FlutterReply reply) {
    const auto& list = *message.asList();
    tagged = list.at(0).asCustom<Tagged>()->value;
    text_size = list.at(1).asString()->size();
    reply(Value(ValueList{}));
  });
  // [Tagged(42), a long text]
  FlutterBytes body = {FlutterStandardFieldList, 2, 128, FlutterStandardFieldInt32, 42, 0, 0, 0};
  const auto text =
      FlutterStandardMessageCodec::sharedInstance()->encode(Value(std::string(2 * kMiB, 't')));
  body.insert(body.end(), text.begin(), text.end());
  client->send({SocketFrameKind::messageFromDartSide, ++last_id, "tagged", body});
  auto reply = client->receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(tagged, 42);
  EXPECT_EQ(text_size, 2 * kMiB);
}

}  // namespace
