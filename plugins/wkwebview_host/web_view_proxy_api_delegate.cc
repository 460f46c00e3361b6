/*
 * Implements the host side of the web view's API. Each method receives the API and a web view and
 * forwards to the matching WKWebView call. Bad input and unsupported systems become thrown
 * PigeonErrors. Script evaluation is the one asynchronous path. The result moves from WebKit's
 * callback onto the web view's own serial queue, where javaScriptResultValue converts it, and then
 * to the main queue, where the completion runs.
 */
#include "plugins/wkwebview_host/web_view_proxy_api_delegate.h"

#include <string_view>

#include "platform/dispatch/dispatch.h"
#include "platform/flutter/socket_connection.h"
#include "platform/flutter/socket_frame.h"
#include "platform/foundation/console_line.h"
#include "platform/foundation/ns_process_info.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/text_escapes.h"
#include "plugins/wkwebview_host/collection_description.h"
#include "plugins/wkwebview_host/web_kit_library/native_object_value.h"
#include "plugins/wkwebview_host/web_kit_library/pigeon_arguments.h"
#include "plugins/wkwebview_host/web_kit_library/proxy_api_registrar.h"
#include "plugins/wkwebview_host/web_view_impl.h"

namespace wkwebview_host {
namespace {

std::shared_ptr<const NSURL> urlObject(const NSURL& url) {
  // The web view gets a new NSURL made from the absolute string, owned by a shared pointer and
  // separate from the object passed in.
  return std::make_shared<const NSURL>(url.absoluteString());
}

// A description longer than a reply may be is not built past that length.
constexpr size_t kLongestDescription = flutter::kMaxSocketFrameLength;
// How much of the description the debug line shows.
constexpr size_t kDebugLineDescriptionBytes = 1024;

// At most `limit` bytes of `text`, cut where a character begins.
std::string_view cut(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
  // Continuation bytes have the form 10xxxxxx. For example, with "aé" (61 C3 A9) and a limit of 2,
  // text[2] is A9, a continuation byte, so the limit falls to 1 and the result is "a".
  return std::string_view(text).substr(0, limit);
}

// The debug line's text in quotation marks, with special characters escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Each byte is looked up on its own, and a byte with no escape is copied unchanged.
    if (auto escape = foundation::quotedTextEscape(static_cast<unsigned char>(c))) {
      out += *escape;
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

// A web view's own serial queue for its script results, held by the web view. Every result
// passes through it, so that answers keep the order of their calls.
class ScriptResultQueue final : public NSObject {
 public:
  // The queue is created together with its holder, so each holder, and so each web view, has
  // exactly one.
  const dispatch_queue_t queue =
      dispatch_queue_create("NSViewWKWebView.scriptResults", DISPATCH_QUEUE_SERIAL);
};

// Only its address is used.
constexpr char kScriptResultQueueKey = 0;

// The first call on a web view creates the holder and attaches it. Later calls find it under the
// same key, so every script result of one web view goes through the same queue.
dispatch_queue_t scriptResultQueue(WKWebView& webView) {
  auto held = std::dynamic_pointer_cast<ScriptResultQueue>(
      webView.associatedObject(&kScriptResultQueueKey));
  if (!held) {
    held = makeObject<ScriptResultQueue>();
    webView.setAssociatedObject(&kScriptResultQueueKey, held);
  }
  return held->queue;
}

}  // namespace

PigeonResult javaScriptResultValue(AnyValue result) {
  // The checks run in a fixed order: nil, then text, boolean, integer and double. Any other kind
  // falls through to a description.
  if (result.isNil()) return flutter::Value();
  // result is taken by value, so the string is moved out of it rather than copied.
  if (auto* text = result.getIf<std::string>()) return flutter::Value(std::move(*text));
  if (const auto* flag = result.getIf<bool>()) return flutter::Value(*flag);
  if (const auto* integer = result.getIf<int64_t>()) return flutter::Value(*integer);
  if (const auto* real = result.getIf<double>()) return flutter::Value(*real);
  std::string description;
  // The description stops growing at kLongestDescription, and whole is false when it was cut short
  // there.
  bool whole = appendCollectionDescription(result, description, kLongestDescription);
  // For example, a complete 3000-byte description shows its first 1024 bytes, or fewer if that
  // point falls inside a character, followed by "...". A complete description of 1024 bytes or
  // less shows with no dots.
  std::string shown(cut(description, kDebugLineDescriptionBytes));
  if (shown.size() < description.size() || !whole) shown += "...";
  std::string line = "Return type of evaluateJavaScript is not directly supported: " + shown +
                     ". Returned description of value.";
  // The whole line is quoted and escaped before it goes to standard output.
  foundation::writeConsoleLine(foundation::ConsoleStream::standardOutput, quoted(line).c_str());
  // A description that did not fit becomes an error instead of a truncated value. The log line
  // above has been written either way.
  if (!whole) {
    return PigeonError(flutter::kSocketReplyTooLargeCode,
                       "The description of the result is longer than a reply may be.",
                       flutter::Value());
  }
  return flutter::Value(std::move(description));
}

std::shared_ptr<WKWebView> WebViewProxyAPIDelegate::pigeon_defaultConstructor(
    Api& api, const std::shared_ptr<WKWebViewConfiguration>& initialConfiguration) {
  // pigeonRegistrar() throws if the registrar has gone. The view starts with a zero frame.
  return makeObject<WebViewImpl>(api.pigeonRegistrar(), CGRect{{0, 0}, {0, 0}},
                                 initialConfiguration);
}

std::shared_ptr<WKWebViewConfiguration> WebViewProxyAPIDelegate::configuration(Api&,
                                                                               WKWebView& webView) {
  return webView.configuration();
}

void WebViewProxyAPIDelegate::setUIDelegate(Api&, WKWebView& webView,
                                            const std::shared_ptr<WKUIDelegate>& delegate) {
  webView.setUIDelegate(delegate);
}

void WebViewProxyAPIDelegate::setNavigationDelegate(
    Api&, WKWebView& webView, const std::shared_ptr<WKNavigationDelegate>& delegate) {
  webView.setNavigationDelegate(delegate);
}

std::optional<std::string> WebViewProxyAPIDelegate::getUrl(Api&, WKWebView& webView) {
  auto url = webView.URL();
  // A web view with no URL answers null.
  if (!url) return std::nullopt;
  return url->absoluteString();
}

double WebViewProxyAPIDelegate::getEstimatedProgress(Api&, WKWebView& webView) {
  return webView.estimatedProgress();
}

void WebViewProxyAPIDelegate::load(Api&, WKWebView& webView, const URLRequestWrapper& request) {
  webView.loadRequest(request.value);
}

void WebViewProxyAPIDelegate::loadHtmlString(Api&, WKWebView& webView, const std::string& string,
                                             const std::optional<std::string>& baseUrl) {
  std::shared_ptr<const NSURL> base;
  if (baseUrl) {
    auto parsed = NSURL::URLWithString(*baseUrl);
    // A base URL that does not parse throws an invalid-argument error, and nothing is loaded.
    // Without a base URL, the base stays null.
    if (!parsed) {
      throw PigeonError(PigeonArguments::kInvalidArgumentCode,
                        "NSViewWKWebView.loadHtmlString expects a URL as argument 2.",
                        flutter::Value());
    }
    base = urlObject(*parsed);
  }
  webView.loadHTMLString(string, base);
}

void WebViewProxyAPIDelegate::loadFileUrl(Api&, WKWebView& webView, const std::string& url,
                                          const std::string& readAccessPath) {
  // The file URL is marked as not a directory, and the read-access path as a directory.
  webView.loadFileURL(urlObject(NSURL::fileURLWithPath(url, false)),
                      urlObject(NSURL::fileURLWithPath(readAccessPath, true)));
}

void WebViewProxyAPIDelegate::loadFlutterAsset(Api& api, WKWebView& webView,
                                               const std::string& key) {
  // held keeps the registrar alive while the raw pointer from from() is in use.
  auto held = api.pigeonRegistrar();
  auto* registrar = ProxyAPIRegistrar::from(*held);
  // A registrar of any other kind gives a null pointer, so no asset lookup is made and the error
  // message uses the key itself.
  std::optional<std::string> asset_url =
      registrar != nullptr ? registrar->assetManager().urlForAsset(key) : std::nullopt;
  std::optional<NSURL> file_url = asset_url ? NSURL::URLWithString(*asset_url) : std::nullopt;
  // The error is the same whether the asset lookup failed or its URL did not parse.
  if (!file_url) {
    std::string bundle_key =
        registrar != nullptr ? registrar->assetManager().lookupKeyForAsset(key) : key;
    throw PigeonError("HWVURLParsingError",
                      "Failed to find asset with filepath: `" + bundle_key + "`.",
                      flutter::Value());
  }
  // Read access covers the asset's directory. For example, a/b/index.html grants access to a/b/.
  webView.loadFileURL(urlObject(*file_url), urlObject(file_url->URLByDeletingLastPathComponent()));
}

bool WebViewProxyAPIDelegate::canGoBack(Api&, WKWebView& webView) { return webView.canGoBack(); }

bool WebViewProxyAPIDelegate::canGoForward(Api&, WKWebView& webView) {
  return webView.canGoForward();
}

void WebViewProxyAPIDelegate::goBack(Api&, WKWebView& webView) { webView.goBack(); }

void WebViewProxyAPIDelegate::goForward(Api&, WKWebView& webView) { webView.goForward(); }

void WebViewProxyAPIDelegate::reload(Api&, WKWebView& webView) { webView.reload(); }

std::optional<std::string> WebViewProxyAPIDelegate::getTitle(Api&, WKWebView& webView) {
  return webView.title();
}

void WebViewProxyAPIDelegate::setAllowsBackForwardNavigationGestures(Api&, WKWebView& webView,
                                                                     bool allow) {
  webView.setAllowsBackForwardNavigationGestures(allow);
}

void WebViewProxyAPIDelegate::setCustomUserAgent(Api&, WKWebView& webView,
                                                 const std::optional<std::string>& userAgent) {
  webView.setCustomUserAgent(userAgent);
}

// The error is tested first; a value that came with it is ignored. The result becomes its
// answer on the web view's result queue (a description may take long to build), and the answer
// is given on the main thread.
void WebViewProxyAPIDelegate::evaluateJavaScript(Api&, WKWebView& webView,
                                                 const std::string& javaScriptString,
                                                 std::function<void(PigeonResult)> completion) {
  webView.evaluateJavaScript(
      javaScriptString,
      [queue = scriptResultQueue(webView), completion = std::move(completion)](
          AnyValue result, const std::shared_ptr<NSError>& error) mutable {
        // Held by pointer so that no copy is ever made; released off the main thread.
        auto value = std::make_shared<AnyValue>(std::move(result));
        dispatch_async(
            queue, [value = std::move(value), error, completion = std::move(completion)]() mutable {
              std::optional<PigeonResult> answer;
              // When there is an error, answer stays empty. It is only read on the branch where
              // error is null.
              if (!error) answer = javaScriptResultValue(std::move(*value));
              value.reset();
              dispatch_async(
                  dispatch_get_main_queue(), [answer = std::move(answer), error = std::move(error),
                                              completion = std::move(completion)]() mutable {
                    if (error) {
                      // The native error goes to the Dart side as the error's details.
                      completion(PigeonError("HWVEvaluateJavaScriptError",
                                             "Failed evaluating JavaScript.", objectValue(error)));
                    } else {
                      // Built off the main thread, and only moved on it.
                      completion(std::move(*answer));
                    }
                  });
            });
      });
}

void WebViewProxyAPIDelegate::setInspectable(Api&, WKWebView& webView, bool inspectable) {
  // Below system version 13.3 the call throws before the web view is touched.
  if (!NSProcessInfo::processInfo().isOperatingSystemAtLeastVersion({13, 3, 0})) {
    throw ProxyAPIRegistrar::createUnsupportedVersionError("WKWebView.inspectable",
                                                           "iOS 16.4, macOS 13.3");
  }
  webView.setInspectable(inspectable);
}

std::optional<std::string> WebViewProxyAPIDelegate::getCustomUserAgent(Api&, WKWebView& webView) {
  // A web view without a custom user agent answers null.
  return webView.customUserAgent();
}

void WebViewProxyAPIDelegate::setAllowsLinkPreview(Api&, WKWebView& webView, bool allow) {
  webView.setAllowsLinkPreview(allow);
}

}  // namespace wkwebview_host
