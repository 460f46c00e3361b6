/*
 * Serves the web view API's host operations. Most simple operations come from four templates, each
 * fetching the web view from argument 0, calling one delegate member, and replying. attach passes
 * a delegate object taken from argument 1, read replies with the member's result, action passes
 * nothing, and flag passes the boolean at argument 1. The remaining operations are hand-written
 * handlers for construction, configuration, loading, the user agent, inspection and script
 * evaluation. Every handler replies only after the delegate returns, except evaluateJavaScript.
 */
#include "plugins/wkwebview_host/web_kit_library/apis/pigeon_api_ns_view_wk_web_view.h"

#include "plugins/wkwebview_host/web_kit_library/pigeon_proxy_api_registrar.h"

namespace wkwebview_host {
namespace {

using Delegate = PigeonApiDelegateNSViewWKWebView;

// These overloads choose the reply encoding from the return type of the member readOperation
// calls. An absent string becomes null, and doubles and booleans are sent as they are. A reader
// returning any other type will not compile.
flutter::Value replyValue(const std::optional<std::string>& text) { return valueOrNull(text); }
flutter::Value replyValue(double number) { return flutter::Value(number); }
flutter::Value replyValue(bool flag) { return flutter::Value(flag); }

}  // namespace

// Each entry maps an operation name sent by Dart to its handler. Template entries bind their
// delegate member at compile time.
std::vector<PigeonHostOperation> PigeonApiNSViewWKWebView::hostOperations() {
  using Api = PigeonApiNSViewWKWebView;
  return {
      operation("pigeon_defaultConstructor", &Api::pigeon_defaultConstructor),
      operation("configuration", &Api::configuration),
      attachOperation<WKUIDelegate, &Delegate::setUIDelegate>("setUIDelegate"),
      attachOperation<WKNavigationDelegate, &Delegate::setNavigationDelegate>("setNavigationDelegate"),
      readOperation<&Delegate::getUrl>("getUrl"),
      readOperation<&Delegate::getEstimatedProgress>("getEstimatedProgress"),
      operation("load", &Api::load),
      operation("loadHtmlString", &Api::loadHtmlString),
      operation("loadFileUrl", &Api::loadFileUrl),
      operation("loadFlutterAsset", &Api::loadFlutterAsset),
      readOperation<&Delegate::canGoBack>("canGoBack"),
      readOperation<&Delegate::canGoForward>("canGoForward"),
      actionOperation<&Delegate::goBack>("goBack"),
      actionOperation<&Delegate::goForward>("goForward"),
      actionOperation<&Delegate::reload>("reload"),
      readOperation<&Delegate::getTitle>("getTitle"),
      flagOperation<&Delegate::setAllowsBackForwardNavigationGestures>(
          "setAllowsBackForwardNavigationGestures"),
      operation("setCustomUserAgent", &Api::setCustomUserAgent),
      operation("evaluateJavaScript", &Api::evaluateJavaScript),
      operation("setInspectable", &Api::setInspectable),
      readOperation<&Delegate::getCustomUserAgent>("getCustomUserAgent"),
      flagOperation<&Delegate::setAllowsLinkPreview>("setAllowsLinkPreview"),
  };
}

// call is a pointer to a delegate member, and Protocol is the type fetched from argument 1 and
// handed to it.
template <typename Protocol, auto call>
PigeonHostOperation PigeonApiNSViewWKWebView::attachOperation(std::string name) {
  // The lambda captures this, so the returned operation must not outlive this API object. The same
  // holds for the three templates below.
  return {std::move(name), [this](const PigeonArguments& arguments, const PigeonHostReply& reply) {
            auto web_view = arguments.instance<WKWebView>(0);
            (pigeon_delegate_.get()->*call)(*this, *web_view, arguments.instance<Protocol>(1));
            reply.success();
          }};
}

template <auto call>
PigeonHostOperation PigeonApiNSViewWKWebView::readOperation(std::string name) {
  return {std::move(name), [this](const PigeonArguments& arguments, const PigeonHostReply& reply) {
            auto web_view = arguments.instance<WKWebView>(0);
            // The member's return type picks the replyValue overload.
            reply.success(replyValue((pigeon_delegate_.get()->*call)(*this, *web_view)));
          }};
}

template <auto call>
PigeonHostOperation PigeonApiNSViewWKWebView::actionOperation(std::string name) {
  return {std::move(name), [this](const PigeonArguments& arguments, const PigeonHostReply& reply) {
            auto web_view = arguments.instance<WKWebView>(0);
            (pigeon_delegate_.get()->*call)(*this, *web_view);
            reply.success();
          }};
}

template <auto call>
PigeonHostOperation PigeonApiNSViewWKWebView::flagOperation(std::string name) {
  return {std::move(name), [this](const PigeonArguments& arguments, const PigeonHostReply& reply) {
            auto web_view = arguments.instance<WKWebView>(0);
            (pigeon_delegate_.get()->*call)(*this, *web_view, arguments.boolean(1));
            reply.success();
          }};
}

// Registers the delegate's new web view under the Dart-chosen identifier in argument 0, built with
// the configuration from argument 1.
void PigeonApiNSViewWKWebView::pigeon_defaultConstructor(const PigeonArguments& arguments,
                                                         const PigeonHostReply& reply) {
  int64_t identifier = arguments.identifier(0);
  auto configuration = arguments.instance<WKWebViewConfiguration>(1);
  pigeonRegistrar()->instanceManager()->registerDartObject(
      pigeon_delegate_->pigeon_defaultConstructor(*this, configuration), identifier);
  reply.success();
}

// The identifier comes second here. Argument 0 is the existing web view, and its configuration is
// registered under the identifier Dart chose in argument 1.
void PigeonApiNSViewWKWebView::configuration(const PigeonArguments& arguments,
                                             const PigeonHostReply& reply) {
  auto web_view = arguments.instance<WKWebView>(0);
  int64_t identifier = arguments.identifier(1);
  pigeonRegistrar()->instanceManager()->registerDartObject(
      pigeon_delegate_->configuration(*this, *web_view), identifier);
  reply.success();
}

void PigeonApiNSViewWKWebView::load(const PigeonArguments& arguments,
                                    const PigeonHostReply& reply) {
  auto web_view = arguments.instance<WKWebView>(0);
  auto request = arguments.instance<URLRequestWrapper>(1);
  pigeon_delegate_->load(*this, *web_view, *request);
  reply.success();
}

void PigeonApiNSViewWKWebView::loadHtmlString(const PigeonArguments& arguments,
                                              const PigeonHostReply& reply) {
  auto web_view = arguments.instance<WKWebView>(0);
  std::string html = arguments.string(1);
  // Argument 2 is optional and is passed on as absent when Dart sends null.
  pigeon_delegate_->loadHtmlString(*this, *web_view, html, arguments.optionalString(2));
  reply.success();
}

void PigeonApiNSViewWKWebView::loadFileUrl(const PigeonArguments& arguments,
                                           const PigeonHostReply& reply) {
  auto web_view = arguments.instance<WKWebView>(0);
  std::string url = arguments.string(1);
  // The read access path in argument 2 is passed separately from the file URL in argument 1.
  std::string read_access_path = arguments.string(2);
  pigeon_delegate_->loadFileUrl(*this, *web_view, url, read_access_path);
  reply.success();
}

void PigeonApiNSViewWKWebView::loadFlutterAsset(const PigeonArguments& arguments,
                                                const PigeonHostReply& reply) {
  auto web_view = arguments.instance<WKWebView>(0);
  // Argument 1 is the asset name, passed straight to the delegate.
  pigeon_delegate_->loadFlutterAsset(*this, *web_view, arguments.string(1));
  reply.success();
}

// Answered from the completion, once.
void PigeonApiNSViewWKWebView::evaluateJavaScript(const PigeonArguments& arguments,
                                                  const PigeonHostReply& reply) {
  auto web_view = arguments.instance<WKWebView>(0);
  // This handler returns before the script finishes. The reply copy captured by the lambda answers
  // later.
  pigeon_delegate_->evaluateJavaScript(
      *this, *web_view, arguments.string(1), [reply](PigeonResult result) {
        // An error result fails the call, and any other result is sent back as its value.
        if (const auto* error = std::get_if<PigeonError>(&result)) {
          reply.failure(*error);
        } else {
          reply.success(std::move(std::get<flutter::Value>(result)));
        }
      });
}

void PigeonApiNSViewWKWebView::setCustomUserAgent(const PigeonArguments& arguments,
                                                  const PigeonHostReply& reply) {
  auto web_view = arguments.instance<WKWebView>(0);
  // An absent user agent is passed on as absent.
  pigeon_delegate_->setCustomUserAgent(*this, *web_view, arguments.optionalString(1));
  reply.success();
}

void PigeonApiNSViewWKWebView::setInspectable(const PigeonArguments& arguments,
                                              const PigeonHostReply& reply) {
  auto web_view = arguments.instance<WKWebView>(0);
  // Argument 1 is the new inspectable flag.
  pigeon_delegate_->setInspectable(*this, *web_view, arguments.boolean(1));
  reply.success();
}

}  // namespace wkwebview_host
