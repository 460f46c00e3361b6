/*
 * Test hooks that reach into a WKWebView's private state and methods so a test can pace navigation
 * steps, inspect the navigation queue and back-forward list, and act on the content process. Step
 * pacing shares three fields with the view: steps_held_, steps_released_ and step_waiting_. A
 * release only calls scheduleStep when a step is already waiting; otherwise it just raises the
 * released count. The panel, permission and new-window calls build what a page would send and hand
 * it to the view's UI delegate at once.
 */
#include "platform/webkit/testing/web_view_controls.h"

#include "platform/webkit/internal/back_forward_list.h"
#include "platform/webkit/internal/web_content_process.h"

namespace webkit::testing {
namespace {

// Answers as the platform does for a web view without a UI delegate.
std::shared_ptr<WKUIDelegate> uiDelegateOf(const WKWebView& webView) {
  // A view without a UI delegate gets a new default delegate on every call, so nothing it records
  // lasts from one call to the next.
  if (auto delegate = webView.UIDelegate()) return delegate;
  return std::make_shared<WKUIDelegate>();
}

}  // namespace

void setServedResponse(const std::string& url, ServedResponse response) {
  ServedResponses::shared().setResponse(url, std::move(response));
}

void removeAllServedResponses() { ServedResponses::shared().removeAll(); }

void WebViewControls::holdSteps(WKWebView& webView) {
  webView.steps_held_ = true;
  // Zeroing the count means releases granted before this hold do not let later steps through.
  webView.steps_released_ = 0;
}

void WebViewControls::releaseStep(WKWebView& webView) {
  ++webView.steps_released_;
  // With no step waiting, the release only raises steps_released_ and nothing is scheduled here.
  if (webView.step_waiting_) webView.scheduleStep();
}

void WebViewControls::releaseSteps(WKWebView& webView) {
  webView.steps_held_ = false;
  // Clearing the count as well as the flag means a later holdSteps starts with no releases in
  // hand.
  webView.steps_released_ = 0;
  if (webView.step_waiting_) webView.scheduleStep();
}

std::optional<NavigationStep> WebViewControls::currentStep(const WKWebView& webView) {
  // The front of navigations_ is the current navigation; an empty queue answers none rather than a
  // step.
  if (webView.navigations_.empty()) return std::nullopt;
  return webView.navigations_.front()->step;
}

size_t WebViewControls::pendingNavigations(const WKWebView& webView) {
  return webView.navigations_.size();
}

size_t WebViewControls::backForwardListCount(const WKWebView& webView) {
  return webView.history_->size();
}

size_t WebViewControls::backForwardListBytes(const WKWebView& webView) {
  return webView.history_->bytesHeld();
}

void WebViewControls::setScriptTimeBudget(WKWebView& webView, std::chrono::milliseconds budget) {
  webView.script_time_budget_ = budget;
  // The budget is kept on the view so a content process made later gets it too; it reaches the
  // live process only when content_ is set.
  if (webView.content_) webView.content_->setScriptTimeBudget(budget);
}

void WebViewControls::raiseScriptEngineFatalError(WKWebView& webView) {
  // This goes through content() rather than content_, unlike the calls around it that test
  // content_ for null first.
  webView.content().raiseFatalError();
}

void WebViewControls::holdPageFileReads(bool hold) { webkit::holdPageFileReads(hold); }

pid_t WebViewControls::contentProcessId(const WKWebView& webView) {
  return webView.content_ ? webView.content_->processId() : 0;
}

void WebViewControls::failNavigation(WKWebView& webView,
                                     std::shared_ptr<NSError> error) {
  webView.fail(std::move(error));
}

void WebViewControls::terminateWebContentProcess(WKWebView& webView) {
  webView.terminateWebContentProcess();
}

void WebViewControls::runJavaScriptAlertPanel(WKWebView& webView, const std::string& message,
                                              std::function<void()> completion) {
  uiDelegateOf(webView)->runJavaScriptAlertPanel(webView.selfView(), message, webView.mainFrame(),
                                                 std::move(completion));
}

void WebViewControls::runJavaScriptConfirmPanel(WKWebView& webView, const std::string& message,
                                                std::function<void(bool)> completion) {
  uiDelegateOf(webView)->runJavaScriptConfirmPanel(webView.selfView(), message, webView.mainFrame(),
                                                   std::move(completion));
}

void WebViewControls::runJavaScriptTextInputPanel(
    WKWebView& webView, const std::string& prompt, const std::optional<std::string>& defaultText,
    std::function<void(std::optional<std::string>)> completion) {
  uiDelegateOf(webView)->runJavaScriptTextInputPanel(webView.selfView(), prompt, defaultText,
                                                     webView.mainFrame(), std::move(completion));
}

void WebViewControls::requestMediaCapturePermission(
    WKWebView& webView, WKMediaCaptureType type,
    std::function<void(WKPermissionDecision)> decision) {
  auto frame = webView.mainFrame();
  // The frame and its security origin both come from the main frame, taken once.
  uiDelegateOf(webView)->requestMediaCapturePermission(webView.selfView(), frame->securityOrigin(),
                                                       frame, type, std::move(decision));
}

std::shared_ptr<WKWebView> WebViewControls::requestNewWindow(
    WKWebView& webView, const URLRequest& request) {
  // The action is built as a link activation with a null second argument, and whatever
  // createWebView returns, null included, is the answer.
  auto action =
      makeObject<WKNavigationAction>(request, nullptr, WKNavigationTypeLinkActivated);
  return uiDelegateOf(webView)->createWebView(webView.selfView(), webView.configuration(), action,
                                              makeObject<WKWindowFeatures>());
}

}  // namespace webkit::testing
