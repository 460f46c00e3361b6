// The web view that the Dart side creates. It can observe values itself: each change it is told
// of goes to the Dart side as `NSObject.observeValue`, like a plain observer's.
#pragma once

#include "platform/webkit/wk_web_view.h"
#include "plugins/wkwebview_host/key_value_observation_forwarder.h"

namespace wkwebview_host {

class WebViewImpl final : public ForwardsObservations<WKWebView> {
 public:
  using ForwardsObservations::ForwardsObservations;
};

}  // namespace wkwebview_host
