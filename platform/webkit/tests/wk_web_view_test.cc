// The web view model: navigations step by step, loads of each kind, scripts and script messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/dispatch/testing/main_queue_pump.h"
#include "platform/foundation/testing/foundation_controls.h"
#include "platform/system/unique_fd.h"
#include "platform/webkit/testing/process_cpu_time.h"
#include "platform/webkit/testing/web_view_controls.h"
#include "platform/webkit/tests/web_view_test_support.h"
#include "platform/webkit/webkit.h"

namespace {

using webkit::NavigationStep;
using webkit::testing::WebViewControls;

// Records the callbacks by name; answers with the policies and credential it is given.
class RecordingDelegate : public WKNavigationDelegate {
 public:
  // Records only the callback's name, with no URL, so the tests compare whole sequences of events
  // rather than addresses.
  void didFinishNavigation(const std::shared_ptr<WKWebView>&,
                           const std::shared_ptr<WKNavigation>&) override {
    events.push_back("finish");
  }
  void didStartProvisionalNavigation(const std::shared_ptr<WKWebView>&,
                                     const std::shared_ptr<WKNavigation>&) override {
    events.push_back("start");
  }
  // Keeps only the error's code and drops its domain, so the expected events read as "fail 7" or
  // "failProvisional -1003".
  void didFailNavigation(const std::shared_ptr<WKWebView>&, const std::shared_ptr<WKNavigation>&,
                         const std::shared_ptr<NSError>& error) override {
    events.push_back("fail " + std::to_string(error->code));
  }
  void didFailProvisionalNavigation(const std::shared_ptr<WKWebView>&,
                                    const std::shared_ptr<WKNavigation>&,
                                    const std::shared_ptr<NSError>& error) override {
    events.push_back("failProvisional " + std::to_string(error->code));
  }
  void webViewWebContentProcessDidTerminate(const std::shared_ptr<WKWebView>&) override {
    events.push_back("terminated");
  }
  // Answers at once, inside the callback, with whatever actionPolicy holds then. A test therefore
  // sets the policy before starting a load, and a cancelled action leaves "action" as the
  // navigation's only event.
  void decidePolicyForNavigationAction(const std::shared_ptr<WKWebView>&,
                                       const std::shared_ptr<WKNavigationAction>&,
                                       ActionDecisionHandler handler) override {
    events.push_back("action");
    handler(actionPolicy);
  }
  // Adds the status code only when the response is an HTTP one, as in "response 200" or "response
  // 401"; any other response is recorded as a bare "response". Every response is allowed.
  void decidePolicyForNavigationResponse(const std::shared_ptr<WKWebView>&,
                                         const std::shared_ptr<WKNavigationResponse>& response,
                                         ResponseDecisionHandler handler) override {
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response->response());
    events.push_back("response" + (http ? " " + std::to_string(http->statusCode()) : ""));
    handler(WKNavigationResponsePolicyAllow);
  }
  // Records the challenge's realm, or an empty string when there is none, and always answers by
  // using the stored credential. That credential is null until a test sets one.
  void didReceiveAuthenticationChallenge(
      const std::shared_ptr<WKWebView>&,
      const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
      ChallengeCompletionHandler handler) override {
    events.push_back("challenge " + challenge->protectionSpace()->realm().value_or(""));
    handler(NSURLSessionAuthChallengeUseCredential, credential);
  }

  std::vector<std::string> events;
  // Read at the moment each action is decided, so a change applies to the next decision.
  WKNavigationActionPolicy actionPolicy = WKNavigationActionPolicyAllow;
  std::shared_ptr<NSURLCredential> credential;
};

// Each test gets a new web view with the recording delegate attached, and the delegate's event
// list starts empty.
class WKWebViewTest : public ::testing::Test {
 protected:
  // The view holds its delegate weakly (see DelegatesAreHeldWeakly), so the fixture's own pointer
  // is what keeps the delegate alive during a test.
  WKWebViewTest() { webView->setNavigationDelegate(delegate); }
  // Runs the work the test left queued before clearing the served responses, so that work still
  // sees them. Clearing them keeps one test's responses from answering the next test's loads.
  ~WKWebViewTest() override {
    dispatch::testing::drainUntilIdle();
    webkit::testing::removeAllServedResponses();
  }
  // Pumps the main queue until no navigation is pending. Tests assert its result because it is
  // false when runUntil stops before that happens.
  bool settle() {
    return dispatch::testing::runUntil(
        [&] { return WebViewControls::pendingNavigations(*webView) == 0; });
  }
  std::shared_ptr<const NSURL> url(const std::string& text) {
    return std::make_shared<const NSURL>(text);
  }

