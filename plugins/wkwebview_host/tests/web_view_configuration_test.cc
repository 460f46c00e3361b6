// Configurations, preferences, user scripts and script-message handlers through their channels,
// with the version gates on both sides of macOS 11.0.
#include "platform/foundation/testing/foundation_controls.h"
#include "platform/webkit/webkit.h"
#include "plugins/wkwebview_host/tests/web_view_data_test_support.h"
#include "plugins/wkwebview_host/web_kit_library/pigeon_enumerations.h"

namespace wkwebview_host::testing {
namespace {

using flutter::Value;
using flutter::ValueList;

// Fixture that makes a configuration through the channel under identifier 1 and keeps the native
// object, so each test can call methods by reference and read the native state back directly.
class WebViewConfigurationTest : public WebViewDataTest {
 protected:
  // The dynamic_pointer_cast yields null if identifier 1 holds no WKWebViewConfiguration, which
  // the first test asserts before using it.
  WebViewConfigurationTest() {
    call("WKWebViewConfiguration", "pigeon_defaultConstructor", {id(1)});
    configuration = std::dynamic_pointer_cast<WKWebViewConfiguration>(instances().lookupObject(1));
  }
  // Puts the emulated version back at 15.0.0 after each test, so the lower versions set in
  // VersionGatesFrom11 do not remain for the next test.
  ~WebViewConfigurationTest() override {
    foundation::testing::setEmulatedOperatingSystemVersion({15, 0, 0});
  }
  // The failure a version gate returns, e.g. ("WKPreferences.javaScriptEnabled", "< iOS 14.0,
  // macOS 11.0") gives code HWVUnsupportedVersionError with message
  // "`WKPreferences.javaScriptEnabled` requires < iOS 14.0, macOS 11.0.".
  static Value unsupported(const std::string& method, const std::string& requirement) {
    return failure("HWVUnsupportedVersionError",
                   Value("`" + method + "` requires " + requirement + "."));
  }

