// The plain observer that the Dart side creates: every change it is told of goes to the Dart
// side as `NSObject.observeValue`.
#pragma once

#include "platform/foundation/ns_object.h"
#include "plugins/wkwebview_host/key_value_observation_forwarder.h"

namespace wkwebview_host {

class NSObjectImpl final : public ForwardsObservations<NSObject> {
 public:
  using ForwardsObservations::ForwardsObservations;
};

}  // namespace wkwebview_host
