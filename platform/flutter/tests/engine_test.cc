// The engine's registrars, textures, platform views and application callbacks.
#include <gtest/gtest.h>

#include <thread>

#include "platform/appkit/ns_application.h"
#include "platform/flutter/flutter.h"
#include "platform/flutter/testing/test_dart_side.h"

namespace {

using flutter::Value;
using flutter::ValueMap;
using flutter::testing::TestDartSide;

// Each copy makes a new 2×2 BGRA pixel buffer, and unregistered counts the unregister callbacks.
class SolidTexture : public FlutterTexture {
 public:
  CVPixelBufferRef copyPixelBuffer() override {
    CVPixelBufferRef buffer;
    CVPixelBufferCreate(2, 2, kCVPixelFormatType_32BGRA, &buffer);
    return buffer;
  }
  void onTextureUnregistered(const std::shared_ptr<FlutterTexture>&) override { ++unregistered; }
  int unregistered = 0;
};

// Ids begin at 1000 or above and then rise by one per registration. Frame notices are counted per
// id, and unregistering calls the texture back once and removes the id.
TEST(EngineTest, TextureIdsStartFarFromSmallCounters) {
  auto engine = FlutterEngine::create();
  auto texture = std::make_shared<SolidTexture>();
  int64_t first = engine->textureRegistry()->registerTexture(texture);
  int64_t second = engine->textureRegistry()->registerTexture(std::make_shared<SolidTexture>());
  EXPECT_GE(first, 1000);
  EXPECT_EQ(second, first + 1);
  engine->textureRegistry()->textureFrameAvailable(first);
  EXPECT_EQ(engine->textures().frameAvailableCount(first), 1);
  EXPECT_EQ(engine->textures().copyPixelBuffer(first)->width(), 2u);
  engine->textureRegistry()->unregisterTexture(first);
  EXPECT_EQ(texture->unregistered, 1);
  EXPECT_FALSE(engine->textures().isRegistered(first));
}

// A second registrar under the same plug-in name comes back null. A published value is found again
// by plug-in name, and asset keys gain the flutter_assets/ prefix, plus packages/<package>/ when a
// package is given.
TEST(EngineTest, RegistrarsPublishValuesAndLookUpAssets) {
  auto engine = FlutterEngine::create();
  auto registrar = engine->registrarForPlugin("SomePlugin");
  ASSERT_NE(registrar, nullptr);
  EXPECT_EQ(engine->registrarForPlugin("SomePlugin"), nullptr);
  auto published = std::make_shared<int>(5);
  registrar->publish(published);
  EXPECT_EQ(engine->valuePublishedByPlugin("SomePlugin"), published);
  EXPECT_EQ(registrar->lookupKeyForAsset("images/a.png"), "flutter_assets/images/a.png");
  EXPECT_EQ(registrar->lookupKeyForAsset("a.png", "pkg"), "flutter_assets/packages/pkg/a.png");
  EXPECT_EQ(registrar->view(), nullptr);  // an engine without a view controller
}

// Records each view id with its decoded creation arguments, and each disposed id. Its arguments
// codec is the standard one the test encodes with.
class LabelFactory : public FlutterPlatformViewFactory {
 public:
  std::shared_ptr<NSView> createWithViewIdentifier(int64_t viewId, const Value& arguments) override {
    created.emplace_back(viewId, arguments);
    return std::make_shared<NSView>();
  }
  std::shared_ptr<const FlutterMessageCodec> createArgsCodec() override {
    return FlutterStandardMessageCodec::sharedInstance();
  }
  void didDisposeViewWithIdentifier(int64_t viewId) override { disposed.push_back(viewId); }
  std::vector<std::pair<int64_t, Value>> created;
  std::vector<int64_t> disposed;
};

TEST(EngineTest, DartSideCreatesAndDisposesPlatformViews) {
  auto engine = FlutterEngine::create();
  TestDartSide dart(engine);
  auto factory = std::make_shared<LabelFactory>();
  dart.registrar("Views").registerViewFactory(factory, "label");
  // params travels as bytes encoded with the factory's own codec, which is how the factory gets
  // Value("text") back.
  auto params = FlutterStandardMessageCodec::sharedInstance()->encode(Value("text"));
  auto create = [&](int32_t id, const char* type) {
    return dart.invokeMethod("flutter/platform_views", "create",
                             Value(ValueMap{{Value("id"), Value(id)},
                                            {Value("viewType"), Value(type)},
                                            {Value("params"), Value(params)}}));
  };
  EXPECT_TRUE(create(3, "label").isSuccess());
  ASSERT_EQ(factory->created.size(), 1u);
  EXPECT_EQ(factory->created[0].second, Value("text"));
  EXPECT_NE(engine->platformViews().viewForIdentifier(3), nullptr);
  // Creating id 3 again fails with recreating_view, and a view type with no registered factory
  // fails with unregistered_view_type. dispose takes the bare id.
  EXPECT_EQ(create(3, "label").error.code, "recreating_view");
  EXPECT_EQ(create(4, "missing").error.code, "unregistered_view_type");
  EXPECT_TRUE(dart.invokeMethod("flutter/platform_views", "dispose", Value(int32_t{3})).isSuccess());
  EXPECT_EQ(engine->platformViews().viewForIdentifier(3), nullptr);
  EXPECT_EQ(factory->disposed, std::vector<int64_t>{3});
}

// Keeps every sink it was given, as a plug-in that forgets to let go of one would.
class KeepingStream : public FlutterStreamHandler {
 public:
  std::optional<FlutterError> onListenWithArguments(const Value&,
                                                    FlutterEventSink events) override {
    sinks.push_back(std::move(events));
    return std::nullopt;
  }
  std::optional<FlutterError> onCancelWithArguments(const Value&) override {
    ++cancels;
    return std::nullopt;
  }
  // Every sink handed over, in order, so the first Dart side's sink comes first.
  std::vector<FlutterEventSink> sinks;
  int cancels = 0;
};

// Hears that its Dart side left, and what the engine had let go of by then.
class SessionPlugin : public FlutterPlugin {
 public:
  SessionPlugin(std::shared_ptr<LabelFactory> factory, std::shared_ptr<KeepingStream> stream)
      : factory_(std::move(factory)), stream_(std::move(stream)) {}
  // Records, at each end, how many views had been disposed and how many streams cancelled by then,
  // which shows the order of the engine's cleanup.
  void dartSideSessionDidEnd() override {
    ends.emplace_back(factory_->disposed.size(), stream_->cancels);
  }
  // Per end: the views disposed and the streams cancelled before it.
  std::vector<std::pair<size_t, int>> ends;