  std::shared_ptr<WKWebViewConfiguration> configuration;
};

TEST_F(WebViewConfigurationTest, PartsAreSetAndReadBackAnnouncingNewOnes) {
  ASSERT_TRUE(configuration);
  // The preferences were never seen by the Dart side, so the native side names them itself, here
  // 65536, and announces them once on WKPreferences.pigeon_newInstance.
  EXPECT_EQ(call("WKWebViewConfiguration", "getPreferences", {ref(1)}), ok(ref(65536)));
  EXPECT_EQ(instances().lookupObject(65536), configuration->preferences());
  EXPECT_EQ(receivedOn("WKPreferences.pigeon_newInstance").size(), 1u);

  // These are made natively and registered under Dart identifiers 2, 3 and 4 so they can be passed
  // to the setters as references.
  auto controller = makeObject<WKUserContentController>();
  auto store = WKWebsiteDataStore::nonPersistentDataStore();
  auto preferences = makeObject<WKPreferences>();
  instances().registerDartObject(controller, 2);
  instances().registerDartObject(store, 3);
  instances().registerDartObject(preferences, 4);
  EXPECT_EQ(call("WKWebViewConfiguration", "setUserContentController", {ref(1), ref(2)}), ok());
  EXPECT_EQ(call("WKWebViewConfiguration", "setWebsiteDataStore", {ref(1), ref(3)}), ok());
  EXPECT_EQ(call("WKWebViewConfiguration", "setPreferences", {ref(1), ref(4)}), ok());
  EXPECT_EQ(call("WKWebViewConfiguration", "getUserContentController", {ref(1)}), ok(ref(2)));
  EXPECT_EQ(call("WKWebViewConfiguration", "getWebsiteDataStore", {ref(1)}), ok(ref(3)));
  // The preferences set replace the ones read earlier: the getter now answers 4, not 65536.
  EXPECT_EQ(call("WKWebViewConfiguration", "getPreferences", {ref(1)}), ok(ref(4)));
  // The default webpage preferences are new to the Dart side, so they take the next identifier,
  // 65537.
  EXPECT_EQ(call("WKWebViewConfiguration", "getDefaultWebpagePreferences", {ref(1)}),
            ok(ref(65537)));
}

TEST_F(WebViewConfigurationTest, MediaTypesMapToTheirBitsAndInlinePlaybackIsIgnored) {
  auto set_types = [&](AudiovisualMediaType type) {
    EXPECT_EQ(call("WKWebViewConfiguration", "setMediaTypesRequiringUserActionForPlayback",
                   {ref(1), enumerationValue(type)}),
              ok());
    // Reads the native bitmask after each set, so each case checks the mapping and not just the
    // reply.
    return static_cast<uint64_t>(configuration->mediaTypesRequiringUserActionForPlayback());
  };
  EXPECT_EQ(set_types(AudiovisualMediaType::none), 0u);
  EXPECT_EQ(set_types(AudiovisualMediaType::audio), 1u);
  EXPECT_EQ(set_types(AudiovisualMediaType::video), 2u);
  // all maps to every bit set, not to audio plus video (1 | 2 = 3).
  EXPECT_EQ(set_types(AudiovisualMediaType::all), UINT64_MAX);
  // Only the reply is checked; no native state is read back.
  EXPECT_EQ(call("WKWebViewConfiguration", "setAllowsInlineMediaPlayback", {ref(1), Value(true)}),
            ok());
}

TEST_F(WebViewConfigurationTest, VersionGatesFrom11) {
  // The three getters run in this order so the objects are named 65536, 65537 and 65538, which the
  // next line relies on.
  call("WKWebViewConfiguration", "getPreferences", {ref(1)});
  call("WKWebViewConfiguration", "getDefaultWebpagePreferences", {ref(1)});
  call("WKWebViewConfiguration", "getUserContentController", {ref(1)});
  const Value preferences = ref(65536), webpage = ref(65537), controller = ref(65538);

  // At 11.0 the javaScriptEnabled setter, limited to versions below 11.0, is refused, while the
  // calls that need 11.0 pass.
  foundation::testing::setEmulatedOperatingSystemVersion({11, 0, 0});
  EXPECT_EQ(call("WKPreferences", "setJavaScriptEnabled", {preferences, Value(false)}),
            unsupported("WKPreferences.javaScriptEnabled", "< iOS 14.0, macOS 11.0"));
  // The refused call leaves the value as it was.
  EXPECT_TRUE(configuration->preferences()->javaScriptEnabled());
  EXPECT_EQ(call("WKWebpagePreferences", "setAllowsContentJavaScript", {webpage, Value(false)}),
            ok());
  EXPECT_FALSE(configuration->defaultWebpagePreferences()->allowsContentJavaScript());
  EXPECT_EQ(call("WKWebViewConfiguration", "setLimitsNavigationsToAppBoundDomains",
                 {ref(1), Value(true)}),
            ok());
  EXPECT_TRUE(configuration->limitsNavigationsToAppBoundDomains());
  EXPECT_EQ(call("WKUserContentController", "removeAllScriptMessageHandlers", {controller}), ok());

  // 10.15.7 lies just below 11.0, so every gate flips: the old setter passes and the three calls
  // needing 11.0 are refused.
  foundation::testing::setEmulatedOperatingSystemVersion({10, 15, 7});
  EXPECT_EQ(call("WKPreferences", "setJavaScriptEnabled", {preferences, Value(false)}), ok());
  EXPECT_FALSE(configuration->preferences()->javaScriptEnabled());
  EXPECT_EQ(call("WKWebpagePreferences", "setAllowsContentJavaScript", {webpage, Value(true)}),
            unsupported("WKWebpagePreferences.allowsContentJavaScript", "iOS 14.0, macOS 11.0"));
  EXPECT_EQ(call("WKWebViewConfiguration", "setLimitsNavigationsToAppBoundDomains",
                 {ref(1), Value(false)}),
            unsupported("WKWebViewConfiguration.limitsNavigationsToAppBoundDomains",
                        "iOS 14.0, macOS 11.0"));
  // Still true from the earlier set: the refused call changed nothing.
  EXPECT_TRUE(configuration->limitsNavigationsToAppBoundDomains());
  EXPECT_EQ(call("WKUserContentController", "removeAllScriptMessageHandlers", {controller}),
            unsupported("WKUserContentController.removeAllScriptMessageHandlers",
                        "iOS 14.0, macOS 11.0"));
  // This setter has no gate and passes at 10.15.7 as well.
  EXPECT_EQ(
      call("WKPreferences", "setJavaScriptCanOpenWindowsAutomatically", {preferences, Value(true)}),
      ok());
  EXPECT_TRUE(configuration->preferences()->javaScriptCanOpenWindowsAutomatically());
}

TEST_F(WebViewConfigurationTest, UserScriptsAreMadeAddedAndRemoved) {
  // Arguments are the new identifier, the source, the injection time and whether it is for the
  // main frame only.
  EXPECT_EQ(call("WKUserScript", "pigeon_defaultConstructor",
                 {id(5), Value("document.title='t'"),
                  enumerationValue(UserScriptInjectionTime::atDocumentEnd), Value(true)}),
            ok());
  auto script = std::dynamic_pointer_cast<WKUserScript>(instances().lookupObject(5));
  ASSERT_TRUE(script);
  EXPECT_EQ(script->injectionTime(), WKUserScriptInjectionTimeAtDocumentEnd);
  EXPECT_TRUE(script->isForMainFrameOnly());

  // An unknown enumeration value fails the constructor, and the next line checks nothing was
  // registered under 6.
  EXPECT_EQ(
      call("WKUserScript", "pigeon_defaultConstructor",
           {id(6), Value("x"), enumerationValue(UserScriptInjectionTime::unknown), Value(false)}),
      failure("UnknownEnumError", Value("unknown doesn't represent a native value.")));
  EXPECT_FALSE(instances().lookupObject(6));

  auto controller = configuration->userContentController();
  instances().registerDartObject(controller, 7);
  EXPECT_EQ(call("WKUserContentController", "addUserScript", {ref(7), ref(5)}), ok());
  // Compares shared pointers, so the controller holds the very script object made through the
  // channel.
  EXPECT_EQ(controller->userScripts(), (std::vector<std::shared_ptr<WKUserScript>>{script}));
  EXPECT_EQ(call("WKUserContentController", "removeAllUserScripts", {ref(7)}), ok());
  EXPECT_TRUE(controller->userScripts().empty());
}

// Every page load sends a controller's scripts and handler names to its content process, so what
// they keep together is bounded: past it an addition is refused and the controller keeps what it
// had, until the Dart side removes some.
TEST_F(WebViewConfigurationTest, AControllersScriptsAndHandlerNamesKeepABoundedNumberOfBytes) {
  auto controller = configuration->userContentController();
  instances().registerDartObject(controller, 7);
  // 10 << 20 = 10,485,760 bytes (10 MiB) per script: three fit together, and a fourth, bringing
  // the total to 40 MiB, is refused.
  const std::string source(10 << 20, ' ');
  for (int64_t script = 20; script < 24; ++script) {
    ASSERT_EQ(call("WKUserScript", "pigeon_defaultConstructor",
                   {id(script), Value(source),
                    enumerationValue(UserScriptInjectionTime::atDocumentEnd), Value(true)}),
              ok());
  }
  for (int64_t script = 20; script < 23; ++script) {
    EXPECT_EQ(call("WKUserContentController", "addUserScript", {ref(7), ref(script)}), ok());
  }
  auto refused = call("WKUserContentController", "addUserScript", {ref(7), ref(23)});
  // A refusal comes back as a three-element error list, its first element the code.
  ASSERT_TRUE(refused.asList() && refused.asList()->size() == 3) << refused.debugString();
  EXPECT_EQ(refused.asList()->at(0), Value("user_content_too_large"));
  // The refused addition left the three scripts already held.
  EXPECT_EQ(controller->userScripts().size(), 3u);
  call("WKScriptMessageHandler", "pigeon_defaultConstructor", {id(30)});
  // A 3 MiB name (3 << 20 bytes) on top of the 30 MiB of scripts is refused as well, since names
  // count toward the same bound.
  refused = call("WKUserContentController", "addScriptMessageHandler",
                 {ref(7), ref(30), Value(std::string(3 << 20, 'n'))});
  ASSERT_TRUE(refused.asList() && refused.asList()->size() == 3) << refused.debugString();
  EXPECT_TRUE(controller->scriptMessageHandlerNames().empty());
  // A short name still fits under the bound.
  EXPECT_EQ(call("WKUserContentController", "addScriptMessageHandler",
                 {ref(7), ref(30), Value("bridge")}),
            ok());
  // Removing the scripts frees their bytes, so the script refused earlier is then accepted.
  EXPECT_EQ(call("WKUserContentController", "removeAllUserScripts", {ref(7)}), ok());
  EXPECT_EQ(call("WKUserContentController", "addUserScript", {ref(7), ref(23)}), ok());
}

// Fixture with handler 8 added under the name "bridge" to a controller the Dart side knows as 9.
class ScriptMessageHandlerTest : public WebViewConfigurationTest {
 protected:
  ScriptMessageHandlerTest() {
    call("WKScriptMessageHandler", "pigeon_defaultConstructor", {id(8)});
    // The controller member is already made here, since default member initializers run before the
    // constructor body.
    instances().registerDartObject(controller, 9);
    call("WKUserContentController", "addScriptMessageHandler", {ref(9), ref(8), Value("bridge")});
    answerDartCalls("WKScriptMessageHandler.didReceiveScriptMessage");
  }
  void post(const std::string& body) {
    // Fetches the native handler by name and calls it as the platform would on a posted message.
    auto handler = controller->scriptMessageHandlerForName("bridge");
    ASSERT_TRUE(handler);
    handler->userContentController(controller, makeObject<WKScriptMessage>("bridge", body));
  }

