// The web view's history and navigation delegate, driven through the channels by seeded sequences
// of ordinary steps and checked step by step against a small model of what the platform's web view
// does: loads of every kind (requests, POSTs with large bodies, HTML, files, assets, the blank
// page however it is spelled, hosts that cannot be found), reloads, moves back and forward, the
// delegate's decisions (allow, cancel, download), loads replaced, stopped or failed before and
// after their commit, and views disposed of. Every navigation that starts ends with one finish or
// one failure; the back-forward list keeps what its bound in bytes allows; a POST page reached
// again is a form resubmission. Fixed seeds, so CI runs the same sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/webkit/internal/back_forward_list.h"
#include "plugins/wkwebview_host/tests/web_view_test_support.h"

namespace wkwebview_host::testing {
namespace {

namespace fs = std::filesystem;
using flutter::Value;
using flutter::ValueList;
using webkit::NavigationStep;
using webkit::testing::WebViewControls;

constexpr size_t kMiB = size_t{1} << 20;
// A body as large as the issue's: four of them pass the back-forward list's bound.
constexpr size_t kLargeBody = 16 * kMiB;
constexpr size_t kLargeBodiesKept = webkit::kMaxBackForwardBytes / kLargeBody - 1;
constexpr int kServedSites = 6;
constexpr int kNewLargeBodiesPerSequence = 4;

// A page as the model knows it once shown.
struct Page {
  std::string url;
  std::optional<std::string> title;
  bool post = false;
  // The large body the entry keeps (entries sharing one count it once); -1 for none.
  int largeBody = -1;
};

// One load the Dart side asks for, and what the model expects of it.
struct Load {
  std::string operation;
  ValueList arguments;
  // The action's type, unless it is a move through the history (decided when it runs).
  NavigationType type = NavigationType::other;
  Page page;
  // Where the load fails before its commit, when it does ("NSURLErrorDomain -1003").
  std::optional<std::string> failure;
  // "goBack", "goForward" and "reload": the entry they go to, by its offset from the current.
  std::optional<int> historyMove;
};

enum class Ending {
  normally,
  replacedBeforeStart,
  replacedAfterStart,
  stoppedBeforeStart,
  stoppedAfterStart,
  stoppedAfterCommit,
  failedBeforeCommit,
  failedAfterCommit,
  disposedAfterStart,
  disposedAfterCommit,
};

struct ViewModel {
  int64_t id = 0;
  std::weak_ptr<WKWebView> native;
  std::vector<Page> history;
  size_t index = 0;
  std::optional<std::string> url;
  std::optional<std::string> title;
  bool started = false;
};

std::string endingName(Ending ending) {
  static const char* const kNames[] = {
      "normally",           "replaced before start", "replaced after start",
      "stopped before start", "stopped after start", "stopped after commit",
      "failed before commit", "failed after commit", "disposed after start",
      "disposed after commit"};
  return kNames[static_cast<int>(ending)];
}

std::string policyName(NavigationActionPolicy policy) {
  return policy == NavigationActionPolicy::allow    ? "allow"
         : policy == NavigationActionPolicy::cancel ? "cancel"
                                                    : "download";
}

class WebViewHistoryModelTest : protected BundleWithAssets, public WebViewDataTest {
 protected:
  static constexpr int64_t kDelegate = 3;
  static constexpr int64_t kConfiguration = 1;

