/*
 * Answers the codec capability queries and applies a transceiver's codec preferences. The two
 * getters read the factory's receiver or sender capabilities for the kind named in the call and
 * turn each codec into a map. setCodecPreferences splits each requested codec's mimeType into kind
 * and name, parses its fmtp line, and matches the result against the sender capabilities through
 * findCodecCapability. The getters need "initialize" to have set the factory first.
 * setCodecPreferences finds its transceiver through the connection registry.
 */
#include "plugins/webrtc_host/capabilities_methods.h"

#include "platform/flutter/argument_reader.h"
#include "platform/foundation/ascii_case.h"
#include "platform/foundation/ns_log.h"
#include "plugins/webrtc_host/peer_connection_lookup.h"
#include "plugins/webrtc_host/rtp_maps.h"
#include "plugins/webrtc_host/sdp_fmtp_line.h"
#include "plugins/webrtc_host/webrtc_errors.h"

namespace webrtc_host {
namespace {

using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;

// Audio entries also carry "channels". A kind other than "audio" or "video" yields an empty codec
// list. Header extensions and FEC mechanisms are always empty lists.
Value capabilitiesToMap(const RTCRtpCapabilities& capabilities, const std::string& kind) {
  ValueList codecs;
  for (const auto& codec : capabilities.codecs) {
    if (kind == "audio") {
      codecs.push_back(ValueMap{{"channels", flutter::valueOrNull(codec.numChannels)},
                                {"clockRate", flutter::valueOrNull(codec.clockRate)},
                                {"mimeType", codec.mimeType},
                                {"sdpFmtpLine", fmtpLineFromParameters(codec.parameters)}});
    } else if (kind == "video") {
      codecs.push_back(ValueMap{{"clockRate", flutter::valueOrNull(codec.clockRate)},
                                {"mimeType", codec.mimeType},
                                {"sdpFmtpLine", fmtpLineFromParameters(codec.parameters)}});
    }
  }
  return ValueMap{{"codecs", std::move(codecs)},
                  {"headerExtensions", ValueList{}},
                  {"fecMechanisms", ValueList{}}};
}

// Any kind other than "video", the empty string included, asks for audio capabilities. With kind
// "" the factory is asked for audio, but capabilitiesToMap then lists no codecs.
std::string mediaKindFor(const std::string& kind) {
  return kind == "video" ? kRTCMediaStreamTrackKindVideo : kRTCMediaStreamTrackKindAudio;
}

}  // namespace

void CapabilitiesMethods::getRtpReceiverCapabilities(const FlutterMethodCall& call,
                                                     FlutterResult result) {
  if (!factory_) {
    result(failedError(call.method, "Error: call initialize first"));
    return;
  }
  // A missing "kind" becomes "", which gives an empty codec list.
  const std::string kind = flutter::ArgumentReader(call.arguments).string("kind").value_or("");
  result(capabilitiesToMap(factory_->rtpReceiverCapabilitiesForKind(mediaKindFor(kind)), kind));
}

void CapabilitiesMethods::getRtpSenderCapabilities(const FlutterMethodCall& call,
                                                   FlutterResult result) {
  if (!factory_) {
    result(failedError(call.method, "Error: call initialize first"));
    return;
  }
  const std::string kind = flutter::ArgumentReader(call.arguments).string("kind").value_or("");
  result(capabilitiesToMap(factory_->rtpSenderCapabilitiesForKind(mediaKindFor(kind)), kind));
}

// The first sender codec with the same name and kind wins if it has no parameters. Otherwise every
// one of its parameters must appear among the given ones with an equal value; extra given keys are
// ignored. Example: a codec with profile-id=0 is skipped for {profile-id: 2} but matched by
// {profile-id: 0, x: 1}. Without given parameters, only parameterless codecs can match. Name and
// kind are compared case-sensitively.
std::optional<RTCRtpCodecCapability> CapabilitiesMethods::findCodecCapability(
    const std::string& kind, const std::string& name,
    const std::optional<std::map<std::string, std::string>>& parameters) const {
  if (!factory_) return std::nullopt;
  auto capabilities = factory_->rtpSenderCapabilitiesForKind(mediaKindFor(kind));
  for (const auto& codec : capabilities.codecs) {
    if (codec.name != name || codec.kind != kind) continue;
    if (codec.parameters.empty()) return codec;
    if (!parameters) continue;
    bool all_match = true;
    for (const auto& [key, value] : codec.parameters) {
      auto given = parameters->find(key);
      if (given == parameters->end() || given->second != value) {
        all_match = false;
        break;
      }
    }
    if (all_match) return codec;
  }
  return std::nullopt;
}

void CapabilitiesMethods::setCodecPreferences(const FlutterMethodCall& call, FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  auto transceiver =
      transceiverFor(peer_connections_, call, result, "transceiverSetCodecPreferencesFailed");
  if (!transceiver) return;
  std::vector<RTCRtpCodecCapability> preferences;
  if (const flutter::ValueList* codecs = arguments.list("codecs")) {
    for (const auto& entry : *codecs) {
      const flutter::ArgumentReader codec(entry);
      const std::string mime_type = codec.string("mimeType").value_or("");
      // Example: "video/VP8" gives kind "video" and name "VP8". "Audio/opus/x" gives kind "audio"
      // and name "opus": the kind is lowercased, the name is not, and anything after a second "/"
      // is ignored.
      const size_t slash = mime_type.find('/');
      // Without "/" there is no codec name: the entry names nothing and is dropped.
      if (slash == std::string::npos) continue;
      const std::string kind = foundation::asciiLowercased(mime_type.substr(0, slash));
      const size_t name_end = mime_type.find('/', slash + 1);
      const std::string name = mime_type.substr(
          slash + 1, name_end == std::string::npos ? std::string::npos : name_end - slash - 1);
      NSLog("codec %s/%s", kind.c_str(), name.c_str());
      std::optional<std::map<std::string, std::string>> parameters;
      // An empty fmtp line counts as no parameters, so only parameterless codecs can match it.
      if (auto line = codec.string("sdpFmtpLine"); line && !line->empty()) {
        parameters = parametersFromFmtpLine(*line);
      }
      // A requested codec with no matching capability is dropped silently. The list handed on may
      // therefore be shorter than the request, or empty.
      if (auto capability = findCodecCapability(kind, name, parameters)) {
        preferences.push_back(std::move(*capability));
      }
    }
  }
  std::optional<NSError> error;
  // The error text is empty when the transceiver fails without filling in `error`.
  if (!transceiver->setCodecPreferences(std::move(preferences), &error)) {
    result(FlutterError{"SetCodecPreferencesError",
                        error ? error->localizedDescription : std::string(), nullptr});
    return;
  }
  result(nullptr);
}

}  // namespace webrtc_host
