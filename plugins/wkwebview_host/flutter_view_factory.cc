/*
 * Hands Flutter an existing NSView as a platform view. The view is found in the instance manager
 * under the integer identifier carried in the creation arguments, and Flutter's own view id is
 * ignored.
 */
#include "plugins/wkwebview_host/flutter_view_factory.h"

#include "platform/flutter/argument_reader.h"
#include "platform/flutter/flutter_standard_codec.h"

namespace wkwebview_host {

std::shared_ptr<const FlutterMessageCodec> FlutterViewFactory::createArgsCodec() {
  return FlutterStandardMessageCodec::sharedInstance();
}

std::shared_ptr<NSView> FlutterViewFactory::createWithViewIdentifier(
    int64_t /*viewId*/, const flutter::Value& arguments) {
  std::optional<int64_t> identifier = flutter::integerOf(arguments);
  auto instances = instance_manager_.lock();
  // Returns null when the arguments are not an integer or the manager has gone; the cast also
  // returns null for an object that is not an NSView.
  if (!identifier || !instances) return nullptr;
  return std::dynamic_pointer_cast<NSView>(instances->lookupObject(*identifier));
}

}  // namespace wkwebview_host
