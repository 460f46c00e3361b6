/*
 * Implements the shared parts of a wrapped class's API: reaching its weakly held registrar,
 * putting its host operations on channels, and the two paths to the Dart side. announce and
 * callDart check things in the same order: first the registrar and its ignore flag, then the
 * instance manager. Both then hand a finished message to send, which turns the raw reply into a
 * result. Each of the two paths calls its completion exactly once on every branch, either with a
 * local answer or later with the reply.
 */
#include "plugins/wkwebview_host/web_kit_library/pigeon_proxy_api.h"

#include <stdexcept>

#include "platform/flutter/flutter_basic_message_channel.h"
#include "plugins/wkwebview_host/web_kit_library/native_object_value.h"
#include "plugins/wkwebview_host/web_kit_library/pigeon_internal_proxy_api_codec_reader_writer.h"
#include "plugins/wkwebview_host/web_kit_library/pigeon_proxy_api_registrar.h"

namespace wkwebview_host {

PigeonProxyApi::PigeonProxyApi(WebKitLibraryPigeonProxyApiRegistrar& registrar, std::string apiName)
    : pigeon_registrar_(registrar.weak_from_this()), api_name_(std::move(apiName)) {}

// Handing back a shared pointer keeps the registrar alive for as long as the caller holds it, even
// if every other owner lets go in the meantime.
std::shared_ptr<WebKitLibraryPigeonProxyApiRegistrar> PigeonProxyApi::pigeonRegistrar() const {
  auto registrar = pigeon_registrar_.lock();
  if (!registrar) throw std::runtime_error("The web view's API registrar has gone.");
  return registrar;
}

std::vector<std::string> PigeonProxyApi::setUpMessageHandlers(
    const std::shared_ptr<FlutterBinaryMessenger>& binaryMessenger,
    const std::shared_ptr<PigeonProxyApi>& api) {
  std::vector<std::string> channels;
  auto operations = api->hostOperations();
  // An API with an empty table gets no codec and no channels, and the caller receives an empty
  // list.
  if (operations.empty()) return channels;
  // One codec serves all of this API's channels. Its reader and writer get only the weak
  // registrar, so they never keep the registrar alive either.
  auto codec = std::make_shared<FlutterStandardMessageCodec>(
      std::make_shared<WebKitLibraryPigeonInternalProxyApiCodecReaderWriter>(
          api->pigeon_registrar_));
  for (auto& operation : operations) {
    std::string channel = channelName(api->apiName(), operation.name);
    // The handler keeps its API alive.
    installHostOperation(binaryMessenger, channel, codec,
                         [api, handler = std::move(operation.handler)](
                             const PigeonArguments& arguments, const PigeonHostReply& reply) {
                           // The handler made by operation() holds only a raw pointer to the API,
                           // so the shared pointer captured beside it has to outlive every
                           // message.
                           handler(arguments, reply);
                         });
    // The names come back in table order, one per operation.
    channels.push_back(std::move(channel));
  }
  return channels;
}

void PigeonProxyApi::announce(const std::shared_ptr<NSObject>& pigeonInstance,
                              const std::function<flutter::ValueList()>& readFields,
                              const PigeonCompletion& completion) {
  auto registrar = pigeon_registrar_.lock();
  // A registrar that has gone is treated like ignored calls, so the completion still runs, with
  // the ignore-calls error.
  if (!registrar || registrar->ignoreCallsToDart()) {
    completion(PigeonError::ignoreCallsError());
    return;
  }
  auto& instances = *registrar->instanceManager();
  // A null instance answers success with a null value rather than an error.
  if (!pigeonInstance || instances.isRegistered(*pigeonInstance)) {
    completion(flutter::Value());
    return;
  }
  // The object is registered before readFields runs and before anything is sent, so the instance
  // manager holds it even if the send later fails. The new identifier leads the message.
  flutter::ValueList message{flutter::Value(instances.registerHostObject(pigeonInstance))};
  for (auto& field : readFields()) message.push_back(std::move(field));
  send(*registrar, channelName(apiName(), "pigeon_newInstance"), std::move(message),
       DartReturn::none, completion);
}

void PigeonProxyApi::callDart(std::string_view operation,
                              const std::shared_ptr<NSObject>& pigeonInstance,
                              flutter::ValueList arguments, DartReturn expected,
                              PigeonCompletion completion) {
  auto registrar = pigeon_registrar_.lock();
  if (!registrar || registrar->ignoreCallsToDart()) {
    completion(PigeonError::ignoreCallsError());
    return;
  }
  // Unlike announce, a null or unregistered instance is an error here, because the Dart side would
  // have no identifier to find it by.
  if (!pigeonInstance || !registrar->instanceManager()->isRegistered(*pigeonInstance)) {
    completion(PigeonError::missingInstanceError(apiName() + "." + std::string(operation)));
    return;
  }
  // The instance goes first, ahead of the caller's own arguments.
  arguments.insert(arguments.begin(), objectValue(pigeonInstance));
  send(*registrar, channelName(apiName(), operation), std::move(arguments), expected,
       std::move(completion));
}

void PigeonProxyApi::send(WebKitLibraryPigeonProxyApiRegistrar& registrar,
                          const std::string& channel, flutter::ValueList message,
                          DartReturn expected, PigeonCompletion completion) {
  // A channel object is made for each call and then discarded. The reply callback keeps the
  // channel name and the expected return by value, because interpretDartReply needs both after
  // this function has returned.
  FlutterBasicMessageChannel(channel, registrar.binaryMessenger(), registrar.codec())
      .sendMessage(flutter::Value(std::move(message)),
                   [channel, expected, completion = std::move(completion)](
                       const std::optional<flutter::Value>& reply) {
                     completion(interpretDartReply(reply, channel, expected));
                   });
}

}  // namespace wkwebview_host
