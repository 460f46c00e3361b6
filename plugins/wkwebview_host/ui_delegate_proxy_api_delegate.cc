/*
 * Builds the native UI delegate object when the Dart side asks for a default-constructed one,
 * tying it to this API's registrar.
 */
#include "plugins/wkwebview_host/ui_delegate_proxy_api_delegate.h"

#include "plugins/wkwebview_host/ui_delegate_impl.h"

namespace wkwebview_host {

std::shared_ptr<NSObject> UIDelegateProxyAPIDelegate::pigeon_defaultConstructor(
    PigeonApiWKUIDelegate& api) {
  return makeObject<UIDelegateImpl>(api.pigeonRegistrar());
}

}  // namespace wkwebview_host