  std::shared_ptr<WKUserContentController> controller = makeObject<WKUserContentController>();
};

TEST_F(ScriptMessageHandlerTest, MessagesReachTheDartSideOnALaterTurn) {
  post("hello");
  // Nothing is sent during the post itself; the call reaches the Dart side only when its loop
  // runs.
  EXPECT_TRUE(receivedOn("WKScriptMessageHandler.didReceiveScriptMessage").empty());
  dart.runUntil(
      [&] { return !receivedOn("WKScriptMessageHandler.didReceiveScriptMessage").empty(); });
  auto messages = receivedOn("WKScriptMessageHandler.didReceiveScriptMessage");
  ASSERT_EQ(messages.size(), 1u);
  // Arguments are the handler, the controller and the message, which was announced as new and so
  // named 65536.
  EXPECT_EQ(messages[0].message, Value(ValueList{ref(8), ref(9), ref(65536)}));
  EXPECT_EQ(receivedOn("WKScriptMessage.pigeon_newInstance").size(), 1u);
}

TEST_F(ScriptMessageHandlerTest, FailuresAreOnlyLoggedAndSendNothing) {
  foundation::testing::setLogCapture(true);
  // The first post fails because calls to Dart are ignored; after clearAll the second fails
  // because the handler is no longer in the instance manager.
  registrar().setIgnoreCallsToDart(true);
  post("ignored");
  dart.drain();
  registrar().setIgnoreCallsToDart(false);
  instances().clearAll();
  post("unknown handler");
  dart.drain();
  // The lines are taken before capture is turned off.
  auto lines = foundation::testing::takeLogLines();
  foundation::testing::setLogCapture(false);
  EXPECT_TRUE(receivedOn("WKScriptMessageHandler.didReceiveScriptMessage").empty());
  std::string log;
  for (const auto& line : lines) log += line + "\n";
  EXPECT_NE(log.find("WKScriptMessageHandler.didReceiveScriptMessage: Optional(\"Calls to Dart "
                     "are being ignored.\")"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Callback to `WKScriptMessageHandler.didReceiveScriptMessage` failed because "
                     "native instance was not in the instance manager."),
            std::string::npos)
      << log;
}

TEST_F(ScriptMessageHandlerTest, HandlersAreAddedByNameAndRemoved) {
  // A second handler, identifier 10, to offer under the name already used.
  call("WKScriptMessageHandler", "pigeon_defaultConstructor", {id(10)});
  auto first = controller->scriptMessageHandlerForName("bridge");
  // A second handler under a name in use is refused by the platform, without stopping anything.
  EXPECT_EQ(call("WKUserContentController", "addScriptMessageHandler",
                 {ref(9), ref(10), Value("bridge")}),
            ok());
  // The first handler remains under the name.
  EXPECT_EQ(controller->scriptMessageHandlerForName("bridge"), first);
  EXPECT_EQ(
      call("WKUserContentController", "removeScriptMessageHandler", {ref(9), Value("bridge")}),
      ok());
  // Removal goes by name, leaving no handler under "bridge".
  EXPECT_FALSE(controller->scriptMessageHandlerForName("bridge"));
}

}  // namespace
}  // namespace wkwebview_host::testing
