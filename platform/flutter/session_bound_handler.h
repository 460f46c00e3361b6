// A message handler that holds state for the Dart side being served (an event channel's stream,
// started by that side's "listen"). When that Dart side leaves, the engine calls endSession, on
// the main thread, so that the next one starts as against a fresh engine.
#pragma once

#include <functional>
#include <utility>

#include "platform/flutter/flutter_binary_messenger.h"

namespace flutter {

class SessionBoundHandler {
 public:
  SessionBoundHandler(FlutterBinaryMessageHandler handle, std::function<void()> endSession)
      : handle_(std::move(handle)), end_session_(std::move(endSession)) {}

  void operator()(FlutterBinaryMessage message, FlutterBinaryReply reply) const {
    handle_(std::move(message), std::move(reply));
  }
  void endSession() const { end_session_(); }

 private:
  FlutterBinaryMessageHandler handle_;
  std::function<void()> end_session_;
};

}  // namespace flutter
