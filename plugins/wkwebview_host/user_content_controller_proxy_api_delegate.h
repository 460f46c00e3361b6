// User content controllers of the Dart side: their script-message handlers and user scripts.
// Removing every handler needs macOS 11.0. Every page load sends a controller's scripts and
// handler names to its content process, so what they keep together is bounded
// (kMaxUserContentBytes): an addition past it is refused with "user_content_too_large", and the
// controller keeps what it had.
#pragma once

#include <cstddef>

#include "plugins/wkwebview_host/web_kit_library/apis/pigeon_api_wk_user_content_controller.h"

namespace wkwebview_host {

// What a controller's user scripts and handler names may keep together, each counted with
// kUserContentEntryBytes more for what it costs besides its text (its objects, and its handling at
// every page load): half of what a page load's message to its content process may carry.
inline constexpr size_t kMaxUserContentBytes = size_t{32} << 20;
inline constexpr size_t kUserContentEntryBytes = 4096;

class UserContentControllerProxyAPIDelegate final
    : public PigeonApiDelegateWKUserContentController {
 public:
  void addScriptMessageHandler(Api& api, Controller& pigeonInstance,
                               std::shared_ptr<WKScriptMessageHandler> handler,
                               const std::string& name) override;
  void removeScriptMessageHandler(Api& /*api*/, Controller& pigeonInstance,
                                  const std::string& name) override {
    pigeonInstance.removeScriptMessageHandlerForName(name);
  }
  void removeAllScriptMessageHandlers(Api& api, Controller& pigeonInstance) override;
  void addUserScript(Api& api, Controller& pigeonInstance,
                     std::shared_ptr<WKUserScript> userScript) override;
  void removeAllUserScripts(Api& /*api*/, Controller& pigeonInstance) override {
    pigeonInstance.removeAllUserScripts();
  }
};

}  // namespace wkwebview_host
