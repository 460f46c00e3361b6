// Pages that try to take the host through the web view: a page's content is read off the main
// thread, every load ends, what a page leaves behind cannot run in the next one, and what it
// posts is held back by what it costs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dispatch/testing/main_queue_pump.h"
#include "platform/dispatch/testing/process_threads.h"
#include "platform/system/cpu_clock.h"
#include "platform/webkit/testing/process_cpu_time.h"
#include "platform/webkit/testing/web_view_controls.h"
#include "platform/webkit/tests/web_view_test_support.h"
#include "platform/webkit/webkit.h"

namespace {

using Clock = std::chrono::steady_clock;
using webkit::testing::processCpuSeconds;
using webkit::testing::WebViewControls;

// No turn of the main queue may spend more of its thread's CPU time (which a loaded machine
// cannot inflate, unlike the time a turn takes).
constexpr auto kLongestTurn = std::chrono::milliseconds(100);

// Logs finished loads too.
class EventLog : public webkit::testing::EndingLog {
 public:
  void didFinishNavigation(const std::shared_ptr<WKWebView>&,
                           const std::shared_ptr<WKNavigation>&) override {
    events.push_back("finish");
  }
};

class HostilePageTest : public ::testing::Test {
 protected:
  HostilePageTest() {
    webView->setNavigationDelegate(delegate);
    std::filesystem::create_directories(folder);
  }
  ~HostilePageTest() override {
    dispatch::testing::drainUntilIdle();
    std::filesystem::remove_all(folder);
  }

