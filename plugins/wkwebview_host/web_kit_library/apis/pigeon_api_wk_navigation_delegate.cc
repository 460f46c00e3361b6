/*
 * Carries navigation events from native web views to the Dart-side navigation delegate, and serves
 * the single host operation that constructs one. Each event method sends the delegate object, the
 * web view and the event's data to Dart with callDart, and leaves the outcome to the completion.
 * The two policy decisions and the authentication challenge ask for a non-null answer from Dart,
 * while the other events expect none.
 */
#include "plugins/wkwebview_host/web_kit_library/apis/pigeon_api_wk_navigation_delegate.h"

#include "plugins/wkwebview_host/web_kit_library/native_object_value.h"
#include "plugins/wkwebview_host/web_kit_library/pigeon_delegate_constructor.h"

namespace wkwebview_host {

std::vector<PigeonHostOperation> PigeonApiWKNavigationDelegate::hostOperations() {
  return {operation("pigeon_defaultConstructor",
                    &PigeonApiWKNavigationDelegate::pigeon_defaultConstructor)};
}

void PigeonApiWKNavigationDelegate::pigeon_defaultConstructor(const PigeonArguments& arguments,
                                                              const PigeonHostReply& reply) {
  // The helper receives the arguments, the reply and the registrar, and the lambda builds the
  // delegate object when called.
  constructDartObject(arguments, reply, *pigeonRegistrar(),
                      [this] { return pigeon_delegate_->pigeon_defaultConstructor(*this); });
}

void PigeonApiWKNavigationDelegate::didFinishNavigation(const Object& pigeonInstance,
                                                        const WebView& webView,
                                                        const std::optional<std::string>& url,
                                                        PigeonCompletion completion) {
  // An absent URL is sent as null.
  callDart("didFinishNavigation", pigeonInstance, {objectValue(webView), valueOrNull(url)},
           DartReturn::none, std::move(completion));
}

void PigeonApiWKNavigationDelegate::didStartProvisionalNavigation(
    const Object& pigeonInstance, const WebView& webView, const std::optional<std::string>& url,
    PigeonCompletion completion) {
  // An absent URL is sent as null here too.
  callDart("didStartProvisionalNavigation", pigeonInstance,
           {objectValue(webView), valueOrNull(url)}, DartReturn::none, std::move(completion));
}

void PigeonApiWKNavigationDelegate::decidePolicyForNavigationAction(
    const Object& pigeonInstance, const WebView& webView,
    const std::shared_ptr<WKNavigationAction>& navigationAction, PigeonCompletion completion) {
  // Unlike the notifications, this call asks Dart for a non-null return, which reaches the
  // completion.
  callDart("decidePolicyForNavigationAction", pigeonInstance,
           {objectValue(webView), objectValue(navigationAction)}, DartReturn::nonNull,
           std::move(completion));
}

void PigeonApiWKNavigationDelegate::decidePolicyForNavigationResponse(
    const Object& pigeonInstance, const WebView& webView,
    const std::shared_ptr<WKNavigationResponse>& navigationResponse,
    PigeonCompletion completion) {
  // Asks Dart for a non-null decision about the response.
  callDart("decidePolicyForNavigationResponse", pigeonInstance,
           {objectValue(webView), objectValue(navigationResponse)}, DartReturn::nonNull,
           std::move(completion));
}

void PigeonApiWKNavigationDelegate::didFailNavigation(
    const Object& pigeonInstance, const WebView& webView,
    const std::shared_ptr<NSError>& error, PigeonCompletion completion) {
  // The error travels as an object value alongside the web view.
  callDart("didFailNavigation", pigeonInstance, {objectValue(webView), objectValue(error)},
           DartReturn::none, std::move(completion));
}

void PigeonApiWKNavigationDelegate::didFailProvisionalNavigation(
    const Object& pigeonInstance, const WebView& webView,
    const std::shared_ptr<NSError>& error, PigeonCompletion completion) {
  // Same arguments as didFailNavigation, under a different method name.
  callDart("didFailProvisionalNavigation", pigeonInstance,
           {objectValue(webView), objectValue(error)}, DartReturn::none, std::move(completion));
}

void PigeonApiWKNavigationDelegate::webViewWebContentProcessDidTerminate(
    const Object& pigeonInstance, const WebView& webView, PigeonCompletion completion) {
  // Only the web view goes with this event.
  callDart("webViewWebContentProcessDidTerminate", pigeonInstance, {objectValue(webView)},
           DartReturn::none, std::move(completion));
}

void PigeonApiWKNavigationDelegate::didReceiveAuthenticationChallenge(
    const Object& pigeonInstance, const WebView& webView,
    const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
    PigeonCompletion completion) {
  // Asks Dart for a non-null answer to the challenge.
  callDart("didReceiveAuthenticationChallenge", pigeonInstance,
           {objectValue(webView), objectValue(challenge)}, DartReturn::nonNull,
           std::move(completion));
}

}  // namespace wkwebview_host
