/*
 * Answers the session-description channel methods. Each method looks up the named peer connection,
 * calls the framework connection and turns its completion callback into exactly one reply.
 * answerWithDescription and answerWithNil wrap the FlutterResult in a handler that replies on
 * failure with the given code and the error's localized description, and on success with a
 * description map or null. When the lookup yields no connection, each method returns without
 * replying itself. getStats either requests the whole report or first finds a sender or receiver
 * whose track carries the requested id.
 */
#include "plugins/webrtc_host/session_description_methods.h"

#include "platform/flutter/argument_reader.h"
#include "plugins/webrtc_host/configuration_conversion.h"
#include "plugins/webrtc_host/peer_connection_lookup.h"
#include "plugins/webrtc_host/statistics_map.h"

namespace webrtc_host {
namespace {

// This is the shape descriptionFrom reads back: string keys "sdp" and "type", with the type
// spelled by the framework's own stringForType.
flutter::Value descriptionToMap(const RTCSessionDescription& description) {
  return flutter::ValueMap{{"sdp", description.sdp()},
                           {"type", RTCSessionDescription::stringForType(description.type())}};
}

FlutterError completionError(const char* code, const NSError& error) {
  // The message is the word "Error", a space and the localized description; details are always
  // null.
  return FlutterError{code, "Error " + error.localizedDescription, nullptr};
}

RTCPeerConnection::SessionDescriptionHandler answerWithDescription(FlutterResult result,
                                                                   const char* failureCode) {
  return [result, failureCode](std::optional<RTCSessionDescription> description,
                               std::optional<NSError> error) {
    // A completion that brings neither a description nor an error still counts as a failure; the
    // message then uses a default-constructed NSError's description.
    if (error || !description) {
      result(completionError(failureCode, error.value_or(NSError{})));
    } else {
      result(descriptionToMap(*description));
    }
  };
}

RTCPeerConnection::ErrorHandler answerWithNil(FlutterResult result, const char* failureCode) {
  return [result, failureCode](std::optional<NSError> error) {
    if (error) {
      result(completionError(failureCode, *error));
    } else {
      // Success carries no value, so the reply is null.
      result(nullptr);
    }
  };
}

// The description a setter was given; nullopt when its type is none the framework knows.
std::optional<RTCSessionDescription> descriptionFrom(const flutter::ArgumentReader& arguments) {
  const flutter::Value* given = arguments.find("description");
  // A missing "description" is read through this static empty Value, so the same string lookups
  // apply instead of dereferencing a null pointer.
  static const flutter::Value kNone;
  const flutter::ArgumentReader description(given != nullptr ? *given : kNone);
  auto type = RTCSessionDescription::typeForString(description.string("type").value_or(""));
  // A type the framework does not recognise yields nullopt, which setDescription reports with its
  // own failure code.
  if (!type) return std::nullopt;
  return RTCSessionDescription(*type, description.string("sdp").value_or(""));
}

}  // namespace

void SessionDescriptionMethods::createOffer(const FlutterMethodCall& call, FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  auto peer = peerConnectionFor(peer_connections_, call, result);
  if (!peer) return;
  peer->peerConnection()->offerForConstraints(parseMediaConstraints(arguments.find("constraints")),
                                              answerWithDescription(result, "CreateOfferFailed"));
}

void SessionDescriptionMethods::createAnswer(const FlutterMethodCall& call, FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  auto peer = peerConnectionFor(peer_connections_, call, result);
  if (!peer) return;
  peer->peerConnection()->answerForConstraints(parseMediaConstraints(arguments.find("constraints")),
                                               answerWithDescription(result, "CreateAnswerFailed"));
}

void SessionDescriptionMethods::setDescription(const FlutterMethodCall& call,
                                               FlutterResult result) {
  // One method serves both setters. The method name chooses both the framework call and the
  // failure code ("SetLocalDescriptionFailed" or "SetRemoteDescriptionFailed").
  const bool local = call.method == "setLocalDescription";
  const char* failure_code = local ? "SetLocalDescriptionFailed" : "SetRemoteDescriptionFailed";
  // The description is parsed before the lookup but checked only after it, so a missing connection
  // is reported ahead of a bad description type.
  auto description = descriptionFrom(flutter::ArgumentReader(call.arguments));
  auto peer = peerConnectionFor(peer_connections_, call, result);
  if (!peer) return;
  if (!description) {
    result(FlutterError{failure_code, "Error Invalid session description type", nullptr});
    return;
  }
  auto& connection = *peer->peerConnection();
  if (local) {
    connection.setLocalDescription(*description, answerWithNil(result, failure_code));
  } else {
    connection.setRemoteDescription(*description, answerWithNil(result, failure_code));
  }
}

void SessionDescriptionMethods::addCandidate(const FlutterMethodCall& call, FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  const flutter::Value* given = arguments.find("candidate");
  // The same static empty Value covers a missing "candidate"; absent fields become empty strings
  // and line index 0.
  static const flutter::Value kNone;
  const flutter::ArgumentReader candidate(given != nullptr ? *given : kNone);
  RTCIceCandidate ice_candidate(candidate.string("candidate").value_or(""),
                                candidate.int32Value("sdpMLineIndex").value_or(0),
                                candidate.string("sdpMid").value_or(""));
  // The candidate is built before the lookup; if no connection is found, it is simply discarded.
  auto peer = peerConnectionFor(peer_connections_, call, result);
  if (!peer) return;
  peer->peerConnection()->addIceCandidate(ice_candidate,
                                          answerWithNil(result, "AddIceCandidateFailed"));
}

void SessionDescriptionMethods::getLocalDescription(const FlutterMethodCall& call,
                                                    FlutterResult result) {
  auto peer = peerConnectionFor(peer_connections_, call, result);
  if (!peer) return;
  auto description = peer->peerConnection()->localDescription();
  // A connection without a description replies with a null Value, not an error;
  // getRemoteDescription below does the same.
  result(description ? descriptionToMap(*description) : flutter::Value());
}

void SessionDescriptionMethods::getRemoteDescription(const FlutterMethodCall& call,
                                                     FlutterResult result) {
  auto peer = peerConnectionFor(peer_connections_, call, result);
  if (!peer) return;
  auto description = peer->peerConnection()->remoteDescription();
  result(description ? descriptionToMap(*description) : flutter::Value());
}

void SessionDescriptionMethods::getStats(const FlutterMethodCall& call, FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  auto peer = peerConnectionFor(peer_connections_, call, result);
  if (!peer) return;
  auto answer = [result](const RTCStatisticsReport& report) {
    result(statisticsReportToMap(report));
  };
  // The presence of "trackId", not its type, chooses the per-track path; a non-string id is looked
  // up as an empty string.
  if (!arguments.has("trackId")) {
    peer->peerConnection()->statisticsWithCompletionHandler(answer);
    return;
  }
  getStatsForTrackId(arguments.string("trackId").value_or(""), *peer->peerConnection(),
                     std::move(result));
}

void SessionDescriptionMethods::getStatsForTrackId(const std::string& trackId,
                                                   RTCPeerConnection& peerConnection,
                                                   FlutterResult result) {
  std::shared_ptr<RTCRtpSender> sender;
  // Neither loop breaks, so when several senders, or several receivers, carry the id, the last one
  // found is used.
  for (const auto& candidate : peerConnection.senders()) {
    auto track = candidate->track();
    if (track && track->trackId() == trackId) sender = candidate;
  }
  std::shared_ptr<RTCRtpReceiver> receiver;
  for (const auto& candidate : peerConnection.receivers()) {
    const auto& track = candidate->track();
    if (track && track->trackId() == trackId) receiver = candidate;
  }
  auto answer = [result](const RTCStatisticsReport& report) {
    result(statisticsReportToMap(report));
  };
  // A sender is preferred over a receiver when both carry the id.
  if (sender) {
    peerConnection.statisticsForSender(sender, answer);
  } else if (receiver) {
    peerConnection.statisticsForReceiver(receiver, answer);
  } else {
    // With no matching sender or receiver, the reply is "GetStatsFailed" with the bare message
    // "Error " and no details.
    result(FlutterError{"GetStatsFailed", "Error ", nullptr});
  }
}

}  // namespace webrtc_host
