// The API "HTTPCookie": cookies. They are announced to the Dart side without fields.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/ns_http_cookie.h"
#include "plugins/wkwebview_host/web_kit_library/pigeon_enumerations.h"
#include "plugins/wkwebview_host/web_kit_library/pigeon_proxy_api.h"

namespace wkwebview_host {

// Forward declaration, so the delegate's methods can take the API by reference.
class PigeonApiHTTPCookie;

// Native side of the cookie API, implemented elsewhere. The cookie API owns one and forwards each
// host operation to it.
class PigeonApiDelegateHTTPCookie {
 public:
  // Property keys with their values, in the order they came.
  using Properties = std::vector<std::pair<HttpCookiePropertyKey, flutter::Value>>;

  virtual ~PigeonApiDelegateHTTPCookie() = default;
  virtual std::shared_ptr<NSHTTPCookie> pigeonDefaultConstructor(
      PigeonApiHTTPCookie& api, const Properties& properties) = 0;
  // An empty result makes the getProperties host operation reply with null.
  virtual std::optional<Properties> getProperties(
      PigeonApiHTTPCookie& api, const NSHTTPCookie& pigeonInstance) = 0;
};

class PigeonApiHTTPCookie final : public PigeonProxyApi {
 public:
  // Passed to the base class as this API's name.
  static constexpr const char* kName = "HTTPCookie";

  PigeonApiHTTPCookie(WebKitLibraryPigeonProxyApiRegistrar& registrar,
                      std::unique_ptr<PigeonApiDelegateHTTPCookie> delegate)
      : PigeonProxyApi(registrar, kName), pigeon_delegate_(std::move(delegate)) {}

  // Returns a reference into the owned delegate, which is valid only while this API object lives.
  PigeonApiDelegateHTTPCookie& pigeonDelegate() const { return *pigeon_delegate_; }
  // Lists the two operations the Dart side may call, each bound to a private handler below.
  std::vector<PigeonHostOperation> hostOperations() override;

  void pigeon_newInstance(const std::shared_ptr<NSHTTPCookie>& pigeonInstance,
                          const PigeonCompletion& completion) {
    // The field builder ignores the cookie and always yields an empty list.
    announce(
        pigeonInstance, [] { return flutter::ValueList(); }, completion);
  }

 private:
  void pigeonDefaultConstructor(const PigeonArguments& arguments, const PigeonHostReply& reply);
  void getProperties(const PigeonArguments& arguments, const PigeonHostReply& reply);

  // Owned delegate, dereferenced by pigeonDelegate() and by every host operation.
  std::unique_ptr<PigeonApiDelegateHTTPCookie> pigeon_delegate_;
};

}  // namespace wkwebview_host
