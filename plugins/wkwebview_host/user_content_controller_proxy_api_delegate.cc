/*
 * Applies additions and removals to a user content controller. Each script or handler-name
 * addition is measured against the byte bound before it reaches the controller. Removing every
 * handler is gated on the running OS version, while the other removals go straight through.
 */
#include "plugins/wkwebview_host/user_content_controller_proxy_api_delegate.h"

#include <algorithm>
#include <string>

#include "platform/foundation/ns_process_info.h"
#include "plugins/wkwebview_host/web_kit_library/proxy_api_registrar.h"

namespace wkwebview_host {
namespace {

// Sums what the controller holds now: each script's source length and each handler name's length,
// each plus the fixed per-entry overhead. For example, one 1000-byte script and one 10-byte name
// give 1000+4096+10+4096 = 9202 bytes.
size_t keptBytes(const WKUserContentController& controller) {
  size_t bytes = 0;
  for (const auto& script : controller.userScripts()) {
    bytes += script->source().size() + kUserContentEntryBytes;
  }
  for (const auto& name : controller.scriptMessageHandlerNames()) {
    bytes += name.size() + kUserContentEntryBytes;
  }
  return bytes;
}

// Refuses an addition of `bytes` that would take the controller past its bound.
void checkRoomFor(const WKUserContentController& controller, size_t bytes) {
  size_t kept = keptBytes(controller);
  // The kept size is clamped to the bound before subtracting, so a controller already past the
  // bound leaves zero room instead of wrapping the unsigned difference. The new entry counts its
  // own overhead too, so an empty text still needs 4096 bytes of room.
  if (bytes + kUserContentEntryBytes <= kMaxUserContentBytes - std::min(kept, kMaxUserContentBytes))
    return;
  throw PigeonError("user_content_too_large",
                    "The controller's user scripts and handler names would keep more than " +
                        std::to_string(kMaxUserContentBytes) + " bytes; it keeps what it had.",
                    flutter::Value());
}

}  // namespace

void UserContentControllerProxyAPIDelegate::addScriptMessageHandler(
    Api&, Controller& pigeonInstance, std::shared_ptr<WKScriptMessageHandler> handler,
    const std::string& name) {
  // A name in use keeps its handler (the platform refuses the new one), so it takes no room.
  if (!pigeonInstance.scriptMessageHandlerForName(name)) checkRoomFor(pigeonInstance, name.size());
  pigeonInstance.addScriptMessageHandler(std::move(handler), name);
}

void UserContentControllerProxyAPIDelegate::addUserScript(
    Api&, Controller& pigeonInstance, std::shared_ptr<WKUserScript> userScript) {
  // A null script skips the check and goes to the controller unchanged.
  if (userScript) checkRoomFor(pigeonInstance, userScript->source().size());
  pigeonInstance.addUserScript(std::move(userScript));
}

void UserContentControllerProxyAPIDelegate::removeAllScriptMessageHandlers(
    Api&, Controller& pigeonInstance) {
  // Checked at call time. On a system older than 11.0 it throws an unsupported-version error
  // naming both platforms' minimums, and no handler is removed.
  if (!NSProcessInfo::processInfo().isOperatingSystemAtLeastVersion({11, 0, 0})) {
    throw ProxyAPIRegistrar::createUnsupportedVersionError(
        "WKUserContentController.removeAllScriptMessageHandlers", "iOS 14.0, macOS 11.0");
  }
  pigeonInstance.removeAllScriptMessageHandlers();
}

}  // namespace wkwebview_host
