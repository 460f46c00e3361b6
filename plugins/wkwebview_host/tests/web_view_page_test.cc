// What the page does, through the channels: script results of every kind and their errors, user
// scripts and the messages they post, and requests for new windows.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/webkit/wk_error.h"
#include "plugins/wkwebview_host/tests/web_view_test_support.h"

namespace wkwebview_host::testing {
namespace {

using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;

class WebViewPageTest : public WebViewTest {
 protected:
  // Sends "evaluateJavaScript" for the fixture's web view, since onWebView puts ref(kWebView)
  // first, and returns the whole channel reply: ok(...) on success or a failure list.
  Value evaluate(const std::string& script) {
    return onWebView("evaluateJavaScript", {Value(script)});
  }
  // The fields of the error that the last failed evaluation carried as details.
  ValueList lastErrorFields() {
    // Uses the newest NSError announcement, so it reflects only the latest failure. It returns an
    // empty list when none was announced, which is why callers check the size before indexing.
    auto errors = receivedOn("NSError.pigeon_newInstance");
    if (errors.empty()) return {};
    return *errors.back().message.asList();
  }
};

// Integral results come back as int64, so 2^53 = 9007199254740992 is expected as an integer.
// Undefined (`void 0`) comes back as an empty ok().
TEST_F(WebViewPageTest, NumbersStringsAndBooleansComeBackAsTheyAreAndTheRestAsDescriptions) {
  EXPECT_EQ(evaluate("Math.pow(2, 53)"), ok(Value(int64_t{9007199254740992})));
  EXPECT_EQ(evaluate("-2.5"), ok(Value(-2.5)));
  EXPECT_EQ(evaluate("'line\\nbreak \\u00e9'"), ok(Value("line\nbreak \xC3\xA9")));
  EXPECT_EQ(evaluate("1 > 2"), ok(Value(false)));
  EXPECT_EQ(evaluate("void 0"), ok());

  ::testing::internal::CaptureStdout();
  // An object has no direct channel type, so its platform description string comes back instead.
  // Capturing stdout collects the debug line the host prints for it.
  EXPECT_EQ(evaluate("({a: 1})"), ok(Value("{\n    a = 1;\n}")));
  EXPECT_EQ(evaluate("[[1], {b: null}]"),
            ok(Value("(\n    (\n        1\n    ),\n    {\n        b = <null>;\n    }\n)")));
  std::string printed = ::testing::internal::GetCapturedStdout();
  // In the printed debug line, the description sits inside quotes with its newline escaped as \n.
  // So the search is for the escaped form of the first description, `{a: 1}`.
  EXPECT_NE(printed.find("\"Return type of evaluateJavaScript is not directly supported: "
                         "{\\n    a = 1;\\n}. Returned description of value.\"\n"),
            std::string::npos)
      << printed;
}

// A description names one value only, as the platform writes it: a string that is not one plain
// word is quoted and escaped, so that none reads as two strings, as structure or as another
// string; numbers are written in their shortest form.
TEST_F(WebViewPageTest, ADescriptionReadsBackAsTheOneValueItDescribes) {
  ::testing::internal::CaptureStdout();
  struct Case {
    const char* script;
    const char* description;
  };
  // The second case would read as two elements `a` and `b` if it were not quoted. Its quotes and
  // the escaped \n keep it one string. Numbers use their shortest form, e.g. 1e21 becomes 1e+21
  // and 1/3 becomes 0.3333333333333333.
  const Case cases[] = {
      {"['a', 'b']", "(\n    a,\n    b\n)"},
      {"['a,\\n    b']", "(\n    \"a,\\n    b\"\n)"},
      {"[{'k = v;\\n    x': 'say \"hi\" \\\\ now\\t'}]",
       "(\n    {\n        \"k = v;\\n    x\" = \"say \\\"hi\\\" \\\\ now\\t\";\n    }\n)"},
      {"({plain_09: ''})", "{\n    plain_09 = \"\";\n}"},
      {"['', '<null>', null, 'nil', '\\u00e9\\ud83d\\ude00']",
       "(\n    \"\",\n    \"<null>\",\n    <null>,\n    nil,\n    \"\\U00e9\\Ud83d\\Ude00\"\n)"},
      {"[0.1, -2.5, 1e21, 5e-324, 1/3]",
       "(\n    0.1,\n    -2.5,\n    1e+21,\n    5e-324,\n    0.3333333333333333\n)"},
  };
  std::vector<Value> replies;
  // All replies are collected while stdout is captured, and the capture is then discarded. The
  // debug lines are not under test here.
  for (const Case& c : cases) replies.push_back(evaluate(c.script));
  ::testing::internal::GetCapturedStdout();
  for (size_t i = 0; i < replies.size(); ++i) {
    const ValueList* reply = replies[i].asList();
    // A successful reply is a one-element list holding the description. Any other shape becomes
    // "no description", so the failure names the script.
    const std::string* text = reply && reply->size() == 1 ? reply->at(0).asString() : nullptr;
    EXPECT_EQ(text ? *text : "no description", cases[i].description) << cases[i].script;
  }
}

TEST_F(WebViewPageTest, ThrownErrorsAndUnsupportedResultsCarryWebKitsErrorAsDetails) {
  struct Case {
    const char* script;
    int64_t code;
  };
  // Two scripts throw and one returns a Date, which has no supported result type. All three must
  // fail the same way and differ only in the code.
  for (const Case& test_case :
       {Case{"throw new RangeError('far')", WKErrorJavaScriptExceptionOccurred},
        Case{"undefinedName + 1", WKErrorJavaScriptExceptionOccurred},
        Case{"new Date(0)", WKErrorJavaScriptResultTypeIsUnsupported}}) {
    SCOPED_TRACE(test_case.script);
    auto reply = evaluate(test_case.script);
    auto fields = lastErrorFields();
    // ASSERT rather than EXPECT, so indexing the four fields (identifier, code, domain, user info)
    // below cannot run past the end.
    ASSERT_EQ(fields.size(), 4u);
    // The failure's details are a reference to the NSError just announced, matched through its
    // identifier in fields[0].
    EXPECT_EQ(reply, failure("HWVEvaluateJavaScriptError", Value("Failed evaluating JavaScript."),
                             refTo(fields[0])));
    EXPECT_EQ(fields[1], Value(test_case.code));
    EXPECT_EQ(fields[2], Value("WKErrorDomain"));
  }
  // After the loop, the last error is the Date case. Its user info is expected to hold exactly one
  // entry.
  auto unsupported = lastErrorFields();
  ASSERT_NE(unsupported.at(3).asMap(), nullptr);
  EXPECT_EQ(unsupported.at(3).asMap()->size(), 1u);
  // The thrown case is run again so its user info can be inspected. That user info carries the
  // exception text "RangeError: far".
  evaluate("throw new RangeError('far')");
  auto thrown = lastErrorFields();
  const auto* user_info = thrown.at(3).asMap();
  ASSERT_NE(user_info, nullptr);
  ASSERT_NE(user_info->find(Value("WKJavaScriptExceptionMessage")), nullptr);
  EXPECT_EQ(*user_info->find(Value("WKJavaScriptExceptionMessage")), Value("RangeError: far"));
}

TEST_F(WebViewPageTest, UserScriptsPostMessagesThatArriveLaterWithTheirBodies) {
  // Identifiers 30 to 32 stay clear of the fixture's 1 to 3.
  constexpr int64_t kController = 30, kHandler = 31, kScript = 32;
  // Registers the controller that the fixture's web view already owns, so Dart-side references
  // under kController reach that same object.
  instances().registerDartObject(webView->configuration()->userContentController(), kController);
  ASSERT_EQ(call("WKScriptMessageHandler", "pigeon_defaultConstructor", {id(kHandler)}), ok());
  ASSERT_EQ(call("WKUserContentController", "addScriptMessageHandler",
                 {ref(kController), ref(kHandler), Value("bridge")}),
            ok());
  ASSERT_EQ(call("WKUserScript", "pigeon_defaultConstructor",
                 {id(kScript),
                  Value("window.webkit.messageHandlers.bridge.postMessage("
                        "{title: document.title, list: [1, 2.5, null, 'x']});"),
                  enumerationValue(UserScriptInjectionTime::atDocumentEnd), Value(true)}),
            ok());
  ASSERT_EQ(call("WKUserContentController", "addUserScript", {ref(kController), ref(kScript)}),
            ok());
  // Has the Dart side answer the host's didReceiveScriptMessage calls.
  answerDartCalls("WKScriptMessageHandler.didReceiveScriptMessage");

  // The user script runs at document end and posts the title "Page" through the "bridge" handler.
  // settle then runs the main queue until the load is done.
  onWebView("loadHtmlString", {Value("<title>Page</title>"), Value()});
  ASSERT_TRUE(settle());
  auto delivered = receivedOn("WKScriptMessageHandler.didReceiveScriptMessage");
  ASSERT_EQ(delivered.size(), 1u);
  auto announced = receivedOn("WKScriptMessage.pigeon_newInstance");
  ASSERT_EQ(announced.size(), 1u);
  const auto& fields = *announced[0].message.asList();
  // The delivered call holds the handler, the controller and a reference to the WKScriptMessage
  // announced just before it.
  EXPECT_EQ(delivered[0].message, (ValueList{ref(kHandler), ref(kController), refTo(fields[0])}));
  // The body keeps JavaScript types: 1 as int64, 2.5 as a double, and null as an empty Value.
  ValueMap body{
      {Value("title"), Value("Page")},
      {Value("list"), Value(ValueList{Value(int64_t{1}), Value(2.5), Value(), Value("x")})}};
  EXPECT_EQ(fields[1], Value("bridge"));
  EXPECT_EQ(fields[2], Value(body)) << fields[2].debugString();
  EXPECT_EQ(evaluate("document.title"), ok(Value("Page")));

  // A script of the Dart side posts too; a name nobody registered is an error of the script.
  EXPECT_EQ(evaluate("window.webkit.messageHandlers.bridge.postMessage(true); 'posted'"),
            ok(Value("posted")));
  // A post from an evaluated script reaches the Dart side only after queued work runs. drain lets
  // the count reach 2.
  dart.drain();
  EXPECT_EQ(receivedOn("WKScriptMessageHandler.didReceiveScriptMessage").size(), 2u);
  // The name "other" was never registered, so the script throws. The reply is the three-element
  // failure list.
  EXPECT_EQ(evaluate("window.webkit.messageHandlers.other.postMessage(1)").asList()->size(), 3u);
  EXPECT_EQ(call("WKUserContentController", "removeScriptMessageHandler",
                 {ref(kController), Value("bridge")}),
            ok());
  // After removal, the page no longer sees a "bridge" handler.
  EXPECT_EQ(evaluate("typeof window.webkit.messageHandlers.bridge"), ok(Value("undefined")));
}

TEST_F(WebViewPageTest, ScriptsThatFillTheHeapOrNeverEndFailOnlyTheirOwnCalls) {
  constexpr int64_t kController = 50, kHandler = 51;
  instances().registerDartObject(webView->configuration()->userContentController(), kController);
  ASSERT_EQ(call("WKScriptMessageHandler", "pigeon_defaultConstructor", {id(kHandler)}), ok());
  // Registers ten handlers under names handler0 to handler9 on one controller.
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(call("WKUserContentController", "addScriptMessageHandler",
                   {ref(kController), ref(kHandler), Value("handler" + std::to_string(i))}),
              ok());
  }
  // A 50 ms budget cuts off the endless loop. The budget is raised back to 60 s right after, and a
  // later evaluation must still succeed.
  webkit::testing::WebViewControls::setScriptTimeBudget(*webView, std::chrono::milliseconds(50));
  // Accepts only the evaluation failure list: three elements whose first is
  // HWVEvaluateJavaScriptError.
  auto failsWithItsOwnError = [&](const std::string& script) {
    auto reply = evaluate(script);
    const auto* fields = reply.asList();
    return fields != nullptr && fields->size() == 3 &&
           fields->front() == Value("HWVEvaluateJavaScriptError");
  };
  EXPECT_TRUE(failsWithItsOwnError("while (true) {}"));
  webkit::testing::WebViewControls::setScriptTimeBudget(*webView, std::chrono::seconds(60));
  EXPECT_EQ(evaluate("'still here'"), ok(Value("still here")));

