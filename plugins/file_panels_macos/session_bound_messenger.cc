/*
 * Wraps every non-null handler in flutter::SessionBoundHandler with the shared session-ended
 * callback; a null handler passes straight through, which removes the channel's handler.
 */
#include "plugins/file_panels_macos/session_bound_messenger.h"

#include "platform/flutter/session_bound_handler.h"

namespace file_panels_macos {

FlutterBinaryMessengerConnection SessionBoundMessenger::setMessageHandlerOnChannel(
    const std::string& channel, FlutterBinaryMessageHandler handler) {
  if (!handler) return messenger_->setMessageHandlerOnChannel(channel, nullptr);
  return messenger_->setMessageHandlerOnChannel(
      channel, flutter::SessionBoundHandler(std::move(handler), session_ended_));
}

}  // namespace file_panels_macos
