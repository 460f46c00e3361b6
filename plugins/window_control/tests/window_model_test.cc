// The main window driven by random ordinary requests from a Dart side on the engine's socket, each
// answer and event checked against the model in window_model.h. Fixed seeds keep CI
// deterministic. Requests are sent one at a time, or several in one write (handled in one block on
// the main thread, so that the queued halves of "show" and "hide" come after all of them);
// full-screen transitions are held and finished as steps of their own, so that requests arrive
// inside them. Every sequence ends the application with "close" or "destroy", whose answer must
// come before the connection closes.
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/appkit/appkit.h"
#include "platform/appkit/testing/window_system_controls.h"
#include "platform/dispatch/testing/main_queue_pump.h"
#include "platform/flutter/flutter.h"
#include "platform/flutter/flutter_faults.h"
#include "platform/flutter/tests/socket_test_support.h"
#include "plugins/window_control/tests/window_model.h"
#include "plugins/window_control/window_control_plugin.h"

namespace flutter {
// Values in failure messages.
void PrintTo(const Value& value, std::ostream* out) { *out << value.debugString(); }
}  // namespace flutter

namespace window_control::testing {
namespace {

using flutter::SocketFrame;
using flutter::SocketFrameKind;
using flutter::Value;
using flutter::ValueMap;
using Events = WindowModel::Events;

constexpr const char* kChannel = "window_control";
constexpr NSWindowStyleMask kStyle = NSWindowStyleMaskTitled | NSWindowStyleMaskClosable |
                                     NSWindowStyleMaskMiniaturizable | NSWindowStyleMaskResizable;
constexpr int kStepsPerSeed = 300;

// A screen whose visible frame has fractional edges, as a scaled display's may: its edges, read
// through the top-left conversion, must still land the window exactly on them.
const appkit::testing::ScreenSpec kFractionalScreen{
    NSMakeRect(0, 0, 1440, 900), NSMakeRect(0, 80.3, 1440, 794.9), "Scaled Display", {}};

struct Answer {
  std::optional<FlutterEnvelope> envelope;  // nullopt: the connection closed first
};

std::string describe(const Events& events) {
  std::string text = "[";
  for (const auto& name : events) text += (text.size() > 1 ? ", " : "") + name;
  return text + "]";
}

ValueMap boundsMap(const Bounds& bounds) {
  return ValueMap{{"x", bounds.x}, {"y", bounds.y}, {"width", bounds.width},
                  {"height", bounds.height}};
}
Value boundsValue(const Bounds& bounds) { return Value(boundsMap(bounds)); }

std::optional<Bounds> boundsOf(const Value& value) {
  Bounds bounds;
  for (auto [key, field] : {std::pair{"x", &bounds.x}, std::pair{"y", &bounds.y},
                            std::pair{"width", &bounds.width}, std::pair{"height", &bounds.height}}) {
    const Value* entry = value.find(key);
    if (entry == nullptr || !entry->is<double>()) return std::nullopt;
    *field = entry->get<double>();
  }
  return bounds;
}

// As the application's delegate answers: closing the last window ends the application.
class EndsWithItsLastWindow : public NSApplicationDelegate {
 public:
  bool applicationShouldTerminateAfterLastWindowClosed(NSApplication&) override { return true; }
};

class WindowModelTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    appkit::testing::resetWindowSystem();
    NSApplication::sharedApplication().setDelegate(std::make_shared<EndsWithItsLastWindow>());
    appkit::testing::holdFullScreenTransitions(true);
    random_.seed(GetParam());
    fractional_screen_ = GetParam() % 2 == 1;
    if (fractional_screen_) appkit::testing::setScreens({kFractionalScreen});
    const auto screen = fractional_screen_ ? kFractionalScreen : appkit::testing::builtInScreen();

    window_ = std::make_shared<NSWindow>(NSMakeRect(0, 0, 10, 10), kStyle, NSBackingStoreBuffered,
                                         false);
    controller_ = std::make_shared<FlutterViewController>();
    window_->setContentViewController(controller_);
    const NSRect frame = NSMakeRect(100, 200, 800, 628);
    window_->setFrame(frame, false);
    window_->makeKeyAndOrderFront();
    WindowControlPlugin::registerWithRegistrar(
        *controller_->registrarForPlugin("WindowControlPlugin"));
    ASSERT_TRUE(controller_->engine()->serveDartSideOnSocket(path_));
    client_ = std::make_unique<socket_testing::SocketClient>(path_);
    ASSERT_TRUE(client_->connected());

    const double height = screen.frame.size.height;
    model_.emplace(screen.frame.size.width, height, screen.visibleFrame.origin.y,
                   screen.visibleFrame.size.height,
                   Bounds{100, height - 200 - 628, 800, 628});
    expectSuccess("ensureInitialized", Value(), Value(true));
  }

