/*
 * Builds cookies from property dictionaries. cookieWithProperties requires a name and a string
 * value, fills a missing domain from the origin URL's host and a missing path with "/", then
 * constructs the cookie. The constructor fixes the expiry once: from Max-Age relative to that
 * moment, else from parsed Expires text. The expiry is never recomputed later.
 */
#include "platform/foundation/ns_http_cookie.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/foundation/ns_url.h"
#include "platform/foundation/cookie_date.h"

namespace {

const std::string* nonEmptyString(const AnyValue::Dictionary& properties, const std::string& key) {
  const AnyValue* value = findValue(properties, key);
  const auto* text = value != nullptr ? value->getIf<std::string>() : nullptr;
  return text != nullptr && !text->empty() ? text : nullptr;
}

// The host of the origin URL, given as text or as a URL object.
std::optional<std::string> originHost(const AnyValue::Dictionary& properties) {
  const AnyValue* origin = findValue(properties, NSHTTPCookieOriginURL);
  if (origin == nullptr) return std::nullopt;
  std::string text;
  if (const auto* string = origin->getIf<std::string>()) {
    text = *string;
  } else if (const auto* object = origin->getIf<std::shared_ptr<NSObject>>()) {
    const auto* url = dynamic_cast<const NSURL*>(object->get());
    if (url == nullptr) return std::nullopt;
    text = url->absoluteString();
  } else {
    return std::nullopt;
  }
  auto parsed = ::NSURL::URLWithString(text);
  // Text and URL objects both go through URLWithString. An origin without a host, or with an empty
  // one, gives no domain, so the cookie is refused.
  if (!parsed || !parsed->host() || parsed->host()->empty()) return std::nullopt;
  return *parsed->host();
}

// Max-Age in whole seconds: an optional minus and digits, as servers send it, or an integer.
// Values past what a date can hold are held at a century.
std::optional<double> maximumAge(const AnyValue::Dictionary& properties) {
  // A century of 365-day years is 3,153,600,000 seconds.
  constexpr int64_t kLongest = int64_t{100} * 365 * 24 * 3600;
  const AnyValue* value = findValue(properties, NSHTTPCookieMaximumAge);
  if (value == nullptr) return std::nullopt;
  int64_t seconds = 0;
  if (const auto* integer = value->getIf<int64_t>()) {
    seconds = *integer;
  } else if (const auto* text = value->getIf<std::string>()) {
    const char* first = text->data();
    const char* last = first + text->size();
    if (first == last || (*first != '-' && (*first < '0' || *first > '9'))) return std::nullopt;
    auto [end, error] = std::from_chars(first, last, seconds);
    // Trailing text such as "60s", or a leading "+", makes Max-Age unusable, and Expires is used
    // instead.
    if (end != last) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
      // An overflowing value keeps its sign. "-99999999999999999999" ends at minus a century after
      // the clamp, so the cookie is already expired.
      seconds = *first == '-' ? std::numeric_limits<int64_t>::min() : kLongest;
    } else if (error != std::errc()) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  return static_cast<double>(std::clamp(seconds, -kLongest, kLongest));
}

std::optional<NSDate> expiryOf(const AnyValue::Dictionary& properties) {
  // Max-Age wins over Expires and counts from when the cookie is built. For example, "0" gives
  // that very moment, and isExpiredAt holds for any later date.
  if (auto seconds = maximumAge(properties)) {
    return NSDate::dateWithTimeIntervalSinceReferenceDate(
        NSDate::date().timeIntervalSinceReferenceDate() + *seconds);
  }
  const AnyValue* expires = findValue(properties, NSHTTPCookieExpires);
  const auto* text = expires != nullptr ? expires->getIf<std::string>() : nullptr;
  if (text == nullptr) return std::nullopt;
  return foundation::parseCookieDate(*text);
}

}  // namespace

// properties_ is declared before expires_date_, so it is already filled when expiryOf reads it;
// the moved-from argument must not be read here.
NSHTTPCookie::NSHTTPCookie(AnyValue::Dictionary properties)
    : properties_(std::move(properties)), expires_date_(expiryOf(properties_)) {}

std::shared_ptr<NSHTTPCookie> NSHTTPCookie::cookieWithProperties(AnyValue::Dictionary properties) {
  if (nonEmptyString(properties, NSHTTPCookieName) == nullptr) return nullptr;
  const AnyValue* value = findValue(properties, NSHTTPCookieValue);
  // The value must be a string but, unlike the name, may be empty.
  if (value == nullptr || value->getIf<std::string>() == nullptr) return nullptr;
  if (nonEmptyString(properties, NSHTTPCookieDomain) == nullptr) {
    auto host = originHost(properties);
    if (!host) return nullptr;
    // Erasing first removes any empty or non-string Domain, so exactly one Domain entry remains:
    // the origin's host.
    std::erase_if(properties, [](const auto& entry) { return entry.first == NSHTTPCookieDomain; });
    properties.emplace_back(NSHTTPCookieDomain, *host);
  }
  if (nonEmptyString(properties, NSHTTPCookiePath) == nullptr) {
    std::erase_if(properties, [](const auto& entry) { return entry.first == NSHTTPCookiePath; });
    properties.emplace_back(NSHTTPCookiePath, "/");
  }
  return makeObject<NSHTTPCookie>(std::move(properties));
}

std::string NSHTTPCookie::stringProperty(const std::string& key) const {
  const AnyValue* value = findValue(properties_, key);
  const auto* text = value != nullptr ? value->getIf<std::string>() : nullptr;
  // A missing or non-string entry reads as an empty string.
  return text != nullptr ? *text : std::string();
}