  // Pushes arrays starting at 1 << 24 = 16,777,216 bytes and halves the size after each failed
  // allocation until even 1 byte fails. A final 16 MiB push then throws while `keep` still holds
  // the memory.
  EXPECT_TRUE(
      failsWithItsOwnError("var keep = []; for (var n = 1 << 24; n >= 1;) {"
                           "  try { keep.push(new Uint8Array(n)); } catch (e) { n = n >> 1; } }"
                           "keep.push(new Uint8Array(1 << 24));"));
  // With the heap still full, even a trivial script is expected to fail on this page, each of
  // three times.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(failsWithItsOwnError("1"));
  // Another web view has a page of its own.
  instances().registerDartObject(makeObject<WKWebViewConfiguration>(), 60);
  // A second web view with its own configuration (id 60) still evaluates 6 * 7 = 42. The heap
  // failure stays with the first page.
  ASSERT_EQ(call("NSViewWKWebView", "pigeon_defaultConstructor", {id(61), ref(60)}), ok());
  EXPECT_EQ(call("NSViewWKWebView", "evaluateJavaScript", {ref(61), Value("6 * 7")}),
            ok(Value(int64_t{42})));
}

TEST_F(WebViewPageTest, NewWindowRequestsAreOnlyToldWithTheirConfigurationAndAction) {
  constexpr int64_t kUIDelegate = 40;
  ASSERT_EQ(call("WKUIDelegate", "pigeon_defaultConstructor", {id(kUIDelegate)}), ok());
  ASSERT_EQ(onWebView("setUIDelegate", {ref(kUIDelegate)}), ok());
  answerDartCalls("WKUIDelegate.onCreateWebView");
  URLRequest request;
  request.url = std::make_shared<NSURL>("https://popup.test/");
  // No web view is returned for the popup request, and the Dart side is not told until drain runs
  // the queue.
  EXPECT_EQ(webkit::testing::WebViewControls::requestNewWindow(*webView, request), nullptr);
  EXPECT_TRUE(receivedOn("WKUIDelegate.onCreateWebView").empty()) << "told inside the request";
  dart.drain();
  auto told = receivedOn("WKUIDelegate.onCreateWebView");
  ASSERT_EQ(told.size(), 1u);
  const auto& message = *told[0].message.asList();
  // The message holds the delegate, the web view, a configuration reference and an action
  // reference.
  ASSERT_EQ(message.size(), 4u) << "the window features are never sent";
  EXPECT_EQ(ValueList(message.begin(), message.begin() + 2),
            (ValueList{ref(kUIDelegate), ref(kWebView)}));
  auto configurations = receivedOn("WKWebViewConfiguration.pigeon_newInstance");
  auto actions = receivedOn("WKNavigationAction.pigeon_newInstance");
  ASSERT_EQ(configurations.size(), 1u);
  ASSERT_EQ(actions.size(), 1u);
  // Each reference matches the identifier announced for that configuration or action.
  EXPECT_EQ(message[2], refTo(configurations[0].message.asList()->front()));
  EXPECT_EQ(message[3], refTo(actions[0].message.asList()->front()));
  const auto& action = *actions[0].message.asList();
  // The action's last field is its navigation type. Its second field refers to the request, whose
  // URL is read back through getUrl.
  EXPECT_EQ(action.back(), enumerationValue(NavigationType::linkActivated));
  EXPECT_EQ(call("URLRequest", "getUrl", {action[1]}), ok(Value("https://popup.test/")));
}

}  // namespace
}  // namespace wkwebview_host::testing

