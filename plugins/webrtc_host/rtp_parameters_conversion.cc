/*
 * Converts method-channel maps into RTP encodings and transceiver init options, and applies
 * updates to existing RTP parameters in place. mapToEncoding starts from fixed defaults and then
 * applies the shared key list. mapToTransceiverInit builds one encoding for each map entry of
 * "sendEncodings". updateRtpParameters matches each update entry to an existing encoding, first by
 * rid and then by position, and applies the same keys to it. A key that is absent, or whose value
 * the reader does not accept as the expected kind, leaves its field as it was.
 */
#include "plugins/webrtc_host/rtp_parameters_conversion.h"

#include "platform/flutter/argument_reader.h"
#include "plugins/webrtc_host/rtp_maps.h"

namespace webrtc_host {
namespace {

using flutter::ArgumentReader;

// The keys an encoding map may change, in the order they are applied.
void applyEncodingKeys(RTCRtpEncodingParameters& encoding, const ArgumentReader& map) {
  // Each key is applied only when the reader yields a value; otherwise the field keeps its default
  // or current value. The tests show what the readers accept: for "maxBitrate", true is ignored,
  // 2.9 becomes 2 and 2^40 becomes INT_MAX, and an infinite "numTemporalLayers" is ignored.
  if (auto active = map.numericBoolean("active")) encoding.isActive = *active;
  if (auto value = map.truncatedInt32("maxBitrate")) encoding.maxBitrateBps = value;
  if (auto value = map.truncatedInt32("minBitrate")) encoding.minBitrateBps = value;
  if (auto value = map.truncatedInt32("maxFramerate")) encoding.maxFramerate = value;
  if (auto value = map.truncatedInt32("numTemporalLayers")) encoding.numTemporalLayers = value;
  if (auto value = map.finiteNumber("scaleResolutionDownBy")) {
    encoding.scaleResolutionDownBy = value;
  }
  if (auto mode = map.string("scalabilityMode")) encoding.scalabilityMode = std::move(mode);
  // In the tests, "high" becomes a bitrate priority of 4.0.
  if (auto priority = map.string("priority")) {
    encoding.bitratePriority = stringToBitratePriority(*priority);
  }
  if (auto priority = map.string("networkPriority")) {
    encoding.networkPriority = stringToRTCPriority(*priority);
  }
}

}  // namespace

RTCRtpEncodingParameters mapToEncoding(const flutter::ValueMap& map) {
  RTCRtpEncodingParameters encoding;
  // These defaults are what an empty map produces, and they remain for every key the map leaves
  // out.
  encoding.isActive = true;
  encoding.scaleResolutionDownBy = 1.0;
  encoding.numTemporalLayers = 1;
  encoding.networkPriority = RTCPriorityLow;
  encoding.bitratePriority = 1.0;
  const ArgumentReader keys(&map);
  // The rid is read here and not in applyEncodingKeys, so updateRtpParameters never changes an
  // existing encoding's rid.
  if (auto rid = keys.string("rid")) encoding.rid = std::move(*rid);
  applyEncodingKeys(encoding, keys);
  return encoding;
}

RTCRtpTransceiverInit mapToTransceiverInit(const flutter::ValueMap& map) {
  RTCRtpTransceiverInit init;
  const ArgumentReader keys(&map);
  if (auto direction = keys.string("direction")) {
    init.direction = stringToTransceiverDirection(*direction);
  }
  // Non-string elements are dropped, so {"a", 1, "b"} gives {"a", "b"}.
  init.streamIds = keys.stringElements("streamIds");
  if (const flutter::ValueList* encodings = keys.list("sendEncodings")) {
    for (const auto& entry : *encodings) {
      // Entries that are not maps, such as a bare string, add no encoding.
      if (const auto* encoding = flutter::valueMapOf(entry)) {
        init.sendEncodings.push_back(mapToEncoding(*encoding));
      }
    }
  }
  return init;
}

void updateRtpParameters(RTCRtpParameters& parameters, const flutter::ValueMap& update) {
  const ArgumentReader keys(&update);
  if (auto preference = keys.string("degradationPreference")) {
    // An unrecognised preference name leaves the current value untouched; in the tests "nonsense"
    // keeps nullopt.
    if (auto value = stringToDegradationPreference(*preference)) {
      parameters.degradationPreference = value;
    }
  }
  const flutter::ValueList* entries = keys.list("encodings");
  // Without an "encodings" list, only the degradation preference can change.
  if (entries == nullptr) return;
  for (size_t index = 0; index < entries->size(); ++index) {
    const ArgumentReader entry((*entries)[index]);
    if (!entry.isMap()) continue;
    RTCRtpEncodingParameters* target = nullptr;
    // Example: updates [{rid "high"}, {rid ""}, {}] against encodings [low, high]. The first
    // matches encodings[1] by rid. The second has an empty rid, so it falls back to index 1. The
    // third is at index 2, which is past the end, so it is skipped.
    if (auto rid = entry.string("rid"); rid && !rid->empty()) {
      for (auto& encoding : parameters.encodings) {
        if (encoding.rid == *rid) {
          target = &encoding;
          break;
        }
      }
    }
    // A rid that matches no encoding also falls back to the entry's position.
    if (target == nullptr && index < parameters.encodings.size()) {
      target = &parameters.encodings[index];
    }
    if (target != nullptr) applyEncodingKeys(*target, entry);
  }
}

}  // namespace webrtc_host
