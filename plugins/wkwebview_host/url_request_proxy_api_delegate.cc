/*
 * Backs the Dart side's URL requests with a native request wrapper. Construction parses and checks
 * the URL string, and the other methods read or replace the wrapper's method, body and header
 * fields. Absent values travel as empty optionals in both directions. The body and the headers are
 * held behind shared const pointers, so a set replaces the whole value and never edits it in
 * place.
 */
#include "plugins/wkwebview_host/url_request_proxy_api_delegate.h"

#include "platform/foundation/ns_url.h"
#include "plugins/wkwebview_host/web_kit_library/proxy_api_registrar.h"

namespace wkwebview_host {

std::shared_ptr<URLRequestWrapper> URLRequestProxyAPIDelegate::pigeonDefaultConstructor(
    PigeonApiURLRequest&, const std::string& url) {
  // A string that does not parse gives no object, and the constructor then throws the registrar's
  // constructor-null error, carrying the rejected string under the key "string".
  auto parsed = ::NSURL::URLWithString(url);
  if (!parsed) {
    throw ProxyAPIRegistrar::createConstructorNullError(
        "NSURL", flutter::ValueMap{{flutter::Value("string"), flutter::Value(url)}});
  }
  // The native URL is rebuilt from the parsed URL's absolute string, not from the raw input.
  auto native_url = makeObject<NSURL>(parsed->absoluteString());
  // The request uses the protocol's default cache policy and a 60-second timeout.
  return makeObject<URLRequestWrapper>(URLRequest::requestWithURL(
      std::move(native_url), NSURLRequestUseProtocolCachePolicy, 60.0));
}

std::optional<std::string> URLRequestProxyAPIDelegate::getUrl(
    PigeonApiURLRequest&, const URLRequestWrapper& pigeonInstance) {
  // A request without a URL reads as absent instead of failing.
  if (!pigeonInstance.value.url) return std::nullopt;
  return pigeonInstance.value.url->absoluteString();
}

void URLRequestProxyAPIDelegate::setHttpMethod(PigeonApiURLRequest&,
                                               URLRequestWrapper& pigeonInstance,
                                               std::optional<std::string> method) {
  pigeonInstance.value.httpMethod = std::move(method);
}

std::optional<std::string> URLRequestProxyAPIDelegate::getHttpMethod(
    PigeonApiURLRequest&, const URLRequestWrapper& pigeonInstance) {
  return pigeonInstance.value.httpMethod;
}

void URLRequestProxyAPIDelegate::setHttpBody(PigeonApiURLRequest&,
                                             URLRequestWrapper& pigeonInstance,
                                             std::optional<std::vector<uint8_t>> body) {
  // An absent body clears the stored one by leaving a null pointer. A present body is moved into a
  // new immutable buffer.
  pigeonInstance.value.httpBody =
      body ? std::make_shared<const std::vector<uint8_t>>(std::move(*body)) : nullptr;
}

std::optional<std::vector<uint8_t>> URLRequestProxyAPIDelegate::getHttpBody(
    PigeonApiURLRequest&, const URLRequestWrapper& pigeonInstance) {
  const auto& body = pigeonInstance.value.httpBody;
  if (!body) return std::nullopt;
  // Returns a copy of the shared bytes, so the caller cannot change the request's body through it.
  return *body;
}

void URLRequestProxyAPIDelegate::setAllHttpHeaderFields(PigeonApiURLRequest&,
                                                        URLRequestWrapper& pigeonInstance,
                                                        std::optional<HeaderFields> fields) {
  // An absent map clears the header fields. A present one is moved into a new immutable map that
  // replaces the old one whole.
  pigeonInstance.value.allHTTPHeaderFields =
      fields ? std::make_shared<const HeaderFields>(std::move(*fields)) : nullptr;
}

std::optional<PigeonApiDelegateURLRequest::HeaderFields>
URLRequestProxyAPIDelegate::getAllHttpHeaderFields(PigeonApiURLRequest&,
                                                   const URLRequestWrapper& pigeonInstance) {
  const auto& fields = pigeonInstance.value.allHTTPHeaderFields;
  if (!fields) return std::nullopt;
  // Returns a copy of the stored map, not the shared one.
  return *fields;
}

}  // namespace wkwebview_host
