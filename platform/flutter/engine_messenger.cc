/*
 * Routes binary messages between the host and a Dart side, running every handler call and reply
 * delivery on the main thread. Handlers sit in a channel-keyed map guarded by `mutex_`. Each
 * handler is held through a shared_ptr so it can be copied out and called without the lock. The
 * Dart side is held weakly, so a send after it is gone answers nullopt. Every owed answer goes
 * through a PendingReply.
 */
#include "platform/flutter/engine_messenger.h"

#include <atomic>

#include "platform/dispatch/dispatch.h"
#include "platform/flutter/flutter_faults.h"
#include "platform/flutter/session_bound_handler.h"

namespace flutter {
namespace {

void onMainThread(std::function<void()> work) {
  // On the main thread the work runs at once, before this returns. From any other thread it is
  // queued to run later.
  if (dispatch::isMainThread()) {
    work();
  } else {
    dispatch_async(dispatch_get_main_queue(), std::move(work));
  }
}

// The one answer a message is owed. Replies hop to the main thread; a second reply and a reply
// that is never given are faults. A reply dropped without an answer answers "no reply", so that
// the other side never waits for it forever.
class PendingReply {
 public:
  PendingReply(std::string channel, std::function<void(FlutterBinaryMessage)> deliver)
      : channel_(std::move(channel)), deliver_(std::move(deliver)) {}

  ~PendingReply() {
    if (replied_) return;
    reportFault("A message on channel '" + channel_ + "' was dropped without an answer");
    // `deliver_` is moved into the posted closure because this object is being destroyed.
    onMainThread([deliver = std::move(deliver_)]() mutable { deliver(std::nullopt); });
  }

  void reply(FlutterBinaryMessage message) {
    // exchange makes check-and-set one atomic step, so of two racing replies only one is
    // delivered.
    if (replied_.exchange(true)) {
      reportFault("A message on channel '" + channel_ + "' was answered twice");
      return;
    }
    onMainThread([deliver = std::move(deliver_), message = std::move(message)]() mutable {
      deliver(std::move(message));
    });
  }

 private:
  std::string channel_;
  std::function<void(FlutterBinaryMessage)> deliver_;
  std::atomic<bool> replied_{false};
};

}  // namespace

void EngineMessenger::sendOnChannel(const std::string& channel, FlutterBinaryMessage message) {
  sendOnChannel(channel, std::move(message), nullptr);
}

void EngineMessenger::sendOnChannel(const std::string& channel, FlutterBinaryMessage message,
                                    FlutterBinaryReply callback) {
  // Only the weak pointer is copied under the lock. It is locked later on the main thread, so a
  // Dart side detached in between is seen as gone.
  std::weak_ptr<FlutterDartSide> target;
  {
    std::lock_guard lock(mutex_);
    target = dart_side_;
  }
  onMainThread([target, channel, message = std::move(message),
                callback = std::move(callback)]() mutable {
    auto dart_side = target.lock();
    FlutterBinaryReply reply;
    if (callback) {
      auto pending = std::make_shared<PendingReply>(
          channel, [callback = std::move(callback)](FlutterBinaryMessage answer) {
            callback(std::move(answer));
          });
      reply = [pending](FlutterBinaryMessage answer) { pending->reply(std::move(answer)); };
    }
    if (!dart_side) {
      // With no Dart side, the sender's callback still gets nullopt, and does so through the
      // PendingReply.
      if (reply) reply(std::nullopt);
      return;
    }
    dart_side->messageFromHost(channel, std::move(message), std::move(reply));
  });
}

FlutterBinaryMessengerConnection EngineMessenger::setMessageHandlerOnChannel(
    const std::string& channel, FlutterBinaryMessageHandler handler) {
  // `removed` is declared before the lock guard, so the guard unlocks first. A handler's
  // destructor can then re-enter the messenger.
  std::shared_ptr<FlutterBinaryMessageHandler> removed;  // destroyed outside the lock
  std::lock_guard lock(mutex_);
  auto existing = handlers_.find(channel);
  if (existing != handlers_.end()) removed = std::move(existing->second.handler);
  if (!handler) {
    // A null handler unregisters the channel and returns 0.
    handlers_.erase(channel);
    return 0;
  }
  // Each registration gets a fresh connection number. cleanUpConnection with an outdated number
  // therefore leaves a newer handler on the same channel in place.
  FlutterBinaryMessengerConnection connection = next_connection_++;
  handlers_[channel] =
      Entry{connection, std::make_shared<FlutterBinaryMessageHandler>(std::move(handler))};
  return connection;
}

void EngineMessenger::cleanUpConnection(FlutterBinaryMessengerConnection connection) {
  std::shared_ptr<FlutterBinaryMessageHandler> removed;
  std::lock_guard lock(mutex_);
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    if (it->second.connection == connection) {
      removed = std::move(it->second.handler);
      handlers_.erase(it);
      return;
    }
  }
}

