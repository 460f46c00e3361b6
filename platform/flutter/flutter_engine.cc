/*
 * Builds and runs one engine. create wires up the platform-views channel, the textures channel,
 * application notifications and a process-end hook, and each of them holds the engine only weakly
 * so none keeps it alive. Plug-ins get one registrar per key, and the engine keeps the registrars,
 * published values and lifecycle delegates under mutex_. A Dart side attaches through the
 * messenger, directly or over a socket, and its leaving runs endDartSideSession, which resets the
 * messenger's handlers, then the platform views, then the plug-ins. shutDown runs at most once: it
 * takes its lists out under the lock and works through them outside it.
 */
#include "platform/flutter/flutter_engine.h"

#include <algorithm>

#include "platform/appkit/ns_application.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/process_end.h"
#include "platform/flutter/engine_registrar.h"
#include "platform/flutter/engine_textures_channel.h"
#include "platform/flutter/flutter_faults.h"
#include "platform/flutter/socket_dart_side.h"
#include "platform/foundation/console_line.h"
#include "platform/foundation/ns_log.h"

std::shared_ptr<FlutterEngine> FlutterEngine::create() {
  // The constructor is private, which make_shared cannot reach, so the engine is built with new
  // inside this static member.
  std::shared_ptr<FlutterEngine> engine(new FlutterEngine());
  // Runs only once the shared_ptr exists, because observeApplication relies on weak_from_this,
  // which is empty inside the constructor.
  engine->observeApplication();
  // The engine's own channel for platform views; it holds the engine weakly.
  std::weak_ptr<FlutterEngine> weak = engine;
  FlutterMethodChannel(flutter::kPlatformViewsChannel, engine->messenger_)
      .setMethodCallHandler([weak](const FlutterMethodCall& call, FlutterResult result) {
        if (auto self = weak.lock()) {
          self->platform_views_.handleMethodCall(call, result);
        } else {
          // Once the engine is gone, calls are still answered, as not implemented, rather than
          // left hanging.
          result(FlutterMethodNotImplemented);
        }
      });
  flutter::installTexturesChannel(engine->messenger_, engine->textures_);
  // The returned token is kept in process_end_, and the hook does nothing once the engine is gone.
  engine->process_end_ = dispatch::atProcessEnd([weak](dispatch::Clock::time_point deadline) {
    if (auto self = weak.lock()) self->endWithProcess(deadline);
  });
  return engine;
}

FlutterEngine::FlutterEngine()
    : messenger_(std::make_shared<flutter::EngineMessenger>()),
      textures_(std::make_shared<flutter::EngineTextureRegistry>()) {}

FlutterEngine::~FlutterEngine() { shutDown(); }

void FlutterEngine::observeApplication() {
  std::weak_ptr<FlutterEngine> weak = weak_from_this();
  auto center = NSNotificationCenter::defaultCenter();
  // For a given member function of FlutterAppLifecycleDelegate, builds a notification handler that
  // calls it on each delegate registered at that moment.
  auto forward = [weak](void (FlutterAppLifecycleDelegate::*callback)(const NSNotification&)) {
    return [weak, callback](const NSNotification& notification) {
      auto self = weak.lock();
      if (!self) return;
      std::vector<std::shared_ptr<FlutterAppLifecycleDelegate>> delegates;
      {
        std::lock_guard lock(self->mutex_);
        // Copied under the lock and called outside it, so a delegate may register another without
        // deadlock; a delegate added during the loop is called from the next notification on.
        delegates = self->lifecycle_delegates_;
      }
      for (const auto& delegate : delegates) ((*delegate).*callback)(notification);
    };
  };
  // The Dart side's connection, and the socket file, go with the application, whoever still
  // holds the engine then: once the calls it made, the one that ended the application among them,
  // are answered.
  observers_.push_back(center->addObserverForName(
      NSApplicationWillTerminateNotification, nullptr, nullptr,
      [weak](const NSNotification&) {
        if (auto self = weak.lock()) self->endServingSocket();
      }));
  observers_.push_back(center->addObserverForName(
      NSApplicationProtectedDataDidBecomeAvailableNotification, nullptr, nullptr,
      forward(&FlutterAppLifecycleDelegate::applicationProtectedDataDidBecomeAvailable)));
  observers_.push_back(center->addObserverForName(
      NSApplicationProtectedDataWillBecomeUnavailableNotification, nullptr, nullptr,
      forward(&FlutterAppLifecycleDelegate::applicationProtectedDataWillBecomeUnavailable)));
}

std::shared_ptr<FlutterPluginRegistrar> FlutterEngine::registrarForPlugin(
    const std::string& pluginKey) {
  {
    std::lock_guard lock(mutex_);
    // A key stays taken even if its registrar is later dropped, so each plug-in name can be
    // registered only once per engine.
    if (std::find(plugin_keys_.begin(), plugin_keys_.end(), pluginKey) != plugin_keys_.end()) {
      NSLog("A registrar for plug-in '%s' was already given out", pluginKey.c_str());
      return nullptr;
    }
    plugin_keys_.push_back(pluginKey);
  }
  auto registrar = std::make_shared<flutter::EngineRegistrar>(weak_from_this(), pluginKey);
  // The lock is taken again after building the registrar. If shutdown has happened in between, the
  // registrar is returned but not kept.
  std::lock_guard lock(mutex_);
  // Kept for shutdown, when the engine detaches the plug-ins it was given.
  if (!shut_down_) registrars_.push_back(registrar);
  return registrar;
}

std::shared_ptr<void> FlutterEngine::valuePublishedByPlugin(const std::string& pluginKey) {
  std::lock_guard lock(mutex_);
  auto found = published_.find(pluginKey);
  return found == published_.end() ? nullptr : found->second;
}