 private:
  std::shared_ptr<LabelFactory> factory_;
  std::shared_ptr<KeepingStream> stream_;
};

// The first Dart side lives only in the inner block, and leaving that block ends its session.
TEST(EngineTest, ADartSideThatLeavesTakesItsViewsAndStreamsWithIt) {
  auto engine = FlutterEngine::create();
  auto factory = std::make_shared<LabelFactory>();
  auto stream = std::make_shared<KeepingStream>();
  FlutterEventChannel("ticks", engine->binaryMessenger()).setStreamHandler(stream);
  auto plugin = std::make_shared<SessionPlugin>(factory, stream);
  auto registrar = engine->registrarForPlugin("Sessions");
  for (const char* name : {"session.a", "session.b"}) {
    // The same plug-in serves two channels, yet the expected ends hold a single entry.
    registrar->addMethodCallDelegate(
        plugin, FlutterMethodChannel::methodChannelWithName(name, registrar->messenger()));
  }
  auto create = [](TestDartSide& dart) {
    return dart.invokeMethod(
        "flutter/platform_views", "create",
        Value(ValueMap{{Value("id"), Value(int32_t{0})}, {Value("viewType"), Value("label")}}));
  };
  std::weak_ptr<NSView> first_view;
  {
    TestDartSide first(engine);
    first.registrar("Views").registerViewFactory(factory, "label");
    ASSERT_TRUE(create(first).isSuccess());
    first_view = engine->platformViews().viewForIdentifier(0);
    ASSERT_TRUE(first.listen("ticks").isSuccess());
  }
  // Its views are disposed and released, their factory told, its stream cancelled once; then
  // the plug-in hears of it, once however many channels it serves.
  EXPECT_TRUE(first_view.expired());
  EXPECT_EQ(factory->disposed, std::vector<int64_t>{0});
  EXPECT_EQ(stream->cancels, 1);
  // {1, 1} means one view was disposed and one cancel happened before the plug-in heard of the
  // end.
  EXPECT_EQ(plugin->ends, (std::vector<std::pair<size_t, int>>{{1, 1}}));

  TestDartSide second(engine);
  EXPECT_TRUE(create(second).isSuccess());
  // The stream the first side listened to is gone for the second side, so its cancel finds
  // nothing.
  EXPECT_EQ(second.cancel("ticks").error.message, "No active stream to cancel");
  // The sink kept from the first side reaches nobody, from any thread; the second side's own does.
  std::thread([&] { stream->sinks[0](Value("stale")); }).join();
  stream->sinks[0](Value("stale"));
  ASSERT_TRUE(second.listen("ticks").isSuccess());
  // This is the sink from the second side's listen, so only it delivers.
  stream->sinks[1](Value("fresh"));
  ASSERT_TRUE(second.waitForEvents("ticks", 1));
  second.drain();
  ASSERT_EQ(second.events("ticks").size(), 1u);
  EXPECT_EQ(second.events("ticks")[0].value(), Value("fresh"));
}

// Counts each of the two protected-data notifications it hears.
class ProtectedDataListener : public FlutterAppLifecycleDelegate {
 public:
  void applicationProtectedDataDidBecomeAvailable(const NSNotification&) override { ++available; }
  void applicationProtectedDataWillBecomeUnavailable(const NSNotification&) override {
    ++unavailable;
  }
  int available = 0;
  int unavailable = 0;
};

TEST(EngineTest, ApplicationDelegatesHearProtectedDataNotifications) {
  auto engine = FlutterEngine::create();
  auto listener = std::make_shared<ProtectedDataListener>();
  engine->registrarForPlugin("Secure")->addApplicationDelegate(listener);
  auto center = NSNotificationCenter::defaultCenter();
  center->postNotificationName(NSApplicationProtectedDataDidBecomeAvailableNotification);
  center->postNotificationName(NSApplicationProtectedDataWillBecomeUnavailableNotification);
  EXPECT_EQ(listener->available, 1);
  EXPECT_EQ(listener->unavailable, 1);
  // After shutDown the delegate hears nothing more, so the count stays 1.
  engine->shutDown();
  center->postNotificationName(NSApplicationProtectedDataDidBecomeAvailableNotification);
  EXPECT_EQ(listener->available, 1);
}

// Each engine has its own channels: a handler set on the first engine's messenger is not found
// through the second engine's Dart side.
TEST(EngineTest, EnginesInOneProcessKeepTheirChannelsApart) {
  auto first = FlutterEngine::create();
  auto second = FlutterEngine::create();
  TestDartSide first_dart(first);
  TestDartSide second_dart(second);
  FlutterMethodChannel(std::string("who"), first->binaryMessenger())
      .setMethodCallHandler([](const FlutterMethodCall&, FlutterResult r) { r(Value("first")); });
  EXPECT_EQ(first_dart.invokeMethod("who", "x").value, Value("first"));
  EXPECT_TRUE(second_dart.invokeMethod("who", "x").isNotImplemented());
}

TEST(EngineTest, PluginsHeldByHandlersAreReleasedAtShutdown) {
  auto engine = FlutterEngine::create();
  struct Plugin : FlutterPlugin {
    std::shared_ptr<FlutterMethodChannel> channel;
  };
  auto plugin = std::make_shared<Plugin>();
  std::weak_ptr<Plugin> weak = plugin;
  auto registrar = engine->registrarForPlugin("Cycle");
  plugin->channel = FlutterMethodChannel::methodChannelWithName("cycle", registrar->messenger());
  registrar->addMethodCallDelegate(plugin, plugin->channel);  // plug-in → channel → plug-in
  // Dropping the test's own owner leaves the plug-in alive through the channel's handler, and only
  // releasing the engine frees it.
  plugin.reset();
  EXPECT_FALSE(weak.expired());
  engine.reset();
  EXPECT_TRUE(weak.expired());
}

class DetachCountingPlugin : public FlutterPlugin {
 public:
  // Counts detaches and remembers which registrar came with the latest one.
  void detachFromEngineForRegistrar(FlutterPluginRegistrar& registrar) override {
    ++detached;
    detached_from = &registrar;
  }
  int detached = 0;
  FlutterPluginRegistrar* detached_from = nullptr;
};

// Shutdown detaches each plug-in once, passing the registrar it was added through. This holds even
// for a plug-in serving two channels, or one whose registrar the test has released. A second
// shutDown and the engine's destruction detach nothing more.
TEST(EngineTest, ShutdownDetachesEveryPluginOnceFromItsRegistrar) {
  auto engine = FlutterEngine::create();
  auto first = std::make_shared<DetachCountingPlugin>();
  auto second = std::make_shared<DetachCountingPlugin>();
  auto first_registrar = engine->registrarForPlugin("First");
  auto second_registrar = engine->registrarForPlugin("Second");
  // One plug-in behind two channels is still one plug-in.
  first_registrar->addMethodCallDelegate(
      first, FlutterMethodChannel::methodChannelWithName("first.a", first_registrar->messenger()));
  first_registrar->addMethodCallDelegate(
      first, FlutterMethodChannel::methodChannelWithName("first.b", first_registrar->messenger()));
  second_registrar->addMethodCallDelegate(
      second, FlutterMethodChannel::methodChannelWithName("second", second_registrar->messenger()));
  second_registrar.reset();  // plug-ins do not keep their registrars

  engine->shutDown();
  EXPECT_EQ(first->detached, 1);
  EXPECT_EQ(first->detached_from, first_registrar.get());
  EXPECT_EQ(second->detached, 1);
  // The test no longer owns this registrar, so only a non-null pointer can be checked, not which
  // object it is.
  EXPECT_NE(second->detached_from, nullptr);
  engine->shutDown();
  engine.reset();
  EXPECT_EQ(first->detached, 1);
  EXPECT_EQ(second->detached, 1);
}

}  // namespace