  std::shared_ptr<WKWebView> webView = makeObject<WKWebView>(NSRect{}, nullptr);
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// While steps are held, the load halts before each step. A release queues that step for a later
// turn of the queue instead of running it inside the call.
TEST_F(WKWebViewTest, EachStepRunsOnALaterTurnAndCanBeHeldFailedOrTerminated) {
  WebViewControls::holdSteps(*webView);
  webView->loadHTMLString("<title>T</title>", nullptr);
  dispatch::testing::drainUntilIdle();
  EXPECT_TRUE(delegate->events.empty());
  // The first step a held load waits at is the action's policy decision, and no callback has fired
  // yet.
  EXPECT_EQ(WebViewControls::currentStep(*webView), NavigationStep::actionPolicy);
  WebViewControls::releaseStep(*webView);
  EXPECT_TRUE(delegate->events.empty()) << "ran inside the release";
  dispatch::testing::drainUntilIdle();
  EXPECT_EQ(delegate->events, std::vector<std::string>{"action"});
  // The second release passes the action step. The load then reports start and halts at the
  // response decision, still loading.
  WebViewControls::releaseStep(*webView);
  dispatch::testing::drainUntilIdle();
  EXPECT_EQ(WebViewControls::currentStep(*webView), NavigationStep::responsePolicy);
  EXPECT_TRUE(webView->isLoading());
  // A failure injected before the commit surfaces, once the steps are released, as a provisional
  // failure carrying the injected code.
  WebViewControls::failNavigation(*webView, makeObject<NSError>("Test", 7));
  WebViewControls::releaseSteps(*webView);
  ASSERT_TRUE(settle());
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"action", "start", "failProvisional 7"}));
  EXPECT_FALSE(webView->isLoading());

  // Termination is reported to the delegate on a later turn, even when no load is under way.
  WebViewControls::terminateWebContentProcess(*webView);
  dispatch::testing::drainUntilIdle();
  EXPECT_EQ(delegate->events.back(), "terminated");
}

// a.test is served plainly, and b.test sits behind a challenge for realm "realm". The delegate
// offers a wrong password, so b's load is challenged, gets a 401 response, and still finishes as a
// page in the history.
TEST_F(WKWebViewTest, RequestsComeFromServedResponsesBehindChallengesAndBuildHistory) {
  webkit::ServedResponse page;
  page.body = "<title>Page</title>";
  webkit::testing::setServedResponse("https://a.test/", page);
  page.requiredCredentials = webkit::ServedResponse::RequiredCredentials{"realm", "u", "p"};
  webkit::testing::setServedResponse("https://b.test/", page);
  delegate->credential = makeObject<NSURLCredential>(
      "u", "wrong", NSURLCredentialPersistenceNone);

  URLRequest request;
  // missing.test has no served response, so its load fails before its commit and adds nothing to
  // the history. That is why going back from b lands on a.
  for (const char* address : {"https://a.test/", "https://b.test/", "https://missing.test/"}) {
    request.url = url(address);
    webView->loadRequest(request);
    ASSERT_TRUE(settle());
  }
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"action", "start", "response 200", "finish", "action",
                                      "start", "challenge realm", "response 401", "finish",
                                      "action", "start", "failProvisional -1003"}));
  EXPECT_TRUE(webView->canGoBack());
  webView->goBack();
  ASSERT_TRUE(settle());
  EXPECT_EQ(webView->URL()->absoluteString(), "https://a.test/");
  EXPECT_TRUE(webView->canGoForward());

  // With actions cancelled, a reload ends after its action decision: it reports no start and no
  // failure.
  delegate->actionPolicy = WKNavigationActionPolicyCancel;
  delegate->events.clear();
  webView->reload();
  ASSERT_TRUE(settle());
  EXPECT_EQ(delegate->events, std::vector<std::string>{"action"});
}

