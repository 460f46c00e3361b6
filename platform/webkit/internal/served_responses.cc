/*
 * Keeps what the in-memory network serves: a map from a normalized URL to its response, under one
 * mutex that every read and write takes. Each lookup and store goes through keyOf, so URLs that
 * differ only in their fragment or in the case of their scheme and host share one entry.
 */
#include "platform/webkit/internal/served_responses.h"

#include <algorithm>

#include "platform/foundation/ascii_case.h"

namespace webkit {
namespace {

// The URL as a server tells it: without its fragment, its scheme and host in any case.
std::string keyOf(const std::string& url) {
  std::string key = url.substr(0, url.find('#'));
  size_t scheme_end = key.find(':');
  // With no colon there is no scheme to lower, and the text up to its fragment is the key.
  if (scheme_end == std::string::npos) return key;
  std::string lowered = foundation::asciiLowercased(key.substr(0, scheme_end));
  if (key.compare(scheme_end, 3, "://") == 0) {
    size_t authority = scheme_end + 3;
    size_t authority_end = std::min(key.find_first_of("/?", authority), key.size());
    size_t user_end = key.rfind('@', authority_end);
    size_t host = user_end != std::string::npos && user_end >= authority ? user_end + 1 : authority;
    lowered += key.substr(scheme_end, host - scheme_end) +
               foundation::asciiLowercased(key.substr(host, authority_end - host)) +
               key.substr(authority_end);
  } else {
    lowered += key.substr(scheme_end);
  }
  return lowered;
}

}  // namespace

ServedResponses& ServedResponses::shared() {
  static ServedResponses responses;
  return responses;
}

std::optional<ServedResponse> ServedResponses::responseFor(const std::string& url) const {
  std::lock_guard lock(mutex_);
  auto found = responses_.find(keyOf(url));
  if (found == responses_.end()) return std::nullopt;
  return found->second;
}

void ServedResponses::setResponse(const std::string& url, ServedResponse response) {
  std::lock_guard lock(mutex_);
  responses_[keyOf(url)] = std::move(response);
}

void ServedResponses::removeAll() {
  std::lock_guard lock(mutex_);
  responses_.clear();
}

}  // namespace webkit
