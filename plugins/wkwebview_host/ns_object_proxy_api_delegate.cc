/*
 * Backs the NSObject API. The default constructor makes an observer that forwards observations to
 * the Dart side. Adding and removing observers passes straight to the instance's key-value
 * observing, after the Dart option list has been turned into a bit mask.
 */
#include "plugins/wkwebview_host/ns_object_proxy_api_delegate.h"

#include "plugins/wkwebview_host/ns_object_impl.h"

namespace wkwebview_host {

// ORs each option's flag into the mask, so an empty list gives 0 and a repeated option changes
// nothing; for example, {newValue, oldValue} gives New|Old.
NSKeyValueObservingOptions observingOptionsMask(
    const std::vector<KeyValueObservingOptions>& options) {
  NSKeyValueObservingOptions mask{};
  for (KeyValueObservingOptions option : options) {
    switch (option) {
      case KeyValueObservingOptions::newValue:
        mask |= NSKeyValueObservingOptionNew;
        break;
      case KeyValueObservingOptions::oldValue:
        mask |= NSKeyValueObservingOptionOld;
        break;
      case KeyValueObservingOptions::initialValue:
        mask |= NSKeyValueObservingOptionInitial;
        break;
      case KeyValueObservingOptions::priorNotification:
        mask |= NSKeyValueObservingOptionPrior;
        break;
    }
  }
  return mask;
}

std::shared_ptr<NSObject> NSObjectProxyAPIDelegate::pigeon_defaultConstructor(
    PigeonApiNSObject& api) {
  return makeObject<NSObjectImpl>(api.pigeonRegistrar());
}

void NSObjectProxyAPIDelegate::addObserver(PigeonApiNSObject&,
                                           NSObject& pigeonInstance,
                                           const std::shared_ptr<NSObject>& observer,
                                           const std::string& keyPath,
                                           const std::vector<KeyValueObservingOptions>& options) {
  // The context is always null, so registrations cannot be told apart by context.
  pigeonInstance.addObserver(observer, keyPath, observingOptionsMask(options), nullptr);
}

void NSObjectProxyAPIDelegate::removeObserver(PigeonApiNSObject&,
                                              NSObject& pigeonInstance,
                                              const NSObject& observer,
                                              const std::string& keyPath) {
  pigeonInstance.removeObserver(observer, keyPath);
}

}  // namespace wkwebview_host