namespace wkwebview_host::testing {
namespace {

// Arrays nested `depth` deep around `count` numbers, as a page script builds them.
std::string nestedArrays(int depth, int count) {
  // The loop wraps depth - 1 times, so depth 3 with count 2 gives [0,1], then [[0,1]], then
  // [[[0,1]]]: three levels around the numbers.
  return "var a = []; for (var i = 0; i < " + std::to_string(count) +
         "; i++) a.push(i); for (var d = 1; d < " + std::to_string(depth) + "; d++) a = [a]; a";
}

TEST_F(WebViewPageTest, ADescriptionIsBuiltInLinearTimeAndItsDebugLineIsCut) {
  // A 60 s budget keeps the large build from being cut off.
  webkit::testing::WebViewControls::setScriptTimeBudget(*webView, std::chrono::seconds(60));
  ::testing::internal::CaptureStdout();
  // The host's own CPU time: a busy machine stretches the wall clock, not the work.
  const std::clock_t started = std::clock();
  // Waits long, only as a hang guard: a loaded machine stretches building 24 MB.
  auto reply = dart.sendMessage(channelName("NSViewWKWebView", "evaluateJavaScript"),
                                Value(ValueList{ref(kWebView), Value(nestedArrays(60, 100'000))}),
                                dartSideCodec(), std::chrono::minutes(2))
                   .value_or(Value("no reply"));
  // std::clock measures the process's CPU time, so 15 s bounds the work and not the wall time.
  const double took_seconds = double(std::clock() - started) / CLOCKS_PER_SEC;
  std::string printed = ::testing::internal::GetCapturedStdout();
  // On success, the first element of the reply list is the description.
  const auto* description = reply.asList() ? reply.asList()->at(0).asString() : nullptr;
  ASSERT_NE(description, nullptr);
  // 100,000 lines, each indented 60 levels deep.
  EXPECT_GT(description->size(), size_t{24'000'000});
  EXPECT_LT(took_seconds, 15.0);
  // The description passes 24 MB, but the printed debug line stays under 2048 bytes.
  EXPECT_LT(printed.size(), size_t{2048});
  // rfind at position 0 tests for a prefix. The line must open with the message and the "(" that
  // starts the description.
  EXPECT_EQ(printed.rfind("\"Return type of evaluateJavaScript is not directly supported: (", 0),
            0u);
}

}  // namespace
}  // namespace wkwebview_host::testing