  WebViewHistoryModelTest() {
    instances().registerDartObject(makeObject<WKWebViewConfiguration>(), kConfiguration);
    EXPECT_EQ(call("WKNavigationDelegate", "pigeon_defaultConstructor", {id(kDelegate)}), ok());
    auto policyAnswer = [this](const char* method, bool action) {
      dart.setMessageHandler(
          std::string(kChannelPrefix) + "WKNavigationDelegate." + method,
          [this, method, action](const Value& message) -> std::optional<Value> {
            received->push_back({std::string("WKNavigationDelegate.") + method, message});
            return ok(action ? enumerationValue(action_policy_)
                             : enumerationValue(response_policy_));
          },
          dartSideCodec());
    };
    policyAnswer("decidePolicyForNavigationAction", true);
    policyAnswer("decidePolicyForNavigationResponse", false);
    for (const char* notification :
         {"didStartProvisionalNavigation", "didFinishNavigation", "didFailNavigation",
          "didFailProvisionalNavigation", "webViewWebContentProcessDidTerminate"}) {
      answerDartCalls(std::string("WKNavigationDelegate.") + notification);
    }
    for (int site = 0; site < kServedSites; ++site) {
      webkit::ServedResponse served;
      served.body = "<title>Site " + std::to_string(site) + "</title>";
      webkit::testing::setServedResponse(sitePage(site), served);
    }
    fs::create_directories(root / "files");
    for (int file = 0; file < 3; ++file) {
      std::ofstream(root / "files" / ("page" + std::to_string(file) + ".html"))
          << "<title>File " << file << "</title>";
    }
  }
  ~WebViewHistoryModelTest() override {
    for (auto& view : views_) dispose(view);
    webkit::testing::removeAllServedResponses();
  }

  static std::string sitePage(int site) {
    return "https://site" + std::to_string(site) + ".test/page";
  }

