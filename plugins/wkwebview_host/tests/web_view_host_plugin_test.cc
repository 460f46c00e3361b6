// Registration, the platform views, the external lookup and the asset lookup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/webkit/webkit.h"
#include "plugins/wkwebview_host/flutter_asset_manager.h"
#include "plugins/wkwebview_host/hwv_web_view_external_api.h"
#include "plugins/wkwebview_host/tests/web_view_host_test_support.h"
#include "plugins/wkwebview_host/web_kit_library/apis/pigeon_api_url_request.h"
#include "plugins/wkwebview_host/web_kit_library/pigeon_instance_manager_api.h"
#include "plugins/wkwebview_host/web_kit_library/web_kit_library_pigeon_codec.h"

namespace wkwebview_host::testing {
namespace {

namespace fs = std::filesystem;
using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;

class WebViewHostPluginTest : public WebViewHostTest {
 protected:
  // Packs the creation params as bytes of the standard message codec, as the engine's
  // platform-views channel expects. A test can therefore send the web view's identifier in either
  // integer width, or a value of any other type, and see how the view factory decodes it.
  flutter::testing::MethodReply createPlatformView(int64_t viewId, const Value& params) {
    ValueMap arguments{
        {Value("id"), Value(viewId)},
        {Value("viewType"), Value(WebViewHostPlugin::kViewType)},
        {Value("params"), FlutterStandardMessageCodec::sharedInstance()->encode(params)}};
    return dart.invokeMethod(flutter::kPlatformViewsChannel, "create", arguments);
  }
};

// The clear channel answering a one-element list holding null shows that the instance manager's
// handlers are installed. The factory is checked under the view type that the Dart widget asks
// for.
TEST_F(WebViewHostPluginTest, RegistrationSetsUpTheApisAndPublishesThePlugin) {
  ASSERT_NE(plugin, nullptr);
  ASSERT_NE(plugin->proxyApiRegistrar(), nullptr);
  EXPECT_FALSE(registrar().ignoreCallsToDart());
  EXPECT_EQ(dart.sendMessage(WebKitLibraryPigeonInstanceManagerApi::kClearChannel, Value(),
                             WebKitLibraryPigeonCodec::sharedInstance()),
            Value(ValueList{Value()}));
  EXPECT_TRUE(engine->platformViews().hasFactory("com.velmora.host/webview"));
}

TEST_F(WebViewHostPluginTest, PlatformViewsShowTheWebViewOfTheIdentifierOfEitherWidth) {
  // Identifier 4 names a web view and 5 an object of another type, so the failing cases below can
  // tell a wrong type apart from an unknown identifier.
  auto web_view = makeObject<WKWebView>(CGRectZero, nullptr);
  instances().registerDartObject(web_view, 4);
  instances().registerDartObject(makeObject<WKPreferences>(), 5);

  // The standard codec may carry 4 as a 32-bit or a 64-bit integer, so both must find the same web
  // view.
  EXPECT_TRUE(createPlatformView(1, Value(int32_t{4})).isSuccess());
  EXPECT_TRUE(createPlatformView(2, Value(int64_t{4})).isSuccess());
  EXPECT_EQ(engine->platformViews().viewForIdentifier(1), web_view);
  EXPECT_EQ(engine->platformViews().viewForIdentifier(2), web_view);

  // No view to show: a clear failure, never a crash.
  for (const Value& params :
       {Value(int64_t{5}), Value(int64_t{77}), Value("4"), Value(4.0), Value(true), Value()}) {
    // Every case reuses view id 3 because none of them creates a view. 5 is not a web view and 77
    // is unregistered. The rest are not integers at all, including a string and a double that both
    // read as 4.
    auto reply = createPlatformView(3, params);
    ASSERT_TRUE(reply.isError()) << params.debugString();
    EXPECT_EQ(reply.error.code, "creation_failed");
  }
}

// Identifiers are looked up in the plugin attached to the given engine. So a fresh engine finds
// nothing, and a detached plugin stops answering even for an identifier that was registered.
TEST_F(WebViewHostPluginTest, OtherNativeCodeFindsOnlyWebViews) {
  auto web_view = makeObject<WKWebView>(CGRectZero, nullptr);
  instances().registerDartObject(web_view, 8);
  instances().registerDartObject(makeObject<WKPreferences>(), 9);
  EXPECT_EQ(HWVWebViewExternalAPI::webViewForIdentifier(8, *engine), web_view);
  EXPECT_EQ(HWVWebViewExternalAPI::webViewForIdentifier(9, *engine), nullptr);
  EXPECT_EQ(HWVWebViewExternalAPI::webViewForIdentifier(10, *engine), nullptr);

  auto other_engine = FlutterEngine::create();
  EXPECT_EQ(HWVWebViewExternalAPI::webViewForIdentifier(8, *other_engine), nullptr);

  plugin->detachFromEngine();
  EXPECT_EQ(HWVWebViewExternalAPI::webViewForIdentifier(8, *engine), nullptr);
}

TEST_F(WebViewHostPluginTest, DetachingRemovesTheHandlersAndForgetsEveryObject) {
  // Kept before detaching, because detaching drops the registrar it comes from.
  auto manager = plugin->proxyApiRegistrar()->instanceManager();
  auto object = makeObject<WKPreferences>();
  instances().registerDartObject(object, 3);
  plugin->detachFromEngine();
  EXPECT_EQ(plugin->proxyApiRegistrar(), nullptr);
  EXPECT_FALSE(manager->isRegistered(*object));
  // No reply at all shows that the handler itself was removed, not merely emptied.
  EXPECT_EQ(dart.sendMessage(WebKitLibraryPigeonInstanceManagerApi::kClearChannel, Value(),
                             WebKitLibraryPigeonCodec::sharedInstance()),
            std::nullopt);

  // A handler that outlives its registrar (one already under way keeps its API) answers an
  // error and touches nothing of the registrar.
  std::shared_ptr<PigeonProxyApi> api;
  {
    // The registrar is destroyed at the end of this scope. `api` is then the only thing left of
    // it, so the message below reaches a handler whose registrar no longer exists.
    auto gone = std::make_shared<ProxyAPIRegistrar>(engine->binaryMessenger(), nullptr);
    api = gone->apiDelegate().pigeonApiURLRequest(*gone);
  }
  PigeonProxyApi::setUpMessageHandlers(engine->binaryMessenger(), api);
  // Identifier 5 and a well-formed URL are valid constructor arguments, so the error can only come
  // from the missing registrar.
  auto reply = dart.sendMessage(channelName("URLRequest", "pigeon_defaultConstructor"),
                                Value(ValueList{Value(int64_t{5}), Value("https://a.test/")}),
                                dartSideCodec());
  ASSERT_TRUE(reply && reply->asList()) << (reply ? reply->debugString() : "no reply");
  EXPECT_EQ(reply->asList()->size(), 3u);  // an error
}

// Builds a bundle in a temporary folder with one asset at
// Contents/Resources/flutter_assets/site/index.html. The manager looks up keys under the
// flutter_assets/ prefix.
class FlutterAssetManagerTest : public ::testing::Test {
 protected:
  FlutterAssetManagerTest() {
    fs::create_directories(bundle_path / "Contents/Resources/flutter_assets/site");
    std::ofstream(bundle_path / "Contents/Resources/flutter_assets/site/index.html") << "<p>";
  }
  // Removes the whole tree, including files that tests add beside the bundle.
  ~FlutterAssetManagerTest() override { fs::remove_all(root); }