  void TearDown() override {
    client_.reset();
    controller_->engine()->shutDown();
    dispatch::testing::drainUntilIdle();
    window_.reset();
    controller_.reset();
    appkit::testing::resetWindowSystem();
    EXPECT_TRUE(flutter::takeFaults().empty());
  }

  // Sends the calls in one write and collects their answers, in order, and the events that came
  // before the last answer.
  std::vector<Answer> send(const std::vector<std::pair<std::string, Value>>& calls,
                           Events& events) {
    FlutterBytes bytes;
    std::vector<uint32_t> ids;
    for (const auto& [method, arguments] : calls) {
      ids.push_back(next_id_++);
      auto frame = flutter::encodeSocketFrame(
          {SocketFrameKind::messageFromDartSide, ids.back(), kChannel,
           FlutterStandardMethodCodec::sharedInstance()->encodeMethodCall({method, arguments})});
      bytes.insert(bytes.end(), frame->begin(), frame->end());
    }
    client_->sendRaw(bytes);
    std::vector<Answer> answers(calls.size());
    size_t answered = 0;
    while (answered < calls.size()) {
      auto frame = client_->receive();
      if (!frame) break;
      if (frame->kind == SocketFrameKind::messageFromHost) {
        events.push_back(eventName(*frame));
        continue;
      }
      EXPECT_EQ(frame->kind, SocketFrameKind::replyFromHost);
      for (size_t index = 0; index < ids.size(); ++index) {
        if (ids[index] != frame->id || answers[index].envelope) continue;
        EXPECT_TRUE(frame->payload) << calls[index].first << " answered not implemented";
        if (frame->payload) {
          answers[index].envelope =
              FlutterStandardMethodCodec::sharedInstance()->decodeEnvelope(*frame->payload);
        }
        ++answered;
      }
    }
    return answers;
  }

  std::string eventName(const SocketFrame& frame) {
    EXPECT_EQ(frame.channel, kChannel);
    if (!frame.payload) return "?";
    auto call = FlutterStandardMethodCodec::sharedInstance()->decodeMethodCall(*frame.payload);
    EXPECT_EQ(call.method, "onEvent");
    const auto* arguments = call.arguments.asMap();
    EXPECT_TRUE(arguments != nullptr && arguments->size() == 1);
    const Value* name = call.arguments.find("eventName");
    return name != nullptr && name->asString() ? *name->asString() : "?";
  }

  Value call(const std::string& method, Value arguments, Events& events) {
    auto answers = send({{method, std::move(arguments)}}, events);
    if (!answers[0].envelope) {
      ADD_FAILURE() << method << ": the connection closed before the answer";
      return Value();
    }
    if (auto* error = std::get_if<FlutterError>(&*answers[0].envelope)) {
      ADD_FAILURE() << method << " answered " << error->code << ": "
                    << error->message.value_or("");
      return Value();
    }
    return std::get<Value>(*answers[0].envelope);
  }

  void expectSuccess(const std::string& method, Value arguments, const Value& expected,
                     const Events& expectedEvents = {}) {
    Events events;
    EXPECT_EQ(call(method, std::move(arguments), events), expected) << trace_ << method;
    EXPECT_EQ(events, expectedEvents) << trace_ << method << " sent " << describe(events)
                                      << ", expected " << describe(expectedEvents);
  }

  // The main queue runs what the calls left there; the events that sends, and the answers of the
  // queries that follow, are checked against the model.
  void drainAndCheck(const Events& expected) {
    ASSERT_TRUE(dispatch::testing::drainUntilIdle());
    Events events;
    Value visible = call("isVisible", Value(), events);
    EXPECT_EQ(events, expected) << trace_ << "the queued halves sent " << describe(events)
                                << ", expected " << describe(expected);
    EXPECT_EQ(visible, Value(model_->isVisible())) << trace_ << "isVisible";
    checkQueries();
  }

  void checkQueries() {
    Events events;
    EXPECT_EQ(call("isMinimized", Value(), events), Value(model_->isMinimized())) << trace_;
    EXPECT_EQ(call("isMaximized", Value(), events), Value(model_->isZoomed())) << trace_;
    EXPECT_EQ(call("isFullScreen", Value(), events), Value(model_->isFullScreen())) << trace_;
    EXPECT_EQ(call("isFocused", Value(), events), Value(model_->isFocused())) << trace_;
    EXPECT_EQ(call("getBounds", Value(), events), boundsValue(model_->bounds())) << trace_;
    EXPECT_EQ(events, Events{}) << trace_ << "queries sent " << describe(events);
  }