// Origins records its page's security origin as the UI delegate hears it.
class OriginRecorder : public WKUIDelegate {
 public:
  // Builds "protocol host port" from the origin it is given and denies the request, so that the
  // test can read back how the origin was spelled.
  void requestMediaCapturePermission(const std::shared_ptr<WKWebView>&,
                                     const std::shared_ptr<WKSecurityOrigin>& origin,
                                     const std::shared_ptr<WKFrameInfo>&, WKMediaCaptureType,
                                     std::function<void(WKPermissionDecision)> decision) override {
    heard = origin->protocol() + " " + origin->host() + " " + std::to_string(origin->port());
    decision(WKPermissionDecisionDeny);
  }
  std::string heard;
};

// A URL is one URL however its scheme and host are spelled, with or without a fragment: the
// network finds the page, the blank page is the blank page, and the page's origin and the
// challenge's protection space name the host as the platform does, in lower case.
TEST_F(WKWebViewTest, URLsAreComparedAsURLsNotAsText) {
  webkit::ServedResponse page;
  page.body = "<title>Page</title>";
  // Served under an explicit port and path, so the loads below have to match the scheme and host
  // regardless of case and ignore the fragment.
  webkit::testing::setServedResponse("https://a.test:8443/x", page);
  page.requiredCredentials = webkit::ServedResponse::RequiredCredentials{"realm", "u", "p"};
  webkit::testing::setServedResponse("https://b.test/", page);
  delegate->credential = makeObject<NSURLCredential>("u", "p", NSURLCredentialPersistenceNone);
  URLRequest request;
  // Each spelling reaches the served page or the blank page and finishes, and the view's URL keeps
  // the spelling exactly as it was requested.
  for (const char* address : {"HTTPS://A.Test:8443/x#top", "about:blank#top", "about:blank?x=1",
                              "ABOUT:BLANK", "About:Blank", "Https://B.TEST/"}) {
    SCOPED_TRACE(address);
    delegate->events.clear();
    request.url = url(address);
    webView->loadRequest(request);
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->events.back(), "finish");
    EXPECT_EQ(webView->URL()->absoluteString(), address);
  }
  // The last address loaded is B's page, which reuses the same body, so the title is "Page" once
  // more.
  EXPECT_EQ(webView->title(), "Page");
  request.url = url("HTTPS://A.Test:8443/x");
  webView->loadRequest(request);
  ASSERT_TRUE(settle());
  auto recorder = std::make_shared<OriginRecorder>();
  webView->setUIDelegate(recorder);
  // The media request is made on the page loaded from the capitalised address, and the origin
  // reported for it names the host in lower case with its port.
  WebViewControls::requestMediaCapturePermission(*webView, WKMediaCaptureTypeCamera,
                                                 [](WKPermissionDecision) {});
  EXPECT_EQ(recorder->heard, "https a.test 8443");
}

