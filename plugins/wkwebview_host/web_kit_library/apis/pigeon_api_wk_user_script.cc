/*
 * Connects user scripts to the Dart side in both directions. A script made on the host is
 * announced with its source, injection time and main-frame flag. A script made by Dart is built by
 * the delegate from those same three values and registered under Dart's identifier.
 */
#include "plugins/wkwebview_host/web_kit_library/apis/pigeon_api_wk_user_script.h"

#include "plugins/wkwebview_host/web_kit_library/native_object_value.h"
#include "plugins/wkwebview_host/web_kit_library/pigeon_proxy_api_registrar.h"

namespace wkwebview_host {

// The fields are read in order, after the object has its identifier.
void PigeonApiWKUserScript::pigeon_newInstance(const std::shared_ptr<WKUserScript>& pigeonInstance,
                                               const PigeonCompletion& completion) {
  // Because it captures by reference, the lambda reads from the delegate only when announce calls
  // it.
  auto read_fields = [&] {
    auto& reader = *pigeon_delegate_;
    return flutter::listOf({flutter::Value(reader.source(*this, *pigeonInstance)),
                            enumerationValue(reader.injectionTime(*this, *pigeonInstance)),
                            flutter::Value(reader.isForMainFrameOnly(*this, *pigeonInstance))});
  };
  announce(pigeonInstance, read_fields, completion);
}

void PigeonApiWKUserScript::pigeonDefaultConstructor(const PigeonArguments& arguments,
                                                     const PigeonHostReply& reply) {
  int64_t identifier = arguments.identifier(0);
  // Arguments 1 to 3 are the source, the injection time and the main-frame flag; a bad one throws
  // before anything is registered.
  auto script = pigeon_delegate_->pigeonDefaultConstructor(
      *this, arguments.string(1), arguments.enumeration<UserScriptInjectionTime>(2),
      arguments.boolean(3));
  pigeonRegistrar()->instanceManager()->registerDartObject(script, identifier);
  reply.success();
}

}  // namespace wkwebview_host