  double randomIn(int low, int high) {
    return std::uniform_int_distribution<int>(low * 1000, high * 1000)(random_) / 1000.0;
  }
  int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
  bool coin() { return pick(2) == 1; }

  // Bounds that keep the window below the top of the visible frame, in whole thousandths.
  Bounds freshBounds() {
    return {randomIn(0, 600), randomIn(26, 300), randomIn(200, 800), randomIn(150, 500)};
  }

  void setBoundsStep() {
    const Bounds before = model_->bounds();
    Bounds next = before;
    ValueMap arguments;
    switch (pick(3)) {
      case 0:
        next = freshBounds();
        arguments = boundsMap(next);
        break;
      case 1:
        next.width = randomIn(200, 800);
        next.height = randomIn(150, 500);
        arguments = ValueMap{{"width", next.width}, {"height", next.height}};
        break;
      default:
        next.x = randomIn(0, 600);
        next.y = randomIn(26, 300);
        arguments = ValueMap{{"x", next.x}, {"y", next.y}};
        break;
    }
    if (coin()) arguments.set("animate", coin());
    trace_ += "setBounds ";
    Events events;
    EXPECT_EQ(call("setBounds", Value(arguments), events), Value(true)) << trace_;
    EXPECT_EQ(events, model_->setBounds(next)) << trace_ << describe(events);
    // What is read back is what was asked for, and from now on the value the model holds.
    auto read = boundsOf(call("getBounds", Value(), events));
    ASSERT_TRUE(read) << trace_;
    EXPECT_EQ(read->x, next.x);
    EXPECT_EQ(read->width, next.width);
    EXPECT_EQ(read->height, next.height);
    EXPECT_NEAR(read->y, next.y, 1e-9) << trace_;
    model_->adopt(*read);
  }

  // A value read and written back changes nothing and sends no event: the whole bounds, the size
  // alone, the position alone, and the size as both limits.
  void roundTripStep() {
    Events events;
    auto read = boundsOf(call("getBounds", Value(), events));
    ASSERT_TRUE(read) << trace_;
    EXPECT_EQ(*read, model_->bounds()) << trace_;
    ValueMap arguments;
    switch (pick(4)) {
      case 0:
        arguments = boundsMap(*read);
        break;
      case 1:
        arguments = ValueMap{{"width", read->width}, {"height", read->height}};
        break;
      case 2:
        arguments = ValueMap{{"x", read->x}, {"y", read->y}};
        break;
      default:
        trace_ += "limits ";
        expectSuccess("setMinimumSize", ValueMap{{"width", read->width}, {"height", read->height}},
                      Value(true));
        expectSuccess("setMaximumSize", ValueMap{{"width", read->width}, {"height", read->height}},
                      Value(true));
        expectSuccess("getBounds", Value(), boundsValue(*read));
        return;
    }
    trace_ += "roundTrip ";
    expectSuccess("setBounds", Value(arguments), Value(true));
    expectSuccess("getBounds", Value(), boundsValue(*read));
  }

  // The visible frame, as the Dart side reads a screen's: the window lands exactly on it, zoomed.
  void screenFrameStep() {
    trace_ += "toVisibleFrame ";
    Events events;
    EXPECT_EQ(call("setBounds", boundsValue(model_->visibleBounds()), events), Value(true));
    EXPECT_EQ(events, model_->setBounds(model_->visibleBounds())) << trace_ << describe(events);
    expectSuccess("getBounds", Value(), boundsValue(model_->visibleBounds()));
  }

  // Requests about the window's visibility, sent together.
  void visibilityStep() {
    static const char* const kRequests[] = {"show", "hide", "minimize", "restore", "focus", "blur"};
    std::vector<std::pair<std::string, Value>> calls;
    Events expected;
    const int count = 1 + pick(3);
    for (int index = 0; index < count; ++index) {
      std::string method = kRequests[pick(6)];
      trace_ += method + (index + 1 < count ? "+" : " ");
      Events sent = method == "show"       ? model_->show()
                    : method == "hide"     ? model_->hide()
                    : method == "minimize" ? model_->minimize()
                    : method == "restore"  ? model_->restore()
                    : method == "focus"    ? model_->focus()
                                           : model_->blur();
      expected.insert(expected.end(), sent.begin(), sent.end());
      calls.emplace_back(method, Value());
    }
    Events events;
    auto answers = send(calls, events);
    for (size_t index = 0; index < answers.size(); ++index) {
      ASSERT_TRUE(answers[index].envelope) << trace_;
      EXPECT_EQ(*answers[index].envelope, FlutterEnvelope(Value(true))) << trace_;
    }
    EXPECT_EQ(events, expected) << trace_ << describe(events) << " vs " << describe(expected);
    drainAndCheck(model_->runQueuedHalves());
  }