TEST_F(WKWebViewTest, FilesLoadOnlyUnderTheirReadAccessFolder) {
  // The folder name includes the process id, so runs that happen at the same time use separate
  // folders.
  auto folder =
      std::filesystem::temp_directory_path() / ("wk_web_view_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "site");
  std::ofstream(folder / "site" / "index.html") << "<title>Local</title>";
  std::ofstream(folder / "secret.html") << "<title>Secret</title>";
  auto fileURL = [&](const std::filesystem::path& path) {
    return url("file://" + path.string() + (std::filesystem::is_directory(path) ? "/" : ""));
  };
  webView->loadFileURL(fileURL(folder / "site" / "index.html"), fileURL(folder / "site"));
  ASSERT_TRUE(settle());
  EXPECT_EQ(webView->title(), "Local");
  // secret.html sits beside the read-access folder, not inside it, so the load is refused before
  // its commit.
  webView->loadFileURL(fileURL(folder / "secret.html"), fileURL(folder / "site"));
  ASSERT_TRUE(settle());
  EXPECT_EQ(delegate->events.back(), "failProvisional -1102");
  // Names no file inside can have: one that goes on past a file, as if it were a folder, and
  // one longer than a name may be, are missing, as the system would say.
  for (const std::string& name : std::vector<std::string>{"index.html/", "index.html/.",
                                                          std::string(300, 'n') + ".html"}) {
    webView->loadFileURL(url("file://" + (folder / "site").string() + "/" + name),
                         fileURL(folder / "site"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->events.back(), "failProvisional -1100") << name;
  }
  std::filesystem::remove_all(folder);
}

// A page's type is taken from its file's extension, and from a served type, without regard to
// case, as the platform takes them: an HTML page in capitals has its title read and its scripts
// run.
TEST_F(WKWebViewTest, PagesAreHtmlByTheirExtensionOrTypeInAnyCase) {
  auto folder =
      std::filesystem::temp_directory_path() / ("wk_web_view_case_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string page = "<title>Named</title><script>document.title += ' and run'</script>";
  // A name in capitals and a mixed-case .Htm name must both be taken as HTML, so the title is read
  // and the script appends to it.
  for (const std::string name : {"INDEX.HTML", "Page.Htm"}) {
    std::ofstream(folder / name) << page;
    webView->loadFileURL(url("file://" + (folder / name).string()),
                         url("file://" + folder.string() + "/"));
    ASSERT_TRUE(settle()) << name;
    EXPECT_EQ(webView->title(), "Named and run") << name;
    // Loading a different page between the cases ensures a title left over from the previous case
    // cannot satisfy the next check.
    webView->loadHTMLString("<title>Between</title>", nullptr);
    ASSERT_TRUE(settle());
  }
  webkit::ServedResponse served;
  // A served type in mixed case is matched the same way as a file extension.
  served.mimeType = "Text/HTML";
  served.body = page;
  webkit::testing::setServedResponse("https://typed.test/", served);
  URLRequest request;
  request.url = url("https://typed.test/");
  webView->loadRequest(request);
  ASSERT_TRUE(settle());
  EXPECT_EQ(webView->title(), "Named and run");
  std::filesystem::remove_all(folder);
}

// A FIFO that nobody writes to: opening it to read blocks. Should that happen, a watchdog opens
// its writing end after a bound, so that the test fails instead of hanging.
class FifoWithoutWriter {
 public:
  // Creates the FIFO with owner-only permissions, then starts a watchdog. The watchdog returns
  // quietly if the destructor signals within 30 seconds.
  explicit FifoWithoutWriter(std::filesystem::path path) : path_(std::move(path)) {
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    watchdog_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      // The wait returns true only if done_ became true before the 30 seconds ran out. The
      // predicate is checked under the lock, so a signal sent before the wait begins is not lost.
      if (done_changed_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; })) return;
      // Reaching this point means the test ran past the bound. The flag is set under the lock, and
      // blockedAReader() reads it under the same lock.
      blocked_a_reader_ = true;
      // Opened and closed at once: the blocked reader goes on and reads the end of the file.
      const libsystem::UniqueFd writer(::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    });
  }
  // Sets done_ under the lock, wakes the watchdog, then joins it. A std::thread that is still
  // joinable when destroyed would call std::terminate.
  ~FifoWithoutWriter() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_all();
    watchdog_.join();
  }
  // Locks because the watchdog thread writes the flag.
  bool blockedAReader() {
    std::lock_guard lock(mutex_);
    return blocked_a_reader_;
  }

 private:
  std::filesystem::path path_;
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  bool blocked_a_reader_ = false;
  std::thread watchdog_;
};