bool FlutterEngine::hasPlugin(const std::string& pluginKey) const {
  std::lock_guard lock(mutex_);
  return std::find(plugin_keys_.begin(), plugin_keys_.end(), pluginKey) != plugin_keys_.end();
}

void FlutterEngine::setViewController(std::weak_ptr<FlutterViewController> controller) {
  std::lock_guard lock(mutex_);
  view_controller_ = std::move(controller);
}

std::shared_ptr<FlutterViewController> FlutterEngine::viewController() const {
  std::lock_guard lock(mutex_);
  return view_controller_.lock();
}

void FlutterEngine::attachDartSide(std::shared_ptr<FlutterDartSide> dartSide) {
  messenger_->attachDartSide(std::move(dartSide));
}

void FlutterEngine::detachDartSide(const FlutterDartSide* dartSide) {
  // The session ends only when the pointer given was the Dart side actually attached.
  if (messenger_->detachDartSide(dartSide)) endDartSideSession();
}

void FlutterEngine::endDartSideSession() {
  messenger_->endSession();
  // Runs after the messenger's handlers have ended their session and before any plug-in hears of
  // it.
  platform_views_.disposeAll();
  std::vector<std::shared_ptr<flutter::EngineRegistrar>> registrars;
  {
    std::lock_guard lock(mutex_);
    registrars = registrars_;
  }
  for (const auto& registrar : registrars) registrar->endDartSideSession();
  flutter::restartFaultLog();
  // Whatever text the console-line counters return on restart is logged once here.
  if (auto left_out = foundation::restartConsoleLineCounts()) NSLog("%s", left_out->c_str());
}

void FlutterEngine::deliverFromDartSide(const std::string& channel, FlutterBinaryMessage message,
                                        std::function<void(FlutterBinaryMessage)> reply) {
  messenger_->deliverFromDartSide(channel, std::move(message), std::move(reply));
}

bool FlutterEngine::serveDartSideOnSocket(const std::string& path) {
  // Any earlier socket Dart side is detached and stopped first, so only one socket is served at a
  // time.
  stopServingSocket();
  // The end callback holds the engine weakly, so the socket's Dart side does not keep the engine
  // alive.
  auto dart_side = flutter::SocketDartSide::serve(path, messenger_, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->endDartSideSession();
  });
  // On failure socket_dart_side_ stays empty, because stopServingSocket has already swapped it
  // out.
  if (!dart_side) return false;
  messenger_->attachDartSide(dart_side);
  std::lock_guard lock(mutex_);
  socket_dart_side_ = std::move(dart_side);
  return true;
}

void FlutterEngine::endServingSocket() {
  std::lock_guard lock(mutex_);
  if (socket_dart_side_) socket_dart_side_->beginEnding();
}

void FlutterEngine::endWithProcess(dispatch::Clock::time_point deadline) {
  std::shared_ptr<flutter::SocketDartSide> dart_side;
  {
    std::lock_guard lock(mutex_);
    // Copied, so the main queue below runs without mutex_ held and main-thread work that needs the
    // lock can still proceed.
    dart_side = socket_dart_side_;
  }
  if (dart_side) {
    dart_side->beginEnding();
    // What it is owed is answered on the main thread: the main queue keeps running.
    dispatch::runMainQueueUntil(
        [&] { return dart_side->ended() || dispatch::Clock::now() >= deadline; });
  }
  // Runs whether the socket finished ending or the deadline passed first.
  shutDown();
}

void FlutterEngine::stopServingSocket() {
  std::shared_ptr<flutter::SocketDartSide> dart_side;
  {
    std::lock_guard lock(mutex_);
    // Swapped out under the lock, so a second call finds nothing and returns early.
    dart_side.swap(socket_dart_side_);
  }
  if (!dart_side) return;
  // Detached through the messenger directly rather than through detachDartSide, so this path does
  // not run endDartSideSession itself.
  messenger_->detachDartSide(dart_side.get());
  dart_side->stop();
}

void FlutterEngine::publish(const std::string& pluginKey, std::shared_ptr<void> value) {
  std::lock_guard lock(mutex_);
  // Publishing again under the same key replaces the earlier value.
  published_[pluginKey] = std::move(value);
}

void FlutterEngine::addApplicationDelegate(std::shared_ptr<FlutterAppLifecycleDelegate> delegate) {
  if (!delegate) return;
  std::lock_guard lock(mutex_);
  lifecycle_delegates_.push_back(std::move(delegate));
}

void FlutterEngine::shutDown() {
  std::map<std::string, std::shared_ptr<void>> published;
  std::vector<std::shared_ptr<FlutterAppLifecycleDelegate>> delegates;
  std::vector<NSNotificationObserverToken> observers;
  std::vector<std::shared_ptr<flutter::EngineRegistrar>> registrars;
  {
    std::lock_guard lock(mutex_);
    // This flag makes the body run once: a destructor call after an explicit shutdown returns
    // here.
    if (shut_down_) return;
    shut_down_ = true;
    published.swap(published_);
    delegates.swap(lifecycle_delegates_);
    observers.swap(observers_);
    registrars.swap(registrars_);
  }
  // As the platform does: plug-ins hear of it while their channels are still there.
  for (const auto& registrar : registrars) registrar->detachPlugins();
  for (const auto& observer : observers) NSNotificationCenter::defaultCenter()->removeObserver(observer);
  // The socket goes before the handlers are dropped, so no new message from it reaches a messenger
  // being emptied.
  stopServingSocket();
  // Plug-ins hold channels that hold the messenger: dropping the handlers breaks those cycles.
  messenger_->removeAllHandlers();
  textures_->unregisterAll();
  platform_views_.removeAll();
}
