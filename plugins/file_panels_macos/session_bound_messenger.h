// A messenger through which the handlers installed hold state for the Dart side being served:
// each one hears that side leave (as flutter::SessionBoundHandler), so that a plug-in whose
// channels are message channels alone lets go of what it kept for that side. Everything else
// passes through to the engine's messenger.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/flutter/flutter_binary_messenger.h"

namespace file_panels_macos {

class SessionBoundMessenger final : public FlutterBinaryMessenger {
 public:
  // `sessionEnded` runs on the main thread when the Dart side leaves, once for each handler
  // installed through this messenger.
  SessionBoundMessenger(std::shared_ptr<FlutterBinaryMessenger> messenger,
                        std::function<void()> sessionEnded)
      : messenger_(std::move(messenger)), session_ended_(std::move(sessionEnded)) {}

  void sendOnChannel(const std::string& channel, FlutterBinaryMessage message) override {
    messenger_->sendOnChannel(channel, std::move(message));
  }
  void sendOnChannel(const std::string& channel, FlutterBinaryMessage message,
                     FlutterBinaryReply callback) override {
    messenger_->sendOnChannel(channel, std::move(message), std::move(callback));
  }
  FlutterBinaryMessengerConnection setMessageHandlerOnChannel(
      const std::string& channel, FlutterBinaryMessageHandler handler) override;
  void cleanUpConnection(FlutterBinaryMessengerConnection connection) override {
    messenger_->cleanUpConnection(connection);
  }

 private:
  std::shared_ptr<FlutterBinaryMessenger> messenger_;
  std::function<void()> session_ended_;
};

}  // namespace file_panels_macos