// Each case is a path that exists but is no regular file within the limit: a FIFO with no writer,
// a character device, a directory with an .html name, and a file one byte over 64 MiB.
TEST_F(WKWebViewTest, OnlyRegularFilesWithinTheSizeLimitLoadAndOthersFailTheLoad) {
  auto folder =
      std::filesystem::temp_directory_path() / ("wk_web_view_files_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "folder.html");
  {
    std::ofstream large(folder / "large.html");
    large << "<title>Large</title>";
    // Resizing after the write leaves the title at the start and pads the file to (64 << 20) + 1
    // bytes.
    std::filesystem::resize_file(folder / "large.html", (std::uintmax_t{64} << 20) + 1);
  }
  auto fileURL = [&](const std::string& path) { return url("file://" + path); };
  FifoWithoutWriter fifo(folder / "fifo.html");
  struct Case {
    std::string file;
    std::string folder;
    std::string event;
  };
  for (const auto& test_case : {
           Case{(folder / "fifo.html").string(), folder.string() + "/", "failProvisional -1102"},
           Case{"/dev/zero", "/dev/", "failProvisional -1102"},
           Case{(folder / "folder.html").string(), folder.string() + "/", "failProvisional -1101"},
           Case{(folder / "large.html").string(), folder.string() + "/", "failProvisional -1103"},
       }) {
    webView->loadFileURL(fileURL(test_case.file), fileURL(test_case.folder));
    ASSERT_TRUE(settle()) << test_case.file;
    // Checked after every case. A load that blocked opening the FIFO would be released only by the
    // watchdog after 30 seconds, and the flag names the case that blocked.
    ASSERT_FALSE(fifo.blockedAReader()) << "the load blocked on " << test_case.file;
    ASSERT_EQ(delegate->events.back(), test_case.event) << test_case.file;
    EXPECT_FALSE(webView->isLoading());
  }
  // None of the loads committed, so the view still has no title.
  EXPECT_EQ(webView->title(), std::nullopt);
  std::filesystem::remove_all(folder);
}

TEST_F(WKWebViewTest, ScriptsResultsUserScriptsAndMessagesReachTheirHandlers) {
  auto configuration = makeObject<WKWebViewConfiguration>();
  auto collector = makeObject<webkit::testing::MessageKeeper>();
  configuration->userContentController()->addScriptMessageHandler(collector, "bridge");
  configuration->userContentController()->addUserScript(makeObject<WKUserScript>(
      "window.webkit.messageHandlers.bridge.postMessage({ready: [1, 'two', null]});",
      WKUserScriptInjectionTimeAtDocumentEnd, true));
  auto view = makeObject<WKWebView>(NSRect{}, configuration);
  // configuration() gives a different object on each call, but each one shares the user content
  // controller that was passed in.
  EXPECT_NE(view->configuration(), view->configuration());
  EXPECT_EQ(view->configuration()->userContentController(), configuration->userContentController());

  // Tags are read whatever their case.
  view->loadHTMLString("<Script>document.title = 'from page';</SCRIPT>", nullptr);
  // The message comes from the user script that runs at document end, so waiting for it also waits
  // until the page script has set the title.
  ASSERT_TRUE(dispatch::testing::runUntil([&] { return collector->messages.size() == 1; }));
  EXPECT_EQ(view->title(), "from page");
  EXPECT_EQ(collector->messages[0]->name(), "bridge");
  // The posted object arrives as a dictionary in which the number 1 becomes int64_t 1 and the
  // script's null becomes NSNull.
  AnyValue expected(AnyValue::Dictionary{
      {"ready", AnyValue::Array{int64_t{1}, "two", NSNull{}}}});
  EXPECT_EQ(collector->messages[0]->body(), expected);

  std::vector<std::pair<AnyValue, int64_t>> results;
  // Expected in order: a thrown string is an exception, an array comes back as values, a Date is
  // an unsupported result type, a call on an undefined name is an exception, and a non-ASCII
  // string comes back unchanged.
  for (const char* script :
       {"throw 'x'", "[1.5, true]", "new Date()", "missing.call()", "'\xF0\x9F\x98\x80'"}) {
    view->evaluateJavaScript(script, [&](const AnyValue& value, const auto& error) {
      results.emplace_back(value, error ? error->code : 0);
    });
  }
  ASSERT_TRUE(dispatch::testing::runUntil([&] { return results.size() == 5; }));
  EXPECT_EQ(results[0].second, WKErrorJavaScriptExceptionOccurred);
  EXPECT_EQ(results[1].first, AnyValue(AnyValue::Array{1.5, true}));
  EXPECT_EQ(results[2].second, WKErrorJavaScriptResultTypeIsUnsupported);
  EXPECT_EQ(results[3].second, WKErrorJavaScriptExceptionOccurred);
  EXPECT_EQ(results[4].first, AnyValue("\xF0\x9F\x98\x80"));
}

TEST_F(WKWebViewTest, ANoscriptElementIsMarkupOnlyWhenThePageRunsNoScripts) {
  // With scripts enabled, the noscript content is not parsed as markup, so the page has no title.
  // With scripts disabled, its title is read.
  const char* page = "<noscript><title>No scripts</title></noscript><script>1</script>";
  webView->loadHTMLString(page, nullptr);
  ASSERT_TRUE(settle());
  EXPECT_EQ(webView->title(), std::nullopt);
  webView->configuration()->preferences()->setJavaScriptEnabled(false);
  webView->loadHTMLString(page, nullptr);
  ASSERT_TRUE(settle());
  EXPECT_EQ(webView->title(), "No scripts");
}

TEST_F(WKWebViewTest, APageLoadsScriptsShareOneBudgetAndThePageLoadsOn) {
  auto configuration = makeObject<WKWebViewConfiguration>();
  configuration->userContentController()->addUserScript(
      makeObject<WKUserScript>("while (true) {}", WKUserScriptInjectionTimeAtDocumentStart, true));
  auto view = makeObject<WKWebView>(NSRect{}, configuration);
  view->setNavigationDelegate(delegate);
  // Long enough that a script that does end is never cut short on a busy machine.
  WebViewControls::setScriptTimeBudget(*view, std::chrono::milliseconds(250));
  foundation::testing::setLogCapture(true);
  // The page's content process, started first so that its CPU time can be counted.
  std::optional<AnyValue> started;
  view->evaluateJavaScript("1", [&](AnyValue value, const auto&) { started = value; });
  ASSERT_TRUE(dispatch::testing::runUntil([&] { return started.has_value(); }));
  pid_t process = WebViewControls::contentProcessId(*view);
  webkit::testing::ContentCpuMeter meter(process);
  // The document-start user script loops and spends the whole budget, so all four page scripts
  // fail without running and the title stays "Loops". That is five failures in all, the user
  // script's plus four.
  view->loadHTMLString(
      "<title>Loops</title><script>document.title = 'before the loop';</script>"
      "<script>for (;;) {}</script><script>document.title = 'after the loop';</script>"
      "<script>throw new Error('page broke');</script>",
      nullptr);
  ASSERT_TRUE(
      dispatch::testing::runUntil([&] { return WebViewControls::pendingNavigations(*view) == 0; }));
  // The loops of the user script and the page spent the load's one budget (in the page's CPU
  // time: two budgets would have ended its process); the scripts after them failed at once.
  EXPECT_EQ(WebViewControls::contentProcessId(*view), process);
  // At least one budget of CPU time, allowing for the error of reading a running process, and
  // under two budgets, which would have ended the process.
  EXPECT_GE(meter.seconds(process), 0.25 - webkit::testing::runningProcessReadingError());
  EXPECT_LT(meter.seconds(process), 2 * 0.25);
  EXPECT_EQ(delegate->events.back(), "finish");
  EXPECT_EQ(view->title(), "Loops");
  // Each failed page script is logged with what went wrong, not only which object held it.
  auto lines = foundation::testing::takeLogLines();
  foundation::testing::setLogCapture(false);
  auto logged = [&](const std::string& text) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  };
  const std::string failure = "a page script failed: Error Domain=WKErrorDomain Code=" +
                              std::to_string(WKErrorJavaScriptExceptionOccurred);
  EXPECT_EQ(logged(failure), 5) << ::testing::PrintToString(lines);
  EXPECT_EQ(logged("execution timeout"), 5) << ::testing::PrintToString(lines);

  std::vector<std::pair<AnyValue, int64_t>> results;
  // An evaluation after the load has a budget of its own: the loop fails with an exception, and
  // the next script still reads the page's title.
  for (const char* script : {"while (true) {}", "document.title"}) {
    view->evaluateJavaScript(script, [&](const AnyValue& value, const auto& error) {
      results.emplace_back(value, error ? error->code : 0);
    });
  }
  ASSERT_TRUE(dispatch::testing::runUntil([&] { return results.size() == 2; }));
  EXPECT_EQ(results[0].second, WKErrorJavaScriptExceptionOccurred);
  // Each evaluation has a budget of its own, and the page is still there.
  EXPECT_EQ(results[1], std::make_pair(AnyValue("Loops"), int64_t{0}));
}