  // Runs `steps` steps from `seed`, each checked against the model; stops at the first step that
  // is not, with the steps so far.
  void run(uint32_t seed, int steps) {
    random_.seed(seed);
    journal_.clear();
    new_large_bodies_left_ = kNewLargeBodiesPerSequence;
    for (int step = 0; step < steps; ++step) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step));
      runStep();
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "the steps so far:\n" << journal_;
        return;
      }
    }
  }

 private:
  bool chance(double probability) {
    return std::uniform_real_distribution<double>(0, 1)(random_) < probability;
  }
  int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }
  template <typename T>
  const T& pick(const std::vector<T>& from) {
    return from[below(static_cast<int>(from.size()))];
  }

  void runStep() {
    if (views_.size() < 2 && (views_.empty() || chance(0.05))) newView();
    ViewModel& view = views_[below(static_cast<int>(views_.size()))];
    if (chance(0.015)) {
      note("dispose v" + std::to_string(view.id));
      dispose(view);
      views_.erase(views_.begin() + (&view - views_.data()));
      return;
    }
    Ending ending = Ending::normally;
    if (chance(0.35)) {
      ending = pick(std::vector<Ending>{
          Ending::replacedBeforeStart, Ending::replacedAfterStart, Ending::stoppedBeforeStart,
          Ending::stoppedAfterStart, Ending::stoppedAfterCommit, Ending::failedBeforeCommit,
          Ending::failedAfterCommit, Ending::disposedAfterStart, Ending::disposedAfterCommit});
    }
    // A load that is to be interrupted is one that can get as far as its commit.
    Load load = makeLoad(ending != Ending::normally);
    if (ending == Ending::normally) {
      decide();
      step(view, load);
    } else {
      interrupt(view, load, ending);
    }
  }

  void newView() {
    ViewModel view;
    view.id = next_view_id_++;
    EXPECT_EQ(
        call("NSViewWKWebView", "pigeon_defaultConstructor", {id(view.id), ref(kConfiguration)}),
        ok());
    EXPECT_EQ(call("NSViewWKWebView", "setNavigationDelegate", {ref(view.id), ref(kDelegate)}),
              ok());
    view.native = std::dynamic_pointer_cast<WKWebView>(instances().lookupObject(view.id));
    note("new v" + std::to_string(view.id));
    views_.push_back(std::move(view));
  }

  // The Dart side lets go of the view: it goes, and its navigations end with it, unheard.
  void dispose(ViewModel& view) {
    std::weak_ptr<WKWebView> native = view.native;
    EXPECT_EQ(call("PigeonInternalInstanceManager", "removeStrongReference", {id(view.id)}), ok());
    dart.drain();
    EXPECT_TRUE(native.expired()) << "a disposed web view is still held";
  }

  void decide() {
    auto policy = [&] {
      return chance(0.8) ? NavigationActionPolicy::allow
                         : (chance(0.5) ? NavigationActionPolicy::cancel
                                        : NavigationActionPolicy::download);
    };
    action_policy_ = policy();
    response_policy_ = static_cast<NavigationResponsePolicy>(policy());
  }
  void allowEverything() {
    action_policy_ = NavigationActionPolicy::allow;
    response_policy_ = NavigationResponsePolicy::allow;
  }

  // A request the Dart side builds, loads and lets go of (its identifier is released after the
  // step); a large body is sometimes one kept in an earlier request, which the entries share.
  Load requestLoad(const std::string& url, std::optional<std::string> method) {
    int64_t request = next_object_id_++;
    EXPECT_EQ(call("URLRequest", "pigeon_defaultConstructor", {id(request), Value(url)}), ok());
    released_after_step_.push_back(request);
    Load load{"load", {ref(request)}};
    load.page.url = url;
    if (!method) return load;
    load.page.post = true;
    EXPECT_EQ(call("URLRequest", "setHttpMethod", {ref(request), Value(*method)}), ok());
    if (chance(0.5) && (new_large_bodies_left_ > 0 || !large_bodies_.empty())) {
      // Most large bodies are those of kept requests, which cost no transfer: what counts toward
      // the bound is how many distinct ones the history keeps.
      if (!large_bodies_.empty() && (new_large_bodies_left_ == 0 || chance(0.6))) {
        // The body of a request kept from before, shared rather than copied.
        auto [kept, body] = *std::next(large_bodies_.begin(), below(large_bodies_.size()));
        EXPECT_EQ(call("URLRequest", "setHttpMethod", {ref(kept), Value(*method)}), ok());
        load.arguments = {ref(kept)};
        load.page.largeBody = body;
      } else {
        EXPECT_EQ(call("URLRequest", "setHttpBody",
                       {ref(request), Value(std::vector<uint8_t>(kLargeBody, 'b'))}),
                  ok());
        load.page.largeBody = next_body_id_++;
        --new_large_bodies_left_;
        if (large_bodies_.size() < 2) {
          large_bodies_[request] = load.page.largeBody;
          released_after_step_.pop_back();
        }
      }
    } else {
      EXPECT_EQ(call("URLRequest", "setHttpBody", {ref(request), Value(std::vector<uint8_t>{'x'})}),
                ok());
    }
    return load;
  }

  Load makeLoad(bool reachableOnly) {
    std::vector<int> kinds = {0, 0, 1, 1, 1, 2, 3, 4, 5, 6, 6, 7, 8};
    if (!reachableOnly) kinds.push_back(9);
    switch (pick(kinds)) {
      case 0: {  // A served page, its scheme and host in any case.
        int site = below(kServedSites);
        std::string url = sitePage(site);
        if (chance(0.3)) url = "HTTPS://SITE" + std::to_string(site) + ".TEST/page";
        Load load = requestLoad(url, std::nullopt);
        load.page.title = "Site " + std::to_string(site);
        return load;
      }
      case 1: {  // A form posted (to the URL of a kept request, when it is one).
        Load load = requestLoad(sitePage(below(kServedSites)), chance(0.8) ? "POST" : "post");
        load.page.url = requestUrl(load);
        load.page.title = titleOf(load.page.url);
        return load;
      }
      case 2: {  // The blank page, however it is spelled.
        std::string url = pick(std::vector<std::string>{
            "about:blank", "about:blank#top", "about:blank?x=1", "ABOUT:BLANK", "About:Blank"});
        return requestLoad(url, std::nullopt);
      }
      case 3: {
        std::string title = "Html " + std::to_string(next_object_id_);
        std::optional<std::string> base;
        if (chance(0.6)) base = "https://html" + std::to_string(below(4)) + ".test/";
        Load load{"loadHtmlString",
                  {Value("<title>" + title + "</title>"), base ? Value(*base) : Value()}};
        load.page = {base.value_or("about:blank"), title};
        return load;
      }
      case 4: {
        int file = below(3);
        fs::path path = root / "files" / ("page" + std::to_string(file) + ".html");
        Load load{"loadFileUrl", {Value(path.string()), Value((root / "files").string())}};
        load.page = {"file://" + path.string(), "File " + std::to_string(file)};
        return load;
      }
      case 5: {
        Load load{"loadFlutterAsset", {Value("site/asset.html")}};
        load.page = {"file://" + (assets / "site" / "asset.html").string(), "Asset"};
        return load;
      }
      case 6:
        return historyLoad("goBack", -1);
      case 7:
        return historyLoad("reload", 0);
      case 8:
        return historyLoad("goForward", 1);
      default: {  // A host that cannot be found.
        Load load =
            requestLoad("https://nowhere" + std::to_string(below(3)) + ".test/", std::nullopt);
        load.failure = "NSURLErrorDomain -1003";
        return load;
      }
    }
  }

  // The URL a request in `load` names.
  std::string requestUrl(const Load& load) {
    int64_t request = load.arguments[0].asCustom<DartReference>()->identifier;
    auto reply = call("URLRequest", "getUrl", {ref(request)});
    return reply.asList() && reply.asList()->at(0).asString() ? *reply.asList()->at(0).asString()
                                                              : "";
  }
  static std::optional<std::string> titleOf(const std::string& url) {
    for (int site = 0; site < kServedSites; ++site) {
      if (url == sitePage(site)) return "Site " + std::to_string(site);
    }
    return std::nullopt;
  }

  static Load historyLoad(const std::string& operation, int offset) {
    Load load{operation, {}};
    load.historyMove = offset;
    return load;
  }

  // The load's target, resolved against the model at the time it is asked for: none when a move
  // through the history has nowhere to go.
  std::optional<Load> resolve(const ViewModel& view, Load load) {
    if (!load.historyMove) return load;
    if (view.history.empty()) return std::nullopt;
    long target = static_cast<long>(view.index) + *load.historyMove;
    if (target < 0 || target >= static_cast<long>(view.history.size())) return std::nullopt;
    load.page = view.history[target];
    load.type = load.historyMove == 0 ? NavigationType::reload : NavigationType::backForward;
    if (load.page.post) load.type = NavigationType::formResubmitted;
    return load;
  }

  static std::string typeName(NavigationType type) {
    switch (type) {
      case NavigationType::linkActivated:
        return "linkActivated";
      case NavigationType::formSubmitted:
        return "formSubmitted";
      case NavigationType::backForward:
        return "backForward";
      case NavigationType::reload:
        return "reload";
      case NavigationType::formResubmitted:
        return "formResubmitted";
      case NavigationType::other:
        return "other";
      case NavigationType::unknown:
        break;
    }
    return "unknown";
  }

  std::string tag(const ViewModel& view) { return " v" + std::to_string(view.id); }

  // The model's commit of `load`: the history moves or grows (and keeps what its bound allows),
  // and the view shows the page.
  void commit(ViewModel& view, const Load& load) {
    if (load.historyMove) {
      view.index = static_cast<size_t>(static_cast<long>(view.index) + *load.historyMove);
    } else {
      if (!view.history.empty()) view.history.resize(view.index + 1);
      view.history.push_back(load.page);
      while (view.history.size() > 1 && (view.history.size() > webkit::kMaxBackForwardItems ||
                                         largeBodiesKept(view) > kLargeBodiesKept)) {
        if (largeBodiesKept(view) > kLargeBodiesKept) {
          coverage_ += "entries past the bound in bytes\n";
        }
        view.history.erase(view.history.begin());
      }
      view.index = view.history.size() - 1;
    }
    view.url = load.page.url;
    view.title = load.page.title;
  }
  static size_t largeBodiesKept(const ViewModel& view) {
    std::vector<int> bodies;
    for (const auto& page : view.history) {
      if (page.largeBody >= 0 &&
          std::find(bodies.begin(), bodies.end(), page.largeBody) == bodies.end()) {
        bodies.push_back(page.largeBody);
      }
    }
    return bodies.size();
  }

  // One load, allowed or not by the decisions, run to its end.
  void step(ViewModel& view, const Load& asked) {
    auto load = resolve(view, asked);
    note(asked.operation + tag(view) + (load ? " " + load->page.url : " (nowhere)") + " action " +
         policyName(action_policy_) + " response " +
         policyName(static_cast<NavigationActionPolicy>(response_policy_)));
    size_t first = received->size();
    EXPECT_EQ(onView(view, asked.operation, asked.arguments), ok());
    ASSERT_TRUE(settle(view));
    std::vector<std::string> expected;
    if (load) expected = expectedEvents(view, *load, Ending::normally);
    EXPECT_EQ(heardSince(first), expected);
    checkState(view);
    releaseAnnounced(first);
    cover(expected);
  }

  void cover(const std::vector<std::string>& events) {
    for (const auto& event : events) coverage_ += event + "\n";
  }

  // The events of `load` as the model runs it up to `ending`, with the model changed to match.
  std::vector<std::string> expectedEvents(ViewModel& view, const Load& load, Ending ending) {
    std::vector<std::string> events = {"action " + typeName(load.type) + tag(view)};
    if (action_policy_ != NavigationActionPolicy::allow || ending == Ending::replacedBeforeStart ||
        ending == Ending::stoppedBeforeStart) {
      return events;
    }
    view.started = true;
    events.push_back("start" + tag(view) + " " + load.page.url);
    if (load.failure) {
      events.push_back("failProvisional" + tag(view) + " " + *load.failure);
      return events;
    }
    switch (ending) {
      case Ending::replacedAfterStart:
      case Ending::stoppedAfterStart:
        events.push_back("failProvisional" + tag(view) + " NSURLErrorDomain -999");
        return events;
      case Ending::failedBeforeCommit:
        events.push_back("failProvisional" + tag(view) + " Test 7");
        return events;
      case Ending::disposedAfterStart:
        return events;
      default:
        break;
    }
    events.push_back("response" + tag(view));
    if (response_policy_ != NavigationResponsePolicy::allow) {
      events.push_back("failProvisional" + tag(view) + " WebKitErrorDomain 102");
      return events;
    }
    commit(view, load);
    switch (ending) {
      case Ending::stoppedAfterCommit:
        events.push_back("fail" + tag(view) + " NSURLErrorDomain -999");
        return events;
      case Ending::failedAfterCommit:
        events.push_back("fail" + tag(view) + " Test 7");
        return events;
      case Ending::disposedAfterCommit:
        return events;
      default:
        break;
    }
    events.push_back("finish" + tag(view) + " " + load.page.url);
    return events;
  }

  // A load that is allowed and held at the point where `ending` stops it; then stopped there.
  void interrupt(ViewModel& view, const Load& asked, Ending ending) {
    auto load = resolve(view, asked);
    if (!load) return step(view, asked);
    allowEverything();
    note(asked.operation + tag(view) + " " + load->page.url + " " + endingName(ending));
    auto native = view.native.lock();
    ASSERT_TRUE(native);
    size_t first = received->size();
    WebViewControls::holdSteps(*native);
    EXPECT_EQ(onView(view, asked.operation, asked.arguments), ok());
    NavigationStep held = NavigationStep::provisionalStart;
    if (ending == Ending::replacedAfterStart || ending == Ending::stoppedAfterStart ||
        ending == Ending::failedBeforeCommit || ending == Ending::disposedAfterStart) {
      held = NavigationStep::responsePolicy;
    } else if (ending == Ending::stoppedAfterCommit || ending == Ending::failedAfterCommit ||
               ending == Ending::disposedAfterCommit) {
      held = NavigationStep::finish;
    }
    for (int guard = 0; WebViewControls::currentStep(*native) != held && guard < 10; ++guard) {
      WebViewControls::releaseStep(*native);
      dart.drain();
    }
    ASSERT_EQ(WebViewControls::currentStep(*native), held);
    std::vector<std::string> expected = expectedEvents(view, *load, ending);
    switch (ending) {
      case Ending::replacedBeforeStart:
      case Ending::replacedAfterStart: {
        Load next = makeLoad(false);
        auto resolved = resolve(view, next);
        note("  replaced by " + next.operation + (resolved ? " " + resolved->page.url : ""));
        // A move through the history with nowhere to go starts nothing, and replaces nothing.
        if (resolved) {
          decide();
          auto more = expectedEvents(view, *resolved, Ending::normally);
          expected.insert(expected.end(), more.begin(), more.end());
        } else {
          expected = expectedEvents(view, *load, Ending::normally);
        }
        EXPECT_EQ(onView(view, next.operation, next.arguments), ok());
        break;
      }
      case Ending::stoppedBeforeStart:
      case Ending::stoppedAfterStart:
      case Ending::stoppedAfterCommit:
        native->stopLoading();
        break;
      case Ending::failedBeforeCommit:
      case Ending::failedAfterCommit:
        WebViewControls::failNavigation(*native, makeObject<NSError>("Test", 7));
        break;
      default: {  // Disposed of, its steps still held: nothing more is heard of it.
        native.reset();
        dispose(view);
        EXPECT_EQ(heardSince(first), expected);
        releaseAnnounced(first);
        cover(expected);
        views_.erase(views_.begin() + (&view - views_.data()));
        return;
      }
    }
    WebViewControls::releaseSteps(*native);
    native.reset();
    ASSERT_TRUE(settle(view));
    EXPECT_EQ(heardSince(first), expected);
    checkState(view);
    releaseAnnounced(first);
    cover(expected);
  }

  Value onView(const ViewModel& view, const std::string& operation, ValueList arguments) {
    arguments.insert(arguments.begin(), ref(view.id));
    return call("NSViewWKWebView", operation, std::move(arguments));
  }

  bool settle(const ViewModel& view) {
    auto native = view.native.lock();
    bool done =
        !native || dart.runUntil([&] { return WebViewControls::pendingNavigations(*native) == 0; },
                                 std::chrono::seconds(60));
    dart.drain();
    return done;
  }

  // What the view reports against the model.
  void checkState(const ViewModel& view) {
    auto value = [&](const char* operation) { return onView(view, operation, {}); };
    EXPECT_EQ(value("getUrl"), ok(view.url ? Value(*view.url) : Value()));
    EXPECT_EQ(value("getTitle"), ok(view.title ? Value(*view.title) : Value()));
    EXPECT_EQ(value("canGoBack"), ok(Value(!view.history.empty() && view.index > 0)));
    EXPECT_EQ(value("canGoForward"), ok(Value(view.index + 1 < view.history.size())));
    EXPECT_EQ(value("getEstimatedProgress"), ok(Value(view.started ? 1.0 : 0.0)));
    auto native = view.native.lock();
    ASSERT_TRUE(native);
    EXPECT_EQ(WebViewControls::backForwardListCount(*native), view.history.size());
    EXPECT_TRUE(WebViewControls::backForwardListBytes(*native) <= webkit::kMaxBackForwardBytes ||
                view.history.size() == 1)
        << WebViewControls::backForwardListBytes(*native) << " bytes kept";
  }

  // The delegate's calls since `first`, in the model's words; an action's type comes from its
  // announcement, an error's domain and code from the error's.
  std::vector<std::string> heardSince(size_t first) {
    std::map<int64_t, std::string> action_types, errors;
    std::vector<std::string> heard;
    auto view = [](const ValueList& message) {
      return " v" + std::to_string(message.at(1).asCustom<DartReference>()->identifier);
    };
    auto referenced = [](const Value& value) {
      return value.asCustom<DartReference>()->identifier;
    };
    auto text = [](const Value& value) { return value.asString() ? *value.asString() : "nil"; };
    for (size_t i = first; i < received->size(); ++i) {
      const auto& [channel, value] = (*received)[i];
      const auto& message = *value.asList();
      if (channel == "WKNavigationAction.pigeon_newInstance") {
        for (int type = 0; type <= static_cast<int>(NavigationType::unknown); ++type) {
          if (message.at(3) == enumerationValue(static_cast<NavigationType>(type))) {
            action_types[*message.at(0).asInteger()] = typeName(static_cast<NavigationType>(type));
          }
        }
      } else if (channel == "NSError.pigeon_newInstance") {
        errors[*message.at(0).asInteger()] =
            *message.at(2).asString() + " " + std::to_string(*message.at(1).asInteger());
      } else if (channel == "WKNavigationDelegate.decidePolicyForNavigationAction") {
        heard.push_back("action " + action_types[referenced(message.at(2))] + view(message));
      } else if (channel == "WKNavigationDelegate.didStartProvisionalNavigation") {
        heard.push_back("start" + view(message) + " " + text(message.at(2)));
      } else if (channel == "WKNavigationDelegate.decidePolicyForNavigationResponse") {
        heard.push_back("response" + view(message));
      } else if (channel == "WKNavigationDelegate.didFinishNavigation") {
        heard.push_back("finish" + view(message) + " " + text(message.at(2)));
      } else if (channel == "WKNavigationDelegate.didFailProvisionalNavigation") {
        heard.push_back("failProvisional" + view(message) + " " +
                        errors[referenced(message.at(2))]);
      } else if (channel == "WKNavigationDelegate.didFailNavigation") {
        heard.push_back("fail" + view(message) + " " + errors[referenced(message.at(2))]);
      } else if (channel.rfind("WKNavigationDelegate.", 0) == 0) {
        heard.push_back(channel + view(message));
      }
    }
    return heard;
  }

  // The Dart side lets go of what was announced since `first` and of the requests it made.
  void releaseAnnounced(size_t first) {
    for (size_t i = first; i < received->size(); ++i) {
      const auto& [channel, value] = (*received)[i];
      if (channel.ends_with(".pigeon_newInstance")) {
        instances().dropStrongReference(*value.asList()->at(0).asInteger());
      }
    }
    for (int64_t request : released_after_step_) instances().dropStrongReference(request);
    released_after_step_.clear();
    received->erase(received->begin() + static_cast<long>(first), received->end());
    dart.drain();
  }

  void note(const std::string& line) { journal_ += line + "\n"; }

 protected:
  // What the sequences went through: every event the model expected, and its own notes.
  const std::string& coverage() const { return coverage_; }

 private:
  std::mt19937 random_;
  std::vector<ViewModel> views_;
  int64_t next_view_id_ = 100;
  int64_t next_object_id_ = 1000;
  int next_body_id_ = 0;
  // Each costs a transfer of its bytes (the most costly step by far): a few per sequence.
  int new_large_bodies_left_ = 0;
  // Requests kept across steps whose large body later loads share: identifier to body.
  std::map<int64_t, int> large_bodies_;
  std::vector<int64_t> released_after_step_;
  NavigationActionPolicy action_policy_ = NavigationActionPolicy::allow;
  NavigationResponsePolicy response_policy_ = NavigationResponsePolicy::allow;
  std::string journal_;
  std::string coverage_;
};

TEST_F(WebViewHistoryModelTest, SeededSequencesOfLoadsMovesDecisionsAndEndingsFollowTheModel) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    run(seed, 150);
    if (HasFailure()) return;
  }
  // The sequences went through every case the model tells apart.
  for (const char* seen : {"formResubmitted", "backForward", "reload", "WebKitErrorDomain 102",
                           "NSURLErrorDomain -999", "NSURLErrorDomain -1003", "fail v", "Test 7",
                           "ABOUT:BLANK", "about:blank?x=1", "entries past the bound in bytes"}) {
    EXPECT_NE(coverage().find(seen), std::string::npos) << seen << " never happened";
  }
}

}  // namespace
}  // namespace wkwebview_host::testing