  // The process id keeps concurrent runs from sharing, or deleting, each other's folder.
  fs::path root = fs::path(::testing::TempDir()) / ("assets_" + std::to_string(getpid()));
  // The space in the bundle name checks that returned URLs percent-encode it as %20.
  fs::path bundle_path = root / "My App.app";
  FlutterAssetManager assets{std::make_shared<NSBundle>(bundle_path.string()), "flutter_assets/"};
};

TEST_F(FlutterAssetManagerTest, AssetsAreFoundInTheBundleOrNamedRelativeToIt) {
  std::string bundle_url = "file://" + root.string() + "/My%20App.app/";
  EXPECT_EQ(assets.urlForAsset("site/index.html"),
            bundle_url + "Contents/Resources/flutter_assets/site/index.html");
  // Not a resource: the key relative to the bundle's own URL, when something is there.
  fs::create_directories(bundle_path / "flutter_assets/other");
  std::ofstream(bundle_path / "flutter_assets/other/a.js") << "1";
  // With the prefix, site/../other/a.js normalizes to flutter_assets/other/a.js. That path is
  // missing under Resources but present directly in the bundle.
  EXPECT_EQ(assets.urlForAsset("site/../other/a.js"), bundle_url + "flutter_assets/other/a.js");
  EXPECT_EQ(assets.urlForAsset("site/missing.html"), std::nullopt);
  // Nothing outside the bundle is an asset, though it is there.
  std::ofstream(root / "outside.html") << "<p>";
  // With the prefix, four levels up from Contents/Resources reaches root, and two levels up from
  // the bundle's URL does too. So both keys name the file written above, yet neither may be
  // returned.
  EXPECT_EQ(assets.urlForAsset("../../../../outside.html"), std::nullopt);
  EXPECT_EQ(assets.urlForAsset("../../outside.html"), std::nullopt);
  // A key that is no URL gives none.
  EXPECT_EQ(assets.urlForAsset("site/no such.html"), std::nullopt);
}

}  // namespace
}  // namespace wkwebview_host::testing