  void zoomStep() {
    const bool in = coin();
    trace_ += in ? "maximize " : "unmaximize ";
    expectSuccess(in ? "maximize" : "unmaximize", Value(), Value(true),
                  in ? model_->maximize() : model_->unmaximize());
  }

  void fullScreenStep() {
    const bool wanted = coin();
    trace_ += wanted ? "fullScreen " : "windowed ";
    expectSuccess("setFullScreen", ValueMap{{"isFullScreen", wanted}}, Value(true),
                  model_->setFullScreen(wanted));
  }

  void finishTransitionStep() {
    trace_ += "finishTransition ";
    appkit::testing::finishFullScreenTransition(*window_);
    drainAndCheck(model_->finishTransition());
  }

  void styleStep() {
    static const std::pair<const char*, bool WindowModel::*> kBits[] = {
        {"Resizable", &WindowModel::resizable},
        {"Minimizable", &WindowModel::minimizable},
        {"Closable", &WindowModel::closable},
        {"PreventClose", &WindowModel::preventClose},
        {"Maximizable", &WindowModel::maximizable}};
    const auto& [name, field] = kBits[pick(5)];
    const bool value = coin();
    trace_ += std::string("set") + name + " ";
    expectSuccess(std::string("set") + name, ValueMap{{std::string("is") + name, value}},
                  Value(true));
    (*model_).*field = value;
    for (const auto& [query, held] : kBits) {
      expectSuccess(std::string("is") + query, Value(), Value((*model_).*held));
    }
  }

  // A close the window refuses, or that cannot happen: the window stays.
  void refusedCloseStep() {
    trace_ += "refusedClose ";
    if (model_->closable && !model_->preventClose) {
      expectSuccess("setPreventClose", ValueMap{{"isPreventClose", true}}, Value(true));
      model_->preventClose = true;
    }
    bool closed = false;
    Events expected = model_->close(closed);
    ASSERT_FALSE(closed);
    expectSuccess("close", Value(), Value(true), expected);
    checkQueries();
  }

  // The last step: the application ends, and the call that ended it is answered before the
  // connection closes.
  void endStep() {
    Events expected;
    std::string method = "destroy";
    if (coin()) {
      method = "close";
      trace_ += "close ";
      if (!model_->closable) expectSuccess("setClosable", ValueMap{{"isClosable", true}}, Value(true));
      if (model_->preventClose) {
        expectSuccess("setPreventClose", ValueMap{{"isPreventClose", false}}, Value(true));
      }
      model_->closable = true;
      model_->preventClose = false;
      bool closed = false;
      expected = model_->close(closed);
      ASSERT_TRUE(closed);
    } else {
      trace_ += "destroy ";
    }
    Events events;
    auto answers = send({{method, Value()}}, events);
    ASSERT_TRUE(answers[0].envelope) << trace_ << "the connection closed before the answer";
    EXPECT_EQ(*answers[0].envelope, FlutterEnvelope(Value(true))) << trace_;
    EXPECT_EQ(events, expected) << trace_ << describe(events);
    EXPECT_TRUE(appkit::testing::terminationRequested());
    EXPECT_TRUE(client_->waitForClose()) << "the host keeps the connection after it ended";
  }

  void step() {
    switch (pick(12)) {
      case 0:
      case 1:
        return setBoundsStep();
      case 2:
      case 3:
        return roundTripStep();
      case 4:
        return screenFrameStep();
      case 5:
      case 6:
        return visibilityStep();
      case 7:
        return zoomStep();
      case 8:
        return fullScreenStep();
      case 9:
        if (model_->inTransition()) return finishTransitionStep();
        return fullScreenStep();
      case 10:
        return styleStep();
      default:
        if (pick(3) == 0) return refusedCloseStep();
        return checkQueries();
    }
  }

  socket_testing::TemporaryDirectory directory_;
  std::string path_ = directory_.file("dart-side.sock");
  std::shared_ptr<NSWindow> window_;
  std::shared_ptr<FlutterViewController> controller_;
  std::unique_ptr<socket_testing::SocketClient> client_;
  std::optional<WindowModel> model_;
  std::mt19937 random_;
  bool fractional_screen_ = false;
  uint32_t next_id_ = 1;
  // The steps so far, for the failure messages.
  std::string trace_;
};

TEST_P(WindowModelTest, EveryAnswerAndEventFollowsTheModel) {
  for (int index = 0; index < kStepsPerSeed && !HasFailure(); ++index) {
    // Only the recent steps matter for a failure message.
    if (trace_.size() > 600) trace_.erase(0, trace_.size() - 400);
    step();
  }
  if (!HasFailure()) endStep();
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, WindowModelTest, ::testing::Range(1u, 9u));

}  // namespace
}  // namespace window_control::testing