void EngineMessenger::attachDartSide(std::shared_ptr<FlutterDartSide> dartSide) {
  std::lock_guard lock(mutex_);
  dart_side_ = dartSide;
}

bool EngineMessenger::detachDartSide(const FlutterDartSide* dartSide) {
  std::lock_guard lock(mutex_);
  // Only the currently attached Dart side can detach. Any other pointer leaves it attached and
  // returns false.
  if (dart_side_.lock().get() != dartSide) return false;
  dart_side_.reset();
  return true;
}

void EngineMessenger::deliverFromDartSide(const std::string& channel, FlutterBinaryMessage message,
                                          std::function<void(FlutterBinaryMessage)> reply) {
  deliverFromDartSide(channel, std::move(message), std::nullopt, std::move(reply));
}

void EngineMessenger::deliverFromDartSide(const std::string& channel, FlutterBinaryMessage message,
                                          std::optional<PredecodedMessage> predecoded,
                                          std::function<void(FlutterBinaryMessage)> reply) {
  // Keeps the messenger alive until the queued work runs. This requires the messenger to be owned
  // by a shared_ptr.
  auto self = shared_from_this();
  onMainThread([self, channel, message = std::move(message), predecoded = std::move(predecoded),
                reply = std::move(reply)]() mutable {
    std::shared_ptr<FlutterBinaryMessageHandler> handler;
    {
      std::lock_guard lock(self->mutex_);
      auto found = self->handlers_.find(channel);
      if (found != self->handlers_.end()) handler = found->second.handler;
    }
    if (!handler) {
      reply(std::nullopt);
      return;
    }
    auto pending = std::make_shared<PendingReply>(channel, std::move(reply));
    // `handler` keeps the handler alive even if it removes its own channel while it runs.
    FlutterBinaryReply answer = [pending](FlutterBinaryMessage bytes) {
      pending->reply(std::move(bytes));
    };
    try {
      // A PredecodedMessageHandler also receives the decoded values. Any other handler gets only
      // the bytes, and `predecoded` is dropped.
      if (const auto* takes_values = handler->target<PredecodedMessageHandler>()) {
        (*takes_values)(std::move(message), std::move(predecoded), std::move(answer));
      } else {
        (*handler)(std::move(message), std::move(answer));
      }
    } catch (const std::exception& error) {
      // If the handler dropped `answer` unanswered, PendingReply's destructor still answers
      // nullopt.
      reportFault("The handler of channel '" + channel + "' threw: " + error.what());
    }
  });
}

std::optional<MessageShape> EngineMessenger::predecodedShape(const std::string& channel) const {
  std::lock_guard lock(mutex_);
  auto found = handlers_.find(channel);
  if (found == handlers_.end()) return std::nullopt;
  const auto* takes_values = found->second.handler->target<PredecodedMessageHandler>();
  if (takes_values == nullptr) return std::nullopt;
  // Tells a caller which shape to decode into. It is nullopt for an unknown channel or a
  // bytes-only handler.
  return takes_values->shape();
}

bool EngineMessenger::hasHandler(const std::string& channel) const {
  std::lock_guard lock(mutex_);
  return handlers_.count(channel) != 0;
}

std::vector<std::string> EngineMessenger::channelsWithHandlers() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> channels;
  channels.reserve(handlers_.size());
  for (const auto& [channel, entry] : handlers_) channels.push_back(channel);
  return channels;
}

void EngineMessenger::endSession() {
  std::vector<std::pair<std::string, std::shared_ptr<FlutterBinaryMessageHandler>>> bound;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [channel, entry] : handlers_) {
      if (entry.handler->target<SessionBoundHandler>()) bound.emplace_back(channel, entry.handler);
    }
  }
  // Outside the lock: what a handler lets go of may install or remove handlers.
  for (const auto& [channel, handler] : bound) {
    try {
      handler->target<SessionBoundHandler>()->endSession();
    } catch (const std::exception& error) {
      reportFault("The handler of channel '" + channel +
                  "' threw as its Dart side left: " + error.what());
    }
  }
}

void EngineMessenger::removeAllHandlers() {
  std::map<std::string, Entry> removed;
  {
    std::lock_guard lock(mutex_);
    removed.swap(handlers_);
    // Swapping the handlers into a local map means they are destroyed after the lock is released.
    dart_side_.reset();
  }
}

}  // namespace flutter
