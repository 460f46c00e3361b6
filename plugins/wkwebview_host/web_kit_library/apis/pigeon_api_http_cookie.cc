/*
 * Serves the cookie API's two host operations. The first builds a cookie from enumeration-keyed
 * properties and registers it under the Dart identifier. The second reads a cookie's properties
 * back as a map keyed by enumeration values.
 */
#include "plugins/wkwebview_host/web_kit_library/apis/pigeon_api_http_cookie.h"

#include "plugins/wkwebview_host/web_kit_library/pigeon_proxy_api_registrar.h"

namespace wkwebview_host {

std::vector<PigeonHostOperation> PigeonApiHTTPCookie::hostOperations() {
  return {operation("pigeon_defaultConstructor", &PigeonApiHTTPCookie::pigeonDefaultConstructor),
          operation("getProperties", &PigeonApiHTTPCookie::getProperties)};
}

void PigeonApiHTTPCookie::pigeonDefaultConstructor(const PigeonArguments& arguments,
                                                   const PigeonHostReply& reply) {
  int64_t identifier = arguments.identifier(0);
  const PigeonApiDelegateHTTPCookie::Properties properties =
      arguments.keyedByEnumeration<HttpCookiePropertyKey>(1);
  auto cookie = pigeon_delegate_->pigeonDefaultConstructor(*this, properties);
  pigeonRegistrar()->instanceManager()->registerDartObject(cookie, identifier);
  reply.success();
}

void PigeonApiHTTPCookie::getProperties(const PigeonArguments& arguments,
                                        const PigeonHostReply& reply) {
  auto properties =
      pigeon_delegate_->getProperties(*this, *arguments.instance<NSHTTPCookie>(0));
  // When the delegate reports no properties, the reply carries null rather than an empty map.
  if (!properties) {
    reply.success();
    return;
  }
  flutter::ValueMap map;
  // Entries are added in the delegate's order, with each key encoded as its enumeration value.
  for (auto& [key, value] : *properties) map.set(enumerationValue(key), std::move(value));
  reply.success(flutter::Value(std::move(map)));
}

}  // namespace wkwebview_host