TEST_F(WKWebViewTest, DocumentEndUserScriptsRunOnWhatIsLeftOfTheLoadsBudget) {
  // Long enough that a busy machine's lag in ending a script (a few tenths of a second of CPU)
  // stays well below the second budget a fault would spend.
  constexpr double kBudget = 1.0;
  // Builds a view with one document-start script and two document-end scripts: the first sets the
  // title, the second loops forever. It returns the view and the content process's CPU seconds for
  // the load.
  auto startThenEnd = [&](const char* atStart, const char* page) {
    auto configuration = makeObject<WKWebViewConfiguration>();
    auto* scripts = configuration->userContentController().get();
    scripts->addUserScript(
        makeObject<WKUserScript>(atStart, WKUserScriptInjectionTimeAtDocumentStart, true));
    for (const char* atEnd : {"document.title = 'the end ran';", "for (;;) {}"}) {
      scripts->addUserScript(
          makeObject<WKUserScript>(atEnd, WKUserScriptInjectionTimeAtDocumentEnd, true));
    }
    auto view = makeObject<WKWebView>(NSRect{}, configuration);
    view->setNavigationDelegate(delegate);
    // kBudget of 1.0 becomes 1000 milliseconds.
    WebViewControls::setScriptTimeBudget(
        *view, std::chrono::milliseconds(static_cast<int>(kBudget * 1000)));
    std::optional<AnyValue> started;
    view->evaluateJavaScript("1", [&](AnyValue value, const auto&) { started = value; });
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void and this lambda returns a pair.
    EXPECT_TRUE(dispatch::testing::runUntil([&] { return started.has_value(); }));
    pid_t process = WebViewControls::contentProcessId(*view);
    webkit::testing::ContentCpuMeter meter(process);
    view->loadHTMLString(page, nullptr);
    EXPECT_TRUE(dispatch::testing::runUntil(
        [&] { return WebViewControls::pendingNavigations(*view) == 0; }));
    return std::make_pair(view, meter.seconds(process));
  };

  // Spent before the document ends (by a user script, by the page's own): the scripts at its end
  // are skipped, and the whole load costs one budget of the page's CPU time, not two.
  for (const auto& [atStart, page] :
       {std::pair{"for (;;) {}", "<title>Kept</title>"},
        std::pair{"1", "<title>Kept</title><script>for (;;) {}</script>"}}) {
    // In both cases the budget is spent before the document ends, so the end scripts are skipped,
    // the title stays "Kept", and the CPU time stays between 0.9 and 1.5 budgets.
    auto [view, seconds] = startThenEnd(atStart, page);
    EXPECT_EQ(delegate->events.back(), "finish") << page;
    EXPECT_EQ(view->title(), "Kept") << page;
    EXPECT_GE(seconds, 0.9 * kBudget) << page;
    EXPECT_LT(seconds, 1.5 * kBudget) << page;
  }
  // What the scripts before did not use is the end's: it runs, then its loop stops at the budget.
  auto [view, seconds] = startThenEnd("1", "<title>Kept</title>");
  EXPECT_EQ(view->title(), "the end ran");
  EXPECT_GE(seconds, 0.9 * kBudget);
  EXPECT_LT(seconds, 1.5 * kBudget);
}

TEST_F(WKWebViewTest, DelegatesAreHeldWeakly) {
  // Resetting the fixture's pointer drops the last strong reference, so the view no longer reports
  // a delegate.
  std::weak_ptr<RecordingDelegate> weak = delegate;
  delegate.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(webView->navigationDelegate(), nullptr);
  // With no delegate to ask, an empty page loaded with no base URL still finishes, and the view
  // shows about:blank.
  webView->loadHTMLString("", nullptr);
  ASSERT_TRUE(settle());
  EXPECT_EQ(webView->URL()->absoluteString(), "about:blank");
}

}  // namespace
