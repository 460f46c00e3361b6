// Loads of every kind, history, failures and policies, driven through the channels while the web
// view runs its navigations step by step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/foundation/testing/foundation_controls.h"
#include "plugins/wkwebview_host/tests/web_view_test_support.h"

namespace wkwebview_host::testing {
namespace {

namespace fs = std::filesystem;
using flutter::Value;
using flutter::ValueList;
using webkit::testing::WebViewControls;

// Joins a bundle of Flutter assets with the web view fixture, and writes plain files under root:
// site/index.html inside the read-access folder used below, and secret.html outside it.
class WebViewLoadsTest : protected BundleWithAssets, public WebViewTest {
 protected:
  WebViewLoadsTest() {
    // Attached before any test runs, so every load reports its steps to the Dart side.
    attachNavigationDelegate();
    fs::create_directories(root / "files" / "site");
    std::ofstream(root / "files" / "site" / "index.html") << "<title>File</title>";
    std::ofstream(root / "files" / "secret.html") << "<title>Secret</title>";
  }
  // Restores the emulated system version, so a case that changes it cannot leak into the next
  // test.
  ~WebViewLoadsTest() override { foundation::testing::setEmulatedOperatingSystemVersion({15, 0, 0}); }

  static std::string fileUrl(const fs::path& path) { return "file://" + path.string(); }
  // Loads the HTML under `url` and waits for the end.
  void loadPage(const std::string& title, const std::string& url) {
    // The title embedded in the HTML lets a later getTitle tell which page is shown.
    EXPECT_EQ(onWebView("loadHtmlString", {Value("<title>" + title + "</title>"), Value(url)}),
              ok());
    EXPECT_TRUE(settle());
  }
};

TEST_F(WebViewLoadsTest, LoadsOfEveryKindReportEachStepInOrderEachOnItsOwnLaterTurn) {
  webkit::ServedResponse served;
  served.body = "<title>Served</title>";
  webkit::testing::setServedResponse("https://served.test/page", served);
  // Request 10 refers to the response registered above, so the load needs no network.
  ASSERT_EQ(call("URLRequest", "pigeon_defaultConstructor", {id(10), Value("https://served.test/page")}),
            ok());

  struct Load {
    std::string operation;
    ValueList arguments;
    std::string url;
    std::string title;
  };
  // A Flutter asset is expected to load from its real file path inside the bundle.
  const std::string asset_url = fileUrl(assets / "site" / "asset.html");
  const Load loads[] = {
      {"load", {ref(10)}, "https://served.test/page", "Served"},
      {"loadHtmlString", {Value("<title>Html</title>"), Value("https://base.test/")},
       "https://base.test/", "Html"},
      {"loadFileUrl",
       {Value((root / "files/site/index.html").string()), Value((root / "files/site").string())},
       fileUrl(root / "files/site/index.html"), "File"},
      {"loadFlutterAsset", {Value("site/asset.html")}, asset_url, "Asset"},
  };
  for (const auto& load : loads) {
    SCOPED_TRACE(load.operation);
    received->clear();
    // Holding steps makes the web view advance one navigation step per release, so each step's
    // delegate calls can be counted separately.
    WebViewControls::holdSteps(*webView);
    ASSERT_EQ(onWebView(load.operation, load.arguments), ok());
    std::vector<size_t> calls_per_step;
    // The cap of eight releases guards against a navigation that never ends; five steps are
    // expected.
    while (WebViewControls::pendingNavigations(*webView) > 0 && calls_per_step.size() < 8) {
      size_t before = delegateCalls().size();
      WebViewControls::releaseStep(*webView);
      // Nothing reaches Dart during the release itself. Each step's call is posted to a later turn
      // and only shows after the drain.
      EXPECT_EQ(delegateCalls().size(), before) << "called inside the release";
      dart.drain();
      calls_per_step.push_back(delegateCalls().size() - before);
    }
    // Releasing whatever remains keeps a held step from stalling the next load.
    WebViewControls::releaseSteps(*webView);
    // Action policy, provisional start, response policy, commit (silent), finish.
    EXPECT_EQ(calls_per_step, (std::vector<size_t>{1, 1, 1, 0, 1}));
    EXPECT_EQ(delegateCalls(),
              (std::vector<std::string>{"decidePolicyForNavigationAction",
                                        "didStartProvisionalNavigation",
                                        "decidePolicyForNavigationResponse", "didFinishNavigation"}));
    EXPECT_EQ(lastDelegateCall("didStartProvisionalNavigation"),
              (ValueList{ref(kNavigationDelegate), ref(kWebView), Value(load.url)}));
    EXPECT_EQ(lastDelegateCall("didFinishNavigation"),
              (ValueList{ref(kNavigationDelegate), ref(kWebView), Value(load.url)}));
    // The action is announced, with its request, before the question about it.
    std::vector<std::string> order;
    // Channel names in arrival order. The announcement must come first so that the policy call can
    // refer to the action by an identifier Dart already knows.
    for (const auto& message : *received) order.push_back(message.channel);
    auto announced = std::find(order.begin(), order.end(), "WKNavigationAction.pigeon_newInstance");
    auto asked = std::find(order.begin(), order.end(),
                           "WKNavigationDelegate.decidePolicyForNavigationAction");
    EXPECT_LT(announced, asked);
    EXPECT_EQ(onWebView("getTitle"), ok(Value(load.title)));
    EXPECT_EQ(onWebView("getUrl"), ok(Value(load.url)));
    EXPECT_EQ(onWebView("getEstimatedProgress"), ok(Value(1.0)));
  }
}

TEST_F(WebViewLoadsTest, FilesLoadWithinTheirReadAccessFolderOnly) {
  const std::string index = (root / "files/site/index.html").string();
  // A read-access path that names the file itself still lets it load.
  EXPECT_EQ(onWebView("loadFileUrl", {Value(index), Value(index)}), ok());
  ASSERT_TRUE(settle());
  EXPECT_EQ(onWebView("getTitle"), ok(Value("File")));

  // secret.html lies outside the site folder given as read access. Its load fails provisionally
  // and leaves the previous page shown.
  EXPECT_EQ(onWebView("loadFileUrl", {Value((root / "files/secret.html").string()),
                                      Value((root / "files/site").string())}),
            ok());
  ASSERT_TRUE(settle());
  EXPECT_EQ(onWebView("getTitle"), ok(Value("File")));
  // The page shown is still the last one, and so is the URL answered.
  EXPECT_EQ(onWebView("getUrl"), ok(Value(fileUrl(root / "files/site/index.html"))));
  auto failed = lastDelegateCall("didFailProvisionalNavigation");
  ASSERT_EQ(failed.size(), 3u);
  auto errors = receivedOn("NSError.pigeon_newInstance");
  ASSERT_FALSE(errors.empty());
  const auto& error = *errors.back().message.asList();
  // The failure call refers to the error by the identifier it was announced with. That identifier
  // is the first element of the announcement, followed by code and domain.
  EXPECT_EQ(failed[2], refTo(error[0]));
  EXPECT_EQ(error[1], Value(int64_t{-1102}));
  EXPECT_EQ(error[2], Value("NSURLErrorDomain"));

  // Neither path is checked before the load; a missing file fails the navigation.
  EXPECT_EQ(onWebView("loadFileUrl", {Value((root / "files/none.html").string()),
                                      Value((root / "files").string())}),
            ok());
  ASSERT_TRUE(settle());
  // A missing file fails with a different code from a file outside the read-access folder.
  EXPECT_EQ((*receivedOn("NSError.pigeon_newInstance").back().message.asList())[1],
            Value(int64_t{-1100}));
  // A device is no page: the load fails instead of reading forever.
  EXPECT_EQ(onWebView("loadFileUrl", {Value("/dev/zero"), Value("/dev")}), ok());
  ASSERT_TRUE(settle());
  EXPECT_EQ((*receivedOn("NSError.pigeon_newInstance").back().message.asList())[1],
            Value(int64_t{-1102}));
  // An asset that is not in the bundle fails before anything loads.
  auto missing = onWebView("loadFlutterAsset", {Value("site/missing page.html")});
  // Unlike file loads, a missing asset is answered on the call itself. The path in the message
  // carries the flutter_assets/ prefix.
  EXPECT_EQ(missing, failure("HWVURLParsingError",
                             Value("Failed to find asset with filepath: "
                                   "`flutter_assets/site/missing page.html`.")));
}

// Keys that climb above the bundle, and an absolute path, are treated as missing. The message
// repeats each key unchanged after the prefix.
TEST_F(WebViewLoadsTest, AssetsMissingFromTheBundleAnswerTheParsingErrorAndLoadNothing) {
  for (const std::string asset :
       {"site/missing.html", "../../../../files/site/index.html", "../../../../files/site/index",
        "/etc/hostname"}) {
    SCOPED_TRACE(asset);
    EXPECT_EQ(onWebView("loadFlutterAsset", {Value(asset)}),
              failure("HWVURLParsingError",
                      Value("Failed to find asset with filepath: `flutter_assets/" + asset + "`.")));
  }
  // No delegate calls after settling shows that none of the four calls started a navigation.
  ASSERT_TRUE(settle());
  EXPECT_TRUE(delegateCalls().empty());
}

TEST_F(WebViewLoadsTest, TextHoldingANulIsNeverAURLOrAPath) {
  using namespace std::string_literals;
  // Each names an existing page up to its NUL.
  const std::string index = (root / "files/site/index.html").string();
  // The first element of an error reply is its code. Here the constructor itself yields no
  // request, so the failure is its null result.
  EXPECT_EQ(call("URLRequest", "pigeon_defaultConstructor",
                 {id(20), Value("https://served.test/page\0evil"s)}).asList()->front(),
            Value("ConstructorReturnedNullError"));
  EXPECT_EQ(onWebView("loadHtmlString", {Value("<title>Html</title>"),
                                         Value("https://base.test/\0evil"s)}).asList()->front(),
            Value("invalid-argument"));
  EXPECT_EQ(onWebView("loadFlutterAsset", {Value("site/asset.html\0.evil"s)}).asList()->front(),
            Value("HWVURLParsingError"));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(delegateCalls().empty());

  // A path is not checked before the load; its navigation fails.
  EXPECT_EQ(onWebView("loadFileUrl", {Value(index + "\0.evil"s), Value((root / "files").string())}),
            ok());
  ASSERT_TRUE(settle());
  EXPECT_EQ(delegateCalls().back(), "didFailProvisionalNavigation");
  // This code differs from those of the missing and the unreadable file.
  EXPECT_EQ((*receivedOn("NSError.pigeon_newInstance").back().message.asList())[1],
            Value(int64_t{-1002}));
  // A NUL at the end of the read-access path fails the navigation too, though the file itself is
  // readable.
  EXPECT_EQ(onWebView("loadFileUrl", {Value(index), Value((root / "files/site").string() + "\0"s)}),
            ok());
  ASSERT_TRUE(settle());
  EXPECT_EQ(delegateCalls().back(), "didFailProvisionalNavigation");
  // A success with no value: no load in this test has shown a page.
  EXPECT_EQ(onWebView("getTitle"), ok());
}

TEST_F(WebViewLoadsTest, HistoryGoesBackForwardAndReloadsThroughTheChannels) {
  // A fresh web view has no history.
  EXPECT_EQ(onWebView("canGoBack"), ok(Value(false)));
  loadPage("A", "https://a.test/");
  loadPage("B", "https://b.test/");
  EXPECT_EQ(onWebView("canGoBack"), ok(Value(true)));
  EXPECT_EQ(onWebView("canGoForward"), ok(Value(false)));

  EXPECT_EQ(onWebView("goBack"), ok());
  ASSERT_TRUE(settle());
  EXPECT_EQ(onWebView("getUrl"), ok(Value("https://a.test/")));
  EXPECT_EQ(onWebView("canGoForward"), ok(Value(true)));
  // The action of a history move says what kind of move it was.
  auto actions = receivedOn("WKNavigationAction.pigeon_newInstance");
  ASSERT_FALSE(actions.empty());
  // The navigation type is the last element of the action's announcement.
  EXPECT_EQ(actions.back().message.asList()->back(), enumerationValue(NavigationType::backForward));

  EXPECT_EQ(onWebView("reload"), ok());
  ASSERT_TRUE(settle());
  EXPECT_EQ(receivedOn("WKNavigationAction.pigeon_newInstance").back().message.asList()->back(),
            enumerationValue(NavigationType::reload));
  // Reload reloads the current page, A, and keeps B as the forward entry.
  EXPECT_EQ(lastDelegateCall("didFinishNavigation").at(2), Value("https://a.test/"));
  EXPECT_EQ(onWebView("canGoForward"), ok(Value(true)));

  EXPECT_EQ(onWebView("goForward"), ok());
  ASSERT_TRUE(settle());
  EXPECT_EQ(onWebView("getTitle"), ok(Value("B")));
  EXPECT_EQ(onWebView("canGoForward"), ok(Value(false)));
  // Nothing ahead: a success that does nothing.
  size_t calls = delegateCalls().size();
  // The delegate call count is taken first, so the drain shows that no navigation started.
  EXPECT_EQ(onWebView("goForward"), ok());
  dart.drain();
  EXPECT_EQ(delegateCalls().size(), calls);
}

TEST_F(WebViewLoadsTest, TheUrlSentIsTheOneTheWebViewHasWhenTheCallIsMade) {
  loadPage("Old", "https://old.test/");
  WebViewControls::holdSteps(*webView);
  EXPECT_EQ(onWebView("loadHtmlString", {Value("<title>New</title>"), Value("https://new.test/")}),
            ok());
  WebViewControls::releaseStep(*webView);  // the action's policy
  dart.drain();
  ASSERT_EQ(WebViewControls::currentStep(*webView), webkit::NavigationStep::provisionalStart);

  // WebKit reports a finish while the URL is still the old one; the provisional start, queued
  // ahead of the call, moves the URL on before the call is made.
  WebViewControls::releaseStep(*webView);
  // Calls the delegate directly with a null navigation, as WebKit would report that early finish.
  auto delegate = webView->navigationDelegate();
  ASSERT_EQ(webView->URL()->absoluteString(), "https://old.test/");
  delegate->didFinishNavigation(webView, nullptr);
  dart.drain();
  // The new URL is sent because the call reads the web view's URL when it runs, after the queued
  // provisional start.
  EXPECT_EQ(lastDelegateCall("didFinishNavigation").at(2), Value("https://new.test/"));
  WebViewControls::releaseSteps(*webView);
  ASSERT_TRUE(settle());
}

TEST_F(WebViewLoadsTest, FailuresAfterTheCommitAnnounceTheErrorBeforeTheCall) {
  WebViewControls::holdSteps(*webView);
  EXPECT_EQ(onWebView("loadHtmlString", {Value("<title>Half</title>"), Value()}), ok());
  // Releases at most eight steps, draining each, until the navigation reaches its finish step
  // after the commit.
  for (int step = 0; step < 8 && WebViewControls::currentStep(*webView) !=
                                      webkit::NavigationStep::finish; ++step) {
    WebViewControls::releaseStep(*webView);
    dart.drain();
  }
  ASSERT_EQ(WebViewControls::currentStep(*webView), webkit::NavigationStep::finish);
  // Cleared here so that the checks below see only the failure's messages.
  received->clear();
  WebViewControls::failNavigation(
      *webView, NSError::errorWithDomain(
                    "TestDomain", 42,
                    AnyValue::Dictionary{{"NSLocalizedDescription", "went wrong"}}));
  WebViewControls::releaseSteps(*webView);
  ASSERT_TRUE(settle());
  ASSERT_GE(received->size(), 2u);
  // The error is announced before the failure call, with its identifier, code, domain and user
  // info, so the call can refer to it.
  EXPECT_EQ((*received)[0].channel, "NSError.pigeon_newInstance");
  flutter::ValueMap user_info{{Value("NSLocalizedDescription"), Value("went wrong")}};
  const auto& announced = *(*received)[0].message.asList();
  EXPECT_EQ(announced.size(), 4u);
  EXPECT_EQ(ValueList(announced.begin() + 1, announced.end()),
            (ValueList{Value(int64_t{42}), Value("TestDomain"), Value(user_info)}));
  EXPECT_EQ((*received)[1].channel, "WKNavigationDelegate.didFailNavigation");
  EXPECT_EQ(lastDelegateCall("didFailNavigation"),
            (ValueList{ref(kNavigationDelegate), ref(kWebView), refTo(announced[0])}));
  // Only the failure was sent after the clear: it replaces the finish.
  EXPECT_EQ(delegateCalls().size(), 1u) << "no finish after a failure";
}

TEST_F(WebViewLoadsTest, AnEndedContentProcessIsReportedOnALaterTurn) {
  WebViewControls::holdSteps(*webView);
  EXPECT_EQ(onWebView("loadHtmlString", {Value("<p>"), Value()}), ok());
  // Advances to the response-policy step, before the commit, releasing at most four times.
  for (int guard = 0;
       WebViewControls::currentStep(*webView) != webkit::NavigationStep::responsePolicy &&
       guard < 4;
       ++guard) {
    WebViewControls::releaseStep(*webView);
    dart.drain();
  }
  received->clear();
  WebViewControls::terminateWebContentProcess(*webView);
  // Termination is not reported within the call that ends the process.
  EXPECT_TRUE(receivedOn("WKNavigationDelegate.webViewWebContentProcessDidTerminate").empty());
  dart.drain();
  // The load it stopped fails first.
  EXPECT_EQ(delegateCalls(), (std::vector<std::string>{"didFailProvisionalNavigation",
                                                       "webViewWebContentProcessDidTerminate"}));
  EXPECT_EQ(lastDelegateCall("webViewWebContentProcessDidTerminate"),
            (ValueList{ref(kNavigationDelegate), ref(kWebView)}));
  // The ended process leaves no navigation pending, so releasing the held steps afterwards is
  // harmless.
  EXPECT_EQ(WebViewControls::pendingNavigations(*webView), 0u);
  WebViewControls::releaseSteps(*webView);
}

// A download, a refusal and every failure of the call end the navigation alike: its frame's load
// is interrupted (a download is not modelled), as the platform ends it.
TEST_F(WebViewLoadsTest, DownloadsRefusalsAndEveryFailureInterruptTheLoad) {
  loadPage("Start", "https://start.test/");
  auto allow_action = ok(enumerationValue(NavigationActionPolicy::allow));
  struct Case {
    std::optional<Value> responseReply;
    NSOperatingSystemVersion os;
  };
  // Downloads are tried on two emulated system versions. The other six replies are each treated as
  // a refusal: a cancel, a Dart error, a success with no value, a string instead of an enumeration
  // value, an empty list and no reply at all.
  const Case cases[] = {
      {ok(enumerationValue(NavigationResponsePolicy::download)), {11, 3, 0}},
      {ok(enumerationValue(NavigationResponsePolicy::download)), {11, 2, 0}},
      {ok(enumerationValue(NavigationResponsePolicy::cancel)), {15, 0, 0}},
      {failure("oops", Value("no")), {15, 0, 0}},
      {ok(), {15, 0, 0}},
      {ok(Value("allow")), {15, 0, 0}},
      {ValueList{}, {15, 0, 0}},
      {std::nullopt, {15, 0, 0}},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.responseReply ? test_case.responseReply->debugString() : "no reply");
    foundation::testing::setEmulatedOperatingSystemVersion(test_case.os);
    // The action is always allowed, so only the response policy decides each case.
    answerPolicies(allow_action, test_case.responseReply);
    received->clear();
    EXPECT_EQ(onWebView("loadHtmlString", {Value("<title>Next</title>"), Value("https://next.test/")}),
              ok());
    ASSERT_TRUE(settle());
    // The title is still Start, so nothing of the refused page was shown.
    EXPECT_EQ(onWebView("getTitle"), ok(Value("Start")));
    auto calls = delegateCalls();
    ASSERT_EQ(calls.back(), "didFailProvisionalNavigation");
    // Every case ends with the same error code, whatever the reply was.
    EXPECT_EQ((*receivedOn("NSError.pigeon_newInstance").back().message.asList())[1],
              Value(int64_t{102}));
  }
  // Ignored calls and a delegate the Dart side let go of cancel too, and send nothing.
  foundation::testing::setEmulatedOperatingSystemVersion({15, 0, 0});
  answerPolicies(allow_action, ok(enumerationValue(NavigationResponsePolicy::allow)));
  // With calls to Dart ignored, no policy question goes out, yet the load still ends.
  registrar().setIgnoreCallsToDart(true);
  received->clear();
  onWebView("loadHtmlString", {Value("<title>Ignored</title>"), Value()});
  ASSERT_TRUE(settle());
  registrar().setIgnoreCallsToDart(false);
  EXPECT_TRUE(received->empty());
  // Holding the delegate keeps it attached, while clearAll drops every identifier. The Dart side
  // then knows neither the delegate nor the web view.
  auto still_attached = webView->navigationDelegate();
  instances().clearAll();
  // Loaded directly on the web view, because no channel call can name it once its identifier is
  // gone.
  webView->loadHTMLString("<title>Forgotten</title>", nullptr);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(delegateCalls().empty());
  EXPECT_EQ(webView->title(), "Start");
}

}  // namespace
}  // namespace wkwebview_host::testing
