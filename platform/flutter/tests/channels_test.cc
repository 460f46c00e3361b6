// Method, event and message channels, driven from the in-process Dart side.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/flutter/flutter.h"
#include "platform/flutter/testing/test_dart_side.h"
#include "platform/foundation/testing/foundation_controls.h"

namespace {

using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;
using flutter::testing::DartAnswer;
using flutter::testing::NoReply;
using flutter::testing::TestDartSide;

// Members are built in declaration order, so the engine exists before the Dart side and the
// messenger that are taken from it. Each test gets a fresh engine.
class ChannelsTest : public ::testing::Test {
 protected:
  std::shared_ptr<FlutterEngine> engine = FlutterEngine::create();
  TestDartSide dart{engine};
  std::shared_ptr<FlutterBinaryMessenger> messenger = engine->binaryMessenger();
};

// One handler shows all three answers a call can get: a value, an error with code, message and
// details, and FlutterMethodNotImplemented for any other method.
TEST_F(ChannelsTest, MethodCallsAnswerValuesErrorsAndNotImplemented) {
  FlutterMethodChannel channel("calc", messenger);
  channel.setMethodCallHandler([](const FlutterMethodCall& call, FlutterResult result) {
    if (call.method == "double") {
      // The product is cast back to int32 so the reply matches the expected Value(int32_t{42}).
      result(Value(int32_t(call.arguments.intValue() * 2)));
    } else if (call.method == "fail") {
      result(FlutterError{"bad", "it failed", Value(int32_t{7})});
    } else {
      result(FlutterMethodNotImplemented);
    }
  });

  auto doubled = dart.invokeMethod("calc", "double", Value(int32_t{21}));
  ASSERT_TRUE(doubled.isSuccess()) << doubled.describe();
  EXPECT_EQ(doubled.value, Value(int32_t{42}));

  auto failed = dart.invokeMethod("calc", "fail");
  ASSERT_TRUE(failed.isError());
  EXPECT_EQ(failed.error, (FlutterError{"bad", "it failed", Value(int32_t{7})}));

  EXPECT_TRUE(dart.invokeMethod("calc", "other").isNotImplemented());
  // A channel without a handler gets an empty reply.
  EXPECT_TRUE(dart.invokeMethod("nobody", "x").isNotImplemented());
}

// These bytes do not decode as a method call. The messenger answers with an error envelope
// carrying the malformed-message code, and reached stays false.
TEST_F(ChannelsTest, UndecodableCallIsAnsweredWithAnErrorAndNeverReachesTheHandler) {
  bool reached = false;
  FlutterMethodChannel channel("calc", messenger);
  channel.setMethodCallHandler([&](const FlutterMethodCall&, FlutterResult result) {
    reached = true;
    result(nullptr);
  });
  auto reply = dart.sendBinary("calc", FlutterBytes{7, 9, 'x'}).wait();
  ASSERT_TRUE(reply.has_value());
  auto envelope = FlutterStandardMethodCodec::sharedInstance()->decodeEnvelope(*reply);
  EXPECT_EQ(std::get<FlutterError>(envelope).code, kFlutterMalformedMessageCode);
  EXPECT_FALSE(reached);
}

// The handler holds only a weak_ptr, so it owns nothing of the channel. Clearing its own handler
// and dropping the last owner mid-call must still let the answer out, and the next call finds no
// handler.
TEST_F(ChannelsTest, HandlerMayRemoveItsOwnChannelWhileItRuns) {
  auto channel = std::make_shared<FlutterMethodChannel>("once", messenger);
  std::weak_ptr<FlutterMethodChannel> weak = channel;
  channel->setMethodCallHandler([weak, &channel](const FlutterMethodCall&, FlutterResult result) {
    if (auto self = weak.lock()) self->setMethodCallHandler(nullptr);
    channel.reset();  // drops the last owner of the channel during the call
    result(Value("done"));
  });
  EXPECT_EQ(dart.invokeMethod("once", "go").value, Value("done"));
  EXPECT_TRUE(dart.invokeMethod("once", "go").isNotImplemented());
}

// The worker answers through its own copy of the result, and the reply is taken on the main
// thread. The join must come before worker is destroyed, because destroying a joinable std::thread
// calls std::terminate.
TEST_F(ChannelsTest, RepliesFromAnotherThreadArriveOnTheMainThread) {
  FlutterMethodChannel channel("async", messenger);
  std::thread worker;
  channel.setMethodCallHandler([&](const FlutterMethodCall&, FlutterResult result) {
    worker = std::thread([result] { result(Value("from worker")); });
  });
  auto reply = dart.invokeMethod("async", "go");
  worker.join();
  EXPECT_EQ(reply.value, Value("from worker"));
}

// For twice, the first answer is kept and the second is reported as a fault. drop returns without
// answering and throw throws, and both reach the Dart side as the unanswered-call error. later
// keeps a copy of the result, which keeps the call open.
TEST_F(ChannelsTest, SecondReplyIsAFaultAndADroppedResultAnswersTheCall) {
  FlutterMethodChannel channel("faulty", messenger);
  FlutterResult kept;
  channel.setMethodCallHandler([&kept](const FlutterMethodCall& call, FlutterResult result) {
    if (call.method == "twice") {
      result(Value(int32_t{1}));
      result(Value(int32_t{2}));
    } else if (call.method == "throw") {
      throw std::runtime_error("handler failed");
    } else if (call.method == "later") {
      kept = result;  // a copy outlives the handler; the answer waits for it
    }
    // "drop" never answers.
  });
  EXPECT_EQ(dart.invokeMethod("faulty", "twice").value, Value(int32_t{1}));
  dart.expectFault("answered twice");

  for (const char* method : {"drop", "throw"}) {
    auto dropped = dart.invokeMethod("faulty", method);
    ASSERT_TRUE(dropped.isError()) << method << ": " << dropped.describe();
    EXPECT_EQ(dropped.error.code, kFlutterUnansweredCallCode) << method;
  }
  // The log line stays: the call was a fault of the handler.
  auto faults = dart.takeFaults();
  // Besides the error sent back, a log line names the method and the channel of the dropped call.
  EXPECT_TRUE(std::any_of(faults.begin(), faults.end(), [](const std::string& fault) {
    return fault.find("'drop' on channel 'faulty' was dropped without an answer") !=
           std::string::npos;
  }));
  dart.expectFault("faulty");

  // However many a Dart side provokes, the log keeps the first ones and then counts.
  foundation::testing::setLogCapture(true);
  std::vector<TestDartSide::PendingCall> drops;
  for (int i = 0; i < 1000; ++i) drops.push_back(dart.invokeMethodAsync("faulty", "drop"));
  for (const auto& drop : drops) EXPECT_EQ(drop.wait().error.code, kFlutterUnansweredCallCode);
  auto lines = foundation::testing::takeLogLines();
  foundation::testing::setLogCapture(false);
  EXPECT_LE(lines.size(), 20u);
  EXPECT_NE(lines.back().find("since the Dart side attached"), std::string::npos) << lines.back();

  // Draining runs what is queued, yet the call stays unanswered while a copy of its result lives.
  // Calling that copy answers it with the late value.
  auto later = dart.invokeMethodAsync("faulty", "later");
  dart.drain();
  EXPECT_FALSE(later.ready());
  kept(Value("late"));
  EXPECT_EQ(later.wait().value, Value("late"));
  // The copy that has already answered is released, and the queue is drained once more before the
  // test ends.
  kept = FlutterResult();
  dart.drain();
}

// A message handler that returns without replying gives the Dart side an empty reply, with no
// value, and a fault is logged.
TEST_F(ChannelsTest, ADroppedMessageReplyAnswersWithNoReply) {
  FlutterBasicMessageChannel channel("api.silent", messenger);
  channel.setMessageHandler([](const Value&, FlutterReply) {});
  auto reply = dart.sendBinary("api.silent", FlutterBytes{0});
  ASSERT_TRUE(dart.runUntil([&] { return reply.ready(); }));
  EXPECT_FALSE(reply.wait().has_value());
  dart.expectFault("dropped without an answer");
}

// Refuses a listen whose argument is "refuse". Otherwise it counts the listen and keeps the newest
// sink, and a cancel counts and clears the sink.
class CountingStream : public FlutterStreamHandler {
 public:
  std::optional<FlutterError> onListenWithArguments(const Value& arguments,
                                                    FlutterEventSink events) override {
    if (arguments == Value("refuse")) return FlutterError{"refused", "no", nullptr};
    ++listens;
    sink = std::move(events);
    return std::nullopt;
  }
  std::optional<FlutterError> onCancelWithArguments(const Value&) override {
    ++cancels;
    sink = nullptr;
    return std::nullopt;
  }
  FlutterEventSink sink;
  int listens = 0;
  int cancels = 0;
};

TEST_F(ChannelsTest, TextThatIsNotUtf8NeverReachesTheDartSide) {
  // The string ends in 0xE9, a byte that opens a multi-byte UTF-8 sequence with nothing after it,
  // so the text is not valid UTF-8.
  const std::string bad = "caf\xe9";
  FlutterMethodChannel channel("text", messenger);
  channel.setMethodCallHandler([&](const FlutterMethodCall& call, FlutterResult result) {
    if (call.method == "value") result(Value(ValueMap{{"name", Value(bad)}}));
    if (call.method == "error") result(FlutterError{"failed", bad, Value(bad)});
  });
  // Whether the bad text is in a value or in an error's message and details, the call is answered
  // with the encoding_error code instead.
  for (const char* method : {"value", "error"}) {
    auto reply = dart.invokeMethod("text", method);
    ASSERT_TRUE(reply.isError()) << method << ": " << reply.describe();
    EXPECT_EQ(reply.error.code, "encoding_error") << method;
  }
  FlutterBasicMessageChannel api("api.text", messenger);
  api.setMessageHandler([&](const Value&, FlutterReply reply) { reply(Value(ValueList{Value(bad)})); });
  auto answer = dart.sendMessage("api.text", Value(ValueList{}));
  ASSERT_TRUE(answer.has_value());
  // On a message channel, the reply becomes a list whose first element is "encoding_error".
  EXPECT_EQ((*answer->asList())[0], Value("encoding_error"));

  // An event holding such text is dropped; the stream goes on.
  auto handler = std::make_shared<CountingStream>();
  FlutterEventChannel events("text.events", messenger);
  events.setStreamHandler(handler);
  ASSERT_TRUE(dart.listen("text.events").isSuccess());
  handler->sink(Value(bad));
  handler->sink(FlutterError{"e", bad, nullptr});
  handler->sink(Value("after"));
  // Waiting for one event and then draining makes sure nothing else was queued, so only the good
  // event arrived.
  ASSERT_TRUE(dart.waitForEvents("text.events", 1));
  dart.drain();
  ASSERT_EQ(dart.events("text.events").size(), 1u);
  EXPECT_EQ(dart.events("text.events")[0].value(), Value("after"));

  // Calls and messages to the Dart side refuse it without throwing at their caller.
  std::optional<FlutterMethodResponse> response;
  // The callback still runs, with an encoding_error error, and the call without a callback is
  // refused quietly. Neither call reaches the Dart side's log of host calls.
  EXPECT_NO_THROW(channel.invokeMethod("tell", Value(bad), [&](FlutterMethodResponse r) {
    response = std::move(r);
  }));
  EXPECT_NO_THROW(channel.invokeMethod("tell", Value(bad)));
  ASSERT_TRUE(dart.runUntil([&] { return response.has_value(); }));
  EXPECT_EQ(std::get<FlutterError>(*response).code, "encoding_error");
  bool replied = false;
  // A refused message calls back with no reply.
  EXPECT_NO_THROW(api.sendMessage(Value(bad), [&](const std::optional<Value>& reply) {
    replied = true;
    EXPECT_FALSE(reply.has_value());
  }));
  EXPECT_NO_THROW(api.sendMessage(Value(bad)));
  ASSERT_TRUE(dart.runUntil([&] { return replied; }));
  EXPECT_TRUE(dart.callsFromHost("text").empty());
  dart.expectFault("not valid UTF-8");
}

TEST_F(ChannelsTest, EventChannelListensSendsAndCancels) {
  auto handler = std::make_shared<CountingStream>();
  FlutterEventChannel channel("ticks", messenger);
  channel.setStreamHandler(handler);

  // A refused listen returns the handler's error. The accepted listen then forwards a value, an
  // error and the end of the stream, in that order.
  EXPECT_TRUE(dart.listen("ticks", Value("refuse")).isError());
  ASSERT_TRUE(dart.listen("ticks").isSuccess());
  handler->sink(Value(int32_t{1}));
  handler->sink(FlutterError{"oops", "bad tick", nullptr});
  handler->sink(FlutterEndOfEventStream);
  ASSERT_TRUE(dart.waitForEvents("ticks", 3));
  const auto& events = dart.events("ticks");
  EXPECT_EQ(events[0].value(), Value(int32_t{1}));
  EXPECT_EQ(events[1].error().code, "oops");
  EXPECT_TRUE(events[2].isEnd());

  // Listening again cancels the first stream before starting the new one; a sink of a stream
  // that was cancelled sends nothing, from any thread.
  FlutterEventSink first = handler->sink;
  ASSERT_TRUE(dart.listen("ticks").isSuccess());
  EXPECT_EQ(handler->listens, 2);
  EXPECT_EQ(handler->cancels, 1);
  FlutterEventSink second = handler->sink;
  first(Value("stale"));
  EXPECT_TRUE(dart.cancel("ticks").isSuccess());
  // A second cancel with no active stream answers an error, and the handler is not asked again, so
  // cancels stays 2.
  EXPECT_TRUE(dart.cancel("ticks").isError());
  EXPECT_EQ(handler->cancels, 2);
  second(Value("stale"));
  std::thread([&] { second(Value("stale")); }).join();
  // Draining flushes any stale send that was queued, so the unchanged count of three shows none
  // got through.
  dart.drain();
  EXPECT_EQ(dart.events("ticks").size(), 3u);
}

TEST_F(ChannelsTest, HostCallsToTheDartSideAreAnsweredOrNot) {
  FlutterMethodChannel channel("to_dart", messenger);
  // The Dart side answers with a value, an error or nothing. NoReply reaches the host as not
  // implemented, and every call is recorded whether answered or not.
  dart.setMethodCallHandler("to_dart", [](const FlutterMethodCall& call) -> DartAnswer {
    if (call.method == "value") return Value("hello");
    if (call.method == "error") return FlutterError{"dart", std::nullopt, nullptr};
    return NoReply{};
  });
  std::vector<FlutterMethodResponse> responses;
  for (const char* method : {"value", "error", "silent"}) {
    channel.invokeMethod(method, Value(), [&](FlutterMethodResponse response) {
      responses.push_back(std::move(response));
    });
  }
  ASSERT_TRUE(dart.runUntil([&] { return responses.size() == 3; }));
  EXPECT_EQ(std::get<Value>(responses[0]), Value("hello"));
  EXPECT_EQ(std::get<FlutterError>(responses[1]).code, "dart");
  EXPECT_TRUE(std::holds_alternative<FlutterMethodNotImplementedType>(responses[2]));
  EXPECT_EQ(dart.callsFromHost("to_dart").size(), 3u);
}

TEST_F(ChannelsTest, MessageChannelsCarryTheApiEnvelope) {
  FlutterBasicMessageChannel channel("api.echo", messenger);
  // The handler replies in the API envelope: wrapResult makes a one-element list, and wrapError
  // makes a list of code, message and details, here with null details.
  channel.setMessageHandler([](const Value& message, FlutterReply reply) {
    const auto* arguments = message.asList();
    if (arguments == nullptr || arguments->empty()) {
      reply(Value(flutter::wrapError({"bad-args", "expected a list", nullptr})));
      return;
    }
    reply(Value(flutter::wrapResult((*arguments)[0])));
  });
  EXPECT_EQ(dart.sendMessage("api.echo", Value(ValueList{Value("hi")})),
            Value(ValueList{Value("hi")}));
  EXPECT_EQ(dart.sendMessage("api.echo", Value(int32_t{1})),
            Value(ValueList{Value("bad-args"), Value("expected a list"), Value()}));
  // Undecodable bytes get an error list without reaching the handler.
  auto raw = dart.sendBinary("api.echo", FlutterBytes{99}).wait();
  auto decoded = FlutterStandardMessageCodec::sharedInstance()->decode(*raw);
  EXPECT_EQ((*decoded.asList())[0], Value(kFlutterMalformedMessageCode));
}

// No Dart handler is set for api.callback, so the reply is empty, and unwrapReply turns that into
// a channel-error that names the channel.
TEST_F(ChannelsTest, UnansweredHostMessageBecomesAConnectionError) {
  FlutterBasicMessageChannel channel("api.callback", messenger);
  std::optional<std::variant<Value, FlutterError>> outcome;
  channel.sendMessage(Value(ValueList{}), [&](const std::optional<Value>& reply) {
    outcome = flutter::unwrapReply(reply, "api.callback");
  });
  ASSERT_TRUE(dart.runUntil([&] { return outcome.has_value(); }));
  auto error = std::get<FlutterError>(*outcome);
  EXPECT_EQ(error.code, "channel-error");
  EXPECT_EQ(error.message, "Unable to establish connection on channel: 'api.callback'.");
}

// wrapException gives three elements: the exception's what() text, its type name, and a string
// that starts with "Stacktrace: ".
TEST(EnvelopeTest, ExceptionsGiveDescriptionTypeAndStack) {
  ValueList wrapped = flutter::wrapException(std::out_of_range("index 4"));
  ASSERT_EQ(wrapped.size(), 3u);
  EXPECT_EQ(wrapped[0], Value("index 4"));
  EXPECT_EQ(wrapped[1], Value("std::out_of_range"));
  EXPECT_EQ(wrapped[2].get<std::string>().rfind("Stacktrace: ", 0), 0u);
}

}  // namespace
