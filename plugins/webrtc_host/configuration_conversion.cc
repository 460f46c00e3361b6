/*
 * Converts Dart-side maps into WebRTC objects: the peer connection configuration, ICE servers,
 * data channel options, media constraints and rectangles. Each converter starts from the object's
 * defaults and overwrites only the keys that are present with the expected type, through the apply
 * helpers. Unknown enum strings and mistyped values therefore leave the default in place.
 * toRTCConfiguration calls toRTCIceServer for each listed server and builds crypto options.
 * parseMediaConstraints flattens the constraint maps into string maps through
 * parseJavaScriptConstraints.
 */
#include "plugins/webrtc_host/configuration_conversion.h"

#include "platform/flutter/argument_reader.h"
#include "platform/foundation/ns_log.h"

namespace webrtc_host {
namespace {

using flutter::ArgumentReader;
using flutter::Value;

// Names match exactly and case-sensitively, and the first match wins. A string that matches no
// entry, such as bundlePolicy "MAX-BUNDLE", leaves the target at its default.
template <typename Enum>
void applyEnum(const ArgumentReader& map, const char* key,
               std::initializer_list<std::pair<const char*, Enum>> table, Enum& target) {
  const auto text = map.string(key);
  if (!text) return;
  for (const auto& [name, value] : table) {
    if (*text == name) {
      target = value;
      return;
    }
  }
}

template <typename Target>
void applyInt(const ArgumentReader& map, const char* key, Target& target) {
  // Writes only when the reader yields an int32 for the key; otherwise the default stays.
  if (auto value = map.numericInt32(key)) target = *value;
}

template <typename Target>
void applyBool(const ArgumentReader& map, const char* key, Target& target) {
  if (auto value = map.numericBoolean(key)) target = *value;
}

// Each absent flag takes its fallback. Only the 80-bit SHA1 cipher defaults to on, so an empty map
// enables just that cipher.
RTCCryptoOptions toCryptoOptions(const ArgumentReader& map) {
  auto flag = [&map](const char* key, bool fallback) {
    return map.numericBoolean(key).value_or(fallback);
  };
  return RTCCryptoOptions(
      flag("enableGcmCryptoSuites", false), flag("preferGcmCryptoSuites", false),
      flag("enableAes128Sha1_32CryptoCipher", false), flag("enableAes128Sha1_80CryptoCipher", true),
      flag("enableEncryptedRtpHeaderExtensions", false), flag("requireFrameEncryption", false));
}

// Strings come back verbatim. Numbers other than booleans use stringValue, and everything else,
// booleans included, uses debugString.
std::string describe(const Value& value) {
  if (const auto* text = value.asString()) return *text;
  if (value.isNumber() && !value.is<bool>()) return value.stringValue();
  return value.debugString();
}

}  // namespace

RTCConfiguration toRTCConfiguration(const flutter::Value* map) {
  RTCConfiguration configuration;
  // A null pointer or a null value yields the default configuration; a non-map value logs and does
  // the same.
  if (map == nullptr || map->isNull()) return configuration;
  const ArgumentReader settings(*map);
  if (!settings.isMap()) {
    NSLog("must be an object");
    return configuration;
  }
  applyInt(settings, "audioJitterBufferMaxPackets", configuration.audioJitterBufferMaxPackets);
  applyBool(settings, "enableSctpSnap", configuration.enableSctpSnap);
  applyEnum<RTCBundlePolicy>(settings, "bundlePolicy",
                             {{"balanced", RTCBundlePolicyBalanced},
                              {"max-compat", RTCBundlePolicyMaxCompat},
                              {"max-bundle", RTCBundlePolicyMaxBundle}},
                             configuration.bundlePolicy);
  applyInt(settings, "iceBackupCandidatePairPingInterval",
           configuration.iceBackupCandidatePairPingInterval);
  applyInt(settings, "iceConnectionReceivingTimeout", configuration.iceConnectionReceivingTimeout);
  // A present "iceServers" list replaces the configuration's servers wholesale. Entries that fail
  // conversion are dropped, so the result can be empty.
  if (const flutter::ValueList* servers = settings.list("iceServers")) {
    std::vector<RTCIceServer> converted;
    for (const auto& entry : *servers) {
      if (auto server = toRTCIceServer(&entry)) converted.push_back(std::move(*server));
    }
    configuration.iceServers = std::move(converted);
  }
  applyEnum<RTCIceTransportPolicy>(settings, "iceTransportPolicy",
                                   {{"all", RTCIceTransportPolicyAll},
                                    {"none", RTCIceTransportPolicyNone},
                                    {"nohost", RTCIceTransportPolicyNoHost},
                                    {"relay", RTCIceTransportPolicyRelay}},
                                   configuration.iceTransportPolicy);
  applyBool(settings, "enableDscp", configuration.enableDscp);
  applyEnum<RTCRtcpMuxPolicy>(
      settings, "rtcpMuxPolicy",
      {{"negotiate", RTCRtcpMuxPolicyNegotiate}, {"require", RTCRtcpMuxPolicyRequire}},
      configuration.rtcpMuxPolicy);
  applyEnum<RTCSdpSemantics>(
      settings, "sdpSemantics",
      {{"plan-b", RTCSdpSemanticsPlanB}, {"unified-plan", RTCSdpSemanticsUnifiedPlan}},
      configuration.sdpSemantics);
  applyInt(settings, "maxIPv6Networks", configuration.maxIPv6Networks);
  applyEnum<RTCTcpCandidatePolicy>(
      settings, "tcpCandidatePolicy",
      {{"enabled", RTCTcpCandidatePolicyEnabled}, {"disabled", RTCTcpCandidatePolicyDisabled}},
      configuration.tcpCandidatePolicy);
  applyEnum<RTCCandidateNetworkPolicy>(
      settings, "candidateNetworkPolicy",
      {{"all", RTCCandidateNetworkPolicyAll}, {"low_cost", RTCCandidateNetworkPolicyLowCost}},
      configuration.candidateNetworkPolicy);
  applyEnum<RTCEncryptionKeyType>(
      settings, "keyType", {{"RSA", RTCEncryptionKeyTypeRSA}, {"ECDSA", RTCEncryptionKeyTypeECDSA}},
      configuration.keyType);
  applyEnum<RTCContinualGatheringPolicy>(
      settings, "continualGatheringPolicy",
      {{"gather_once", RTCContinualGatheringPolicyGatherOnce},
       {"gather_continually", RTCContinualGatheringPolicyGatherContinually}},
      configuration.continualGatheringPolicy);
  applyBool(settings, "audioJitterBufferFastAccelerate",
            configuration.audioJitterBufferFastAccelerate);
  applyBool(settings, "pruneTurnPorts", configuration.shouldPruneTurnPorts);
  applyBool(settings, "presumeWritableWhenFullyRelayed",
            configuration.shouldPresumeWritableWhenFullyRelayed);
  if (const flutter::ValueMap* crypto = settings.map("cryptoOptions")) {
    configuration.cryptoOptions = toCryptoOptions(ArgumentReader(crypto));
  }
  return configuration;
}

std::optional<RTCIceServer> toRTCIceServer(const flutter::Value* value) {
  if (value == nullptr || value->isNull()) {
    NSLog("a valid iceServer value");
    return std::nullopt;
  }
  const ArgumentReader server(*value);
  if (!server.isMap()) {
    NSLog("must be an object");
    return std::nullopt;
  }
  std::vector<std::string> urls;
  // A single "url" string takes precedence. Next comes "urls" as one string, then "urls" as a list
  // of strings.
  if (auto url = server.string("url")) {
    urls.push_back(std::move(*url));
  } else if (auto single = server.string("urls")) {
    urls.push_back(std::move(*single));
  } else {
    urls = server.stringElements("urls");
  }
  // A server without a URL is no server at all.
  if (urls.empty()) return std::nullopt;
  auto username = server.string("username");
  auto credential = server.string("credential");
  // If either credential field is present, both are passed as optionals, and the absent one stays
  // empty.
  if (username || credential) {
    return RTCIceServer(std::move(urls), std::move(username), std::move(credential));
  }
  return RTCIceServer(std::move(urls));
}

std::optional<RTCDataChannelConfiguration> toRTCDataChannelConfiguration(
    const flutter::Value* value) {
  // A null pointer or a non-map gives nullopt; the caller then falls back to a default
  // configuration.
  if (value == nullptr) return std::nullopt;
  const ArgumentReader options(*value);
  if (!options.isMap()) return std::nullopt;
  RTCDataChannelConfiguration configuration;
  applyInt(options, "id", configuration.channelId);
  applyBool(options, "ordered", configuration.isOrdered);
  applyInt(options, "maxRetransmits", configuration.maxRetransmits);
  applyBool(options, "negotiated", configuration.isNegotiated);
  if (auto protocol = options.string("protocol")) configuration.protocol = std::move(*protocol);
  return configuration;
}

RTCMediaConstraints parseMediaConstraints(const flutter::Value* map) {
  std::map<std::string, std::string> mandatory;
  std::map<std::string, std::string> optional;
  if (map != nullptr) {
    const ArgumentReader constraints(*map);
    if (const flutter::ValueMap* required = constraints.map("mandatory")) {
      parseJavaScriptConstraints(*required, mandatory);
    }
    if (const flutter::ValueList* list = constraints.list("optional")) {
      for (const auto& element : *list) {
        // Non-map elements of "optional" are skipped. All optional maps merge into one, so a key
        // seen again overwrites the earlier value.
        if (const auto* pairs = flutter::valueMapOf(element)) {
          parseJavaScriptConstraints(*pairs, optional);
        }
      }
    }
  }
  return RTCMediaConstraints(std::move(mandatory), std::move(optional));
}

void parseJavaScriptConstraints(const flutter::ValueMap& source,
                                std::map<std::string, std::string>& destination) {
  for (const auto& [key, value] : source) {
    // A value the reader counts as a number, booleans included, is written as "true" or "false"
    // according to boolValue. Every other value goes through describe.
    std::string text = value.isNumber() ? (value.boolValue() ? "true" : "false") : describe(value);
    // Keys are passed through describe as well, and a repeated key overwrites the earlier entry.
    destination[describe(key)] = std::move(text);
  }
}

CGRect parseRect(const flutter::ValueMap& map) {
  const ArgumentReader rect(&map);
  // A missing or non-numeric coordinate becomes 0.0.
  auto number = [&rect](std::string_view key) { return rect.doubleValue(key).value_or(0.0); };
  return CGRectMake(number("left"), number("top"), number("width"), number("height"));
}

}  // namespace webrtc_host