  // Pumps the main queue until the web view has no navigation left (within a hang guard),
  // measuring the CPU time of every turn.
  bool settleInShortTurns() {
    auto deadline = Clock::now() + std::chrono::seconds(60);
    auto idle = [&] { return WebViewControls::pendingNavigations(*webView) == 0; };
    while (!idle() && Clock::now() < deadline) {
      auto started = libsystem::threadCpuTime();
      dispatch::testing::runUntil(idle, std::chrono::milliseconds(10));
      longestTurn = std::max(longestTurn, libsystem::threadCpuTime() - started);
    }
    return idle();
  }
  AnyValue evaluate(const std::string& script) {
    std::optional<AnyValue> result;
    webView->evaluateJavaScript(script, [&](AnyValue value, const auto& error) {
      result = error ? AnyValue(error->domain + " " + std::to_string(error->code)) : value;
    });
    EXPECT_TRUE(
        dispatch::testing::runUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
    return result.value_or(AnyValue("no answer"));
  }
  std::shared_ptr<const NSURL> fileURL(const std::filesystem::path& path) {
    return std::make_shared<const NSURL>("file://" + path.string());
  }

  std::shared_ptr<WKWebView> webView = makeObject<WKWebView>(NSRect{}, nullptr);
  std::shared_ptr<EventLog> delegate = std::make_shared<EventLog>();
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("wk_web_view_hostile_" + std::to_string(::getpid()));
  std::chrono::nanoseconds longestTurn{};
};

TEST_F(HostilePageTest, ALargeTitleIsReadOffTheMainThreadAndKeptShort) {
  std::string title;
  for (int i = 0; i < (8 << 20) / 6; ++i) title += "&amp; ";
  std::string html =
      "<title>" + title + "</title><script>var seen = document.title.length</script>";
  std::ofstream(folder / "title.html") << html;
  for (bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "from a file" : "from a string");
    longestTurn = {};
    if (from_file) {
      webView->loadFileURL(fileURL(folder / "title.html"), fileURL(folder));
    } else {
      webView->loadHTMLString(html, nullptr);
    }
    ASSERT_TRUE(settleInShortTurns());
    EXPECT_LT(longestTurn, kLongestTurn);
    EXPECT_EQ(delegate->events.back(), "finish");
    ASSERT_TRUE(webView->title());
    EXPECT_LE(webView->title()->size(), size_t{4096});
    EXPECT_EQ(webView->title()->substr(0, 6), "& & & ");
    EXPECT_EQ(evaluate("seen"), AnyValue(static_cast<int64_t>(webView->title()->size())));
  }
}

TEST_F(HostilePageTest, AFileReadThatNeverEndsFailsItsLoadAtTheBudgetAndLaterLoadsGoOn) {
  std::ofstream(folder / "page.html") << "<title>File</title>";
  WebViewControls::setScriptTimeBudget(*webView, std::chrono::milliseconds(200));
  WebViewControls::holdPageFileReads(true);
  webView->loadFileURL(fileURL(folder / "page.html"), fileURL(folder));
  bool ended = settleInShortTurns();
  WebViewControls::holdPageFileReads(false);
  ASSERT_TRUE(ended);
  EXPECT_EQ(delegate->events.back(), "failProvisional NSURLErrorDomain -1001");
  EXPECT_FALSE(webView->isLoading());
  webView->loadHTMLString("<title>Next</title>", nullptr);
  ASSERT_TRUE(settleInShortTurns());
  EXPECT_EQ(delegate->events.back(), "finish");
  EXPECT_EQ(webView->title(), "Next");
}

TEST_F(HostilePageTest, AStartTagOfManyAttributesIsReadInOnePassWithinItsLoad) {
  std::string html = "<title>Many</title><script";
  for (int i = 0; i < 200'000; ++i) html += " a" + std::to_string(i);
  html += " type=text/javascript>var ran = 1</script>";
  double reading_started = dispatch::testing::otherThreadsCpuSeconds();
  webView->loadHTMLString(html, nullptr);
  ASSERT_TRUE(settleInShortTurns());
  // The pool thread that read the page worked far less than the 5 s budget.
  EXPECT_LT(dispatch::testing::otherThreadsCpuSeconds() - reading_started, 1.0);
  EXPECT_EQ(delegate->events.back(), "finish");
  EXPECT_EQ(evaluate("typeof ran"), AnyValue("number"));
}

TEST_F(HostilePageTest, APageOfManyTinyScriptsCostsItsBudgetAndALinearReadingAtMost) {
  // Its reading's wall-clock backstop (45 s) holds a sanitized build on a loaded machine.
  constexpr auto kBudget = std::chrono::seconds(2);
  WebViewControls::setScriptTimeBudget(*webView, kBudget);
  // A process to count: the page's content process is started before the load.
  ASSERT_EQ(evaluate("1"), AnyValue(int64_t{1}));
  pid_t content = WebViewControls::contentProcessId(*webView);
  std::string html;
  for (int i = 0; i < 100'000; ++i) html += "<script>1</script>";
  double host_started = processCpuSeconds();
  double content_started = processCpuSeconds(content);
  webView->loadHTMLString(html, nullptr);
  ASSERT_TRUE(settleInShortTurns());
  dispatch::testing::drainUntilIdle();
  EXPECT_EQ(delegate->events, std::vector<std::string>{"finish"});
  EXPECT_EQ(WebViewControls::contentProcessId(*webView), content);
  double host = processCpuSeconds() - host_started;
  double page = processCpuSeconds(content) - content_started;
  RecordProperty("host_cpu_seconds", std::to_string(host));
  RecordProperty("content_cpu_seconds", std::to_string(page));
  // The scripts stop at their budget and the rest are skipped in one pass; reading and sending
  // 100,000 of them costs the host some 0.5 s of CPU under AddressSanitizer and 1.5 s under
  // ThreadSanitizer (a read that looked back per script would take minutes).
  EXPECT_LT(page, 1.0 * kBudget.count() + 1.0) << "the content process";
  EXPECT_LT(host, 5.0) << "the host";
}

TEST_F(HostilePageTest, AFileIsReadOnlyFromInsideItsFolderWhateverItsLinksBecome) {
  auto site = folder / "site", outside = folder / "outside";
  std::filesystem::create_directories(site / "inner");
  std::filesystem::create_directories(outside);
  std::ofstream(site / "page.html") << "<title>inside</title>";
  std::ofstream(outside / "secret.html") << "<title>secret</title>";
  std::filesystem::create_symlink("../page.html", site / "inner" / "alias.html");
  std::filesystem::create_symlink(outside / "secret.html", site / "link.html");
  std::filesystem::create_symlink(outside, site / "elsewhere");
  std::filesystem::create_symlink(site, folder / "site-link");
  auto load = [&](const std::filesystem::path& file, const std::filesystem::path& access) {
    delegate->events.clear();
    webView->loadFileURL(fileURL(file), fileURL(access));
    EXPECT_TRUE(settleInShortTurns());
    return delegate->events.empty() ? std::string("nothing") : delegate->events.back();
  };
  const std::string refused = "failProvisional NSURLErrorDomain -1102";
  // Relative links that stay inside are followed; the folder itself may be named through one.
  EXPECT_EQ(load(site / "inner" / "alias.html", site), "finish");
  EXPECT_EQ(webView->title(), "inside");
  EXPECT_EQ(load(folder / "site-link" / "page.html", folder / "site-link"), "finish");
  // A link out of the folder, on the file or on its way, is not followed.
  EXPECT_EQ(load(site / "link.html", site), refused);
  EXPECT_EQ(load(site / "elsewhere" / "secret.html", site), refused);
  EXPECT_EQ(load(site / ".." / "outside" / "secret.html", site), refused);

  // The file becomes a link out of the folder after the load has checked its URL: what is
  // opened is what is checked.
  std::ofstream(site / "race.html") << "<title>race</title>";
  WebViewControls::holdPageFileReads(true);
  delegate->events.clear();
  webView->loadFileURL(fileURL(site / "race.html"), fileURL(site));
  ASSERT_TRUE(dispatch::testing::runUntil([&] { return webView->isLoading(); }));
  std::filesystem::remove(site / "race.html");
  std::filesystem::create_symlink(outside / "secret.html", site / "race.html");
  WebViewControls::holdPageFileReads(false);
  ASSERT_TRUE(settleInShortTurns());
  EXPECT_EQ(delegate->events.back(), refused);
  EXPECT_NE(webView->title(), "secret");
}

TEST_F(HostilePageTest, ALoadWhoseContentProcessEndsFailsAndTheNextLoadRunsItsScripts) {
  WebViewControls::setScriptTimeBudget(*webView, std::chrono::milliseconds(200));
  // Inside a built-in the engine cannot stop, so the process is ended at its deadline.
  webView->loadHTMLString(
      "<title>A</title><script>var a = []; a.length = 4294967295; a.reverse()</script>", nullptr);
  ASSERT_TRUE(settleInShortTurns());
  dispatch::testing::drainUntilIdle();
  ASSERT_GE(delegate->events.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(delegate->events.end() - 2, delegate->events.end()),
            (std::vector<std::string>{"fail WKErrorDomain 2", "terminated"}));

  // A page that tries to leave code behind to run when the next page replaces it.
  evaluate("window.keep = {}; Duktape.fin(window.keep, function () { while (true) {} }); 1");
  delegate->events.clear();
  webView->loadHTMLString("<title>B</title><script>var two = 2</script>", nullptr);
  ASSERT_TRUE(settleInShortTurns());
  dispatch::testing::drainUntilIdle();
  EXPECT_EQ(delegate->events, std::vector<std::string>{"finish"});
  EXPECT_EQ(evaluate("document.title + typeof two"), AnyValue("Bnumber"));
}

TEST_F(HostilePageTest, MessagesAreHeldBackByWhatEachCostsTheHost) {
  auto keeper = makeObject<webkit::testing::MessageKeeper>();
  webView->configuration()->userContentController()->addScriptMessageHandler(keeper, "bridge");
  // Room for the posting's CPU time; the page then waits without using any, to its backstop.
  WebViewControls::setScriptTimeBudget(*webView, std::chrono::seconds(1));
  // A Dart side that keeps every message. 2,000 messages of 32 KiB fit in the 64 MiB a page may
  // have held by their bytes alone, but not with what each message costs the host besides.
  EXPECT_EQ(
      evaluate(
          "var body = 'x'.repeat(32 << 10);"
          "for (var i = 0; i < 2000; i++) window.webkit.messageHandlers.bridge.postMessage(body);"
          "'posted'"),
      AnyValue("WKErrorDomain 4"));
  EXPECT_LT(keeper->messages.size(), 2000u);
}

TEST_F(HostilePageTest, OnlyScriptsOfAJavaScriptTypeRun) {
  webView->loadHTMLString(
      "<title>Types</title>"
      "<script type=\"text/plain\">document.title = 'plain'</script>"
      "<script type=\"module\">document.title = 'module'</script>"
      "<script type='text/template'>var template = 1</script>"
      "<script type=\"application/json\">{\"json\": 1}</script>"
      "<script language=\"vbscript\">var vb = 1</script>"
      "<script type=\" TEXT/JavaScript \">var js = 1</script>"
      "<script type=\"application/ecmascript\">var es = 1</script>"
      "<script type=\"\">var empty = 1</script>"
      "<script language=\"JavaScript\">var language = 1</script>"
      "<script data-source=\"a>b\">var attributes = 1</script>"
      "<script src=\"elsewhere.js\">var inline = 1</script>",
      nullptr);
  ASSERT_TRUE(settleInShortTurns());
  auto seen = evaluate(
      "[document.title, typeof template, typeof vb, typeof js, typeof es, typeof empty,"
      " typeof language, typeof attributes, typeof inline].join()");
  ASSERT_TRUE(seen.getIf<std::string>());
  EXPECT_EQ(*seen.getIf<std::string>(),
            "Types,undefined,undefined,number,number,number,number,number,undefined");
}

TEST_F(HostilePageTest, EvaluationsWaitingForTheirTurnAreBoundedInNumber) {
  WebViewControls::setScriptTimeBudget(*webView, std::chrono::seconds(20));
  std::optional<AnyValue> busy;
  webView->evaluateJavaScript("while (true) {}",
                              [&](AnyValue value, const auto&) { busy = value; });
  // Tiny scripts: what each waiting one holds in the host counts, not only its text.
  size_t refused = 0, answered = 0;
  for (int i = 0; i < 70'000; ++i) {
    webView->evaluateJavaScript("1",
                                [&](AnyValue, const std::shared_ptr<NSError>& error) {
                                  ++answered;
                                  if (error && error->code == WKErrorJavaScriptExceptionOccurred)
                                    ++refused;
                                });
  }
  ASSERT_TRUE(dispatch::testing::runUntil([&] { return refused > 0; }));
  EXPECT_FALSE(busy);
  webView.reset();
  ASSERT_TRUE(dispatch::testing::runUntil([&] { return answered == 70'000; }));
  EXPECT_GE(refused, 70'000u - 65'536u);
  webView = makeObject<WKWebView>(NSRect{}, nullptr);
}

}  // namespace
