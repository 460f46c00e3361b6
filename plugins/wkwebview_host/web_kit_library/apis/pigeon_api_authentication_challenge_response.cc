/*
 * Connects the Dart side's authentication challenge responses to the native delegate. Native
 * responses are announced to Dart with their disposition and credential as fields. The first host
 * operation builds a response and registers it under a Dart-chosen identifier. The second builds
 * one and returns it in the reply instead.
 */
#include "plugins/wkwebview_host/web_kit_library/apis/pigeon_api_authentication_challenge_response.h"

#include "plugins/wkwebview_host/web_kit_library/native_object_value.h"
#include "plugins/wkwebview_host/web_kit_library/pigeon_proxy_api_registrar.h"

namespace wkwebview_host {

// The fields are read in order, after the object has its identifier.
void PigeonApiAuthenticationChallengeResponse::pigeon_newInstance(
    const std::shared_ptr<AuthenticationChallengeResponse>& pigeonInstance,
    const PigeonCompletion& completion) {
  // The disposition goes first in the list and the credential second.
  auto read_fields = [&] {
    auto& reader = *pigeon_delegate_;
    return flutter::listOf({enumerationValue(reader.disposition(*this, *pigeonInstance)),
                            objectValue(reader.credential(*this, *pigeonInstance))});
  };
  announce(pigeonInstance, read_fields, completion);
}

std::vector<PigeonHostOperation> PigeonApiAuthenticationChallengeResponse::hostOperations() {
  using Api = PigeonApiAuthenticationChallengeResponse;
  return {operation("pigeon_defaultConstructor", &Api::pigeonDefaultConstructor),
          operation("createAsync", &Api::createAsync)};
}

void PigeonApiAuthenticationChallengeResponse::pigeonDefaultConstructor(
    const PigeonArguments& arguments, const PigeonHostReply& reply) {
  // Argument 0 is the identifier chosen by the Dart side, argument 1 the disposition, and argument
  // 2 an optional credential.
  int64_t identifier = arguments.identifier(0);
  auto response = pigeon_delegate_->pigeonDefaultConstructor(
      *this, arguments.enumeration<UrlSessionAuthChallengeDisposition>(1),
      arguments.optionalInstance<NSURLCredential>(2));
  // Registering under that identifier lets later calls from Dart find this response, and the reply
  // is sent only after that.
  pigeonRegistrar()->instanceManager()->registerDartObject(response, identifier);
  reply.success();
}

void PigeonApiAuthenticationChallengeResponse::createAsync(const PigeonArguments& arguments,
                                                           const PigeonHostReply& reply) {
  // Nothing is registered under a Dart identifier here. The response goes back as an object value
  // in the reply, so the arguments start at index 0.
  reply.success(objectValue(pigeon_delegate_->createAsync(
      *this, arguments.enumeration<UrlSessionAuthChallengeDisposition>(0),
      arguments.optionalInstance<NSURLCredential>(1))));
}

}  // namespace wkwebview_host
