// Configuration, ICE-server, data-channel and constraint conversions, RTP tables, parameter
// updates, format-parameter lines and the H.264 level filter: pure logic, tested directly.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/testing/foundation_controls.h"
#include "plugins/webrtc_host/configuration_conversion.h"
#include "plugins/webrtc_host/h264_level_filter.h"
#include "plugins/webrtc_host/rtp_maps.h"
#include "plugins/webrtc_host/rtp_parameters_conversion.h"
#include "plugins/webrtc_host/sdp_fmtp_line.h"

namespace webrtc_host {
namespace {

using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;

// Typed keys are set, while an unknown enum name ("shouting") or a value of the wrong kind
// ("lots") keeps the default; 1e30 saturates at INT_MAX.
TEST(ConfigurationConversionTest, AppliesWellTypedKeysAndKeepsDefaultsForTheRest) {
  const Value map = ValueMap{{"iceTransportPolicy", "relay"},
                             {"bundlePolicy", "max-bundle"},
                             {"rtcpMuxPolicy", "shouting"},
                             {"iceBackupCandidatePairPingInterval", int32_t{1000}},
                             {"iceConnectionReceivingTimeout", int64_t{5000}},
                             {"audioJitterBufferMaxPackets", "lots"},
                             {"maxIPv6Networks", 1e30},
                             {"enableDscp", true},
                             {"keyType", int32_t{0}},
                             {"cryptoOptions", ValueMap{}}};
  RTCConfiguration configuration = toRTCConfiguration(&map);
  RTCConfiguration defaults;
  EXPECT_EQ(configuration.iceTransportPolicy, RTCIceTransportPolicyRelay);
  EXPECT_EQ(configuration.bundlePolicy, RTCBundlePolicyMaxBundle);
  // The unrecognised policy name leaves the default in place rather than mapping to some other
  // policy.
  EXPECT_EQ(configuration.rtcpMuxPolicy, defaults.rtcpMuxPolicy);
  EXPECT_EQ(configuration.iceBackupCandidatePairPingInterval, 1000);
  EXPECT_EQ(configuration.iceConnectionReceivingTimeout, 5000);
  EXPECT_EQ(configuration.audioJitterBufferMaxPackets, defaults.audioJitterBufferMaxPackets);
  EXPECT_EQ(configuration.maxIPv6Networks, std::numeric_limits<int>::max());
  EXPECT_TRUE(configuration.enableDscp);
  EXPECT_EQ(configuration.keyType, defaults.keyType);
  // An empty "cryptoOptions" map still yields options, with the values the constructor call spells
  // out.
  ASSERT_TRUE(configuration.cryptoOptions.has_value());
  EXPECT_EQ(*configuration.cryptoOptions,
            RTCCryptoOptions(false, false, false, true, false, false));

  // Log capture is switched on around the call so the "must be an object" line can be found. A
  // list in place of a map gives a configuration equal to the defaults.
  foundation::testing::setLogCapture(true);
  const Value list = ValueList{};
  EXPECT_EQ(toRTCConfiguration(&list), defaults);
  auto lines = foundation::testing::takeLogLines();
  foundation::testing::setLogCapture(false);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "must be an object"), lines.end());
}

// Six entries go in and three servers come out. A plain string, an empty "urls" list and a map
// without "urls" are dropped. Where both "url" and "urls" are given, "url" wins, so "stun:ignored"
// never appears. A non-string URL element and a numeric credential are dropped while the username
// is kept.
TEST(ConfigurationConversionTest, IceServersDropWhatIsNotAServer) {
  const Value map = ValueMap{
      {"iceServers", ValueList{ValueMap{{"urls", "stun:one"}}, "not a map",
                               ValueMap{{"url", "stun:two"}, {"urls", ValueList{"stun:ignored"}}},
                               ValueMap{{"urls", ValueList{"turn:three", int32_t{4}}},
                                        {"username", "user"},
                                        {"credential", int32_t{12}}},
                               ValueMap{{"urls", ValueList{}}}, ValueMap{{"username", "lonely"}}}}};
  auto servers = toRTCConfiguration(&map).iceServers;
  ASSERT_EQ(servers.size(), 3u);
  EXPECT_EQ(servers[0], RTCIceServer({"stun:one"}));
  EXPECT_EQ(servers[1], RTCIceServer({"stun:two"}));
  EXPECT_EQ(servers[2], RTCIceServer({"turn:three"}, "user", std::nullopt));
  // A null map gives no server at all.
  EXPECT_EQ(toRTCIceServer(nullptr), std::nullopt);
}

// Wrong types keep the defaults: a string "maxRetransmits" leaves -1, and a numeric "protocol"
// leaves an empty string.
TEST(ConfigurationConversionTest, DataChannelOptionsIgnoreWrongTypes) {
  const Value map = ValueMap{{"id", int32_t{7}},
                             {"ordered", false},
                             {"maxRetransmits", "three"},
                             {"negotiated", true},
                             {"protocol", int32_t{9}}};
  auto configuration = toRTCDataChannelConfiguration(&map);
  ASSERT_TRUE(configuration.has_value());
  EXPECT_EQ(configuration->channelId, 7);
  EXPECT_FALSE(configuration->isOrdered);
  EXPECT_EQ(configuration->maxRetransmits, -1);
  EXPECT_TRUE(configuration->isNegotiated);
  EXPECT_EQ(configuration->protocol, "");
  const Value list = ValueList{};
  // A list in place of a map gives nullopt rather than default options.
  EXPECT_EQ(toRTCDataChannelConfiguration(&list), std::nullopt);
}

// Constraint values become strings: true and false-valued numbers give "true" and "false", and
// text stays as it is. The optional maps are merged in order with non-maps skipped, so the later
// "k" of 0 overrides the earlier 1 and reads "false".
TEST(ConfigurationConversionTest, ConstraintsBecomeStringPairs) {
  const Value map = ValueMap{{"mandatory", ValueMap{{"a", true}, {"b", int32_t{0}}, {"c", "text"}}},
                             {"optional", ValueList{ValueMap{{"k", int32_t{1}}}, int32_t{5},
                                                    ValueMap{{"k", int32_t{0}}}}}};
  auto constraints = parseMediaConstraints(&map);
  EXPECT_EQ(constraints.mandatory(),
            (std::map<std::string, std::string>{{"a", "true"}, {"b", "false"}, {"c", "text"}}));
  EXPECT_EQ(constraints.optional(), (std::map<std::string, std::string>{{"k", "false"}}));
  EXPECT_TRUE(parseMediaConstraints(nullptr).mandatory().empty());
  // The rect reads the string "3" as width 3, and the missing height becomes 0.
  EXPECT_EQ(parseRect(ValueMap{{"left", 1.5}, {"top", int32_t{2}}, {"width", "3"}}),
            CGRectMake(1.5, 2, 3, 0));
}

// Booleans read as 1 and 0. -1e30 saturates at INT_MIN, NaN becomes 0 and 2^40 becomes INT_MAX. A
// non-zero number like 2.5 reads as true, while a string such as "true" or "yes" is ignored.
TEST(ConfigurationConversionTest, NumbersSaturateAndBooleansAreNumbers) {
  const Value map = ValueMap{{"audioJitterBufferMaxPackets", true},
                             {"iceBackupCandidatePairPingInterval", -1e30},
                             {"iceConnectionReceivingTimeout", std::nan("")},
                             {"maxIPv6Networks", int64_t{1} << 40},
                             {"enableSctpSnap", 2.5},
                             {"enableDscp", int32_t{0}},
                             {"pruneTurnPorts", "true"},
                             {"cryptoOptions", ValueMap{{"enableGcmCryptoSuites", int32_t{1}},
                                                        {"enableAes128Sha1_80CryptoCipher", 0.0},
                                                        {"requireFrameEncryption", "yes"}}}};
  RTCConfiguration configuration = toRTCConfiguration(&map);
  RTCConfiguration defaults;
  EXPECT_EQ(configuration.audioJitterBufferMaxPackets, 1);
  EXPECT_EQ(configuration.iceBackupCandidatePairPingInterval, std::numeric_limits<int>::min());
  EXPECT_EQ(configuration.iceConnectionReceivingTimeout, 0);
  EXPECT_EQ(configuration.maxIPv6Networks, std::numeric_limits<int>::max());
  EXPECT_TRUE(configuration.enableSctpSnap);
  EXPECT_FALSE(configuration.enableDscp);
  EXPECT_EQ(configuration.shouldPruneTurnPorts, defaults.shouldPruneTurnPorts);
  EXPECT_EQ(*configuration.cryptoOptions,
            RTCCryptoOptions(true, false, false, false, false, false));

  // 7.9 truncates to 7, numeric 0 reads as false and true counts as 1 retransmit.
  const Value channel = ValueMap{{"id", 7.9}, {"ordered", int32_t{0}}, {"maxRetransmits", true}};
  auto options = toRTCDataChannelConfiguration(&channel);
  EXPECT_EQ(options->channelId, 7);
  EXPECT_FALSE(options->isOrdered);
  EXPECT_EQ(options->maxRetransmits, 1);
  // A credential is kept even without a username.
  const Value server = ValueMap{{"urls", "stun:one"}, {"credential", "secret"}};
  EXPECT_EQ(toRTCIceServer(&server), RTCIceServer({"stun:one"}, std::nullopt, "secret"));
}

// The string and enum tables: 0.5 reads "very-low", 1.5 "medium" and 3.0 "high". The input
// "stopped" maps to inactive, even though the stopped direction prints as "stopped". Unknown
// values give nullopt or a fallback name ("low", "balanced").
TEST(RtpConversionTest, TablesAndEncodings) {
  EXPECT_EQ(bitratePriorityToString(0.5), "very-low");
  EXPECT_EQ(bitratePriorityToString(1.5), "medium");
  EXPECT_EQ(bitratePriorityToString(3.0), "high");
  EXPECT_EQ(stringToTransceiverDirection("stopped"), RTCRtpTransceiverDirectionInactive);
  EXPECT_EQ(transceiverDirectionString(RTCRtpTransceiverDirectionStopped), "stopped");
  EXPECT_EQ(transceiverDirectionString(9), std::nullopt);
  EXPECT_EQ(rtcPriorityToString(7), "low");
  EXPECT_EQ(degradationPreferenceToString(std::nullopt), "balanced");
  EXPECT_EQ(degradationPreferenceToString(0), "maintain-framerate-and-resolution");

  // An empty map gives exactly the defaults that mapToEncoding sets before reading keys.
  auto encoding = mapToEncoding(ValueMap{});
  EXPECT_TRUE(encoding.isActive);
  EXPECT_EQ(encoding.scaleResolutionDownBy, 1.0);
  EXPECT_EQ(encoding.numTemporalLayers, 1);
  EXPECT_EQ(encoding.networkPriority, RTCPriorityLow);
  EXPECT_EQ(encoding.bitratePriority, 1.0);

  // The string "maxBitrate", the NaN scale and the numeric "networkPriority" are all ignored.
  // "priority" "high" becomes 4.0 and the integer frame rate is taken.
  auto typed = mapToEncoding(ValueMap{{"rid", "h"},
                                      {"maxBitrate", "fast"},
                                      {"scaleResolutionDownBy", std::nan("")},
                                      {"priority", "high"},
                                      {"networkPriority", int32_t{3}},
                                      {"maxFramerate", int32_t{15}}});
  EXPECT_EQ(typed.rid, "h");
  EXPECT_FALSE(typed.maxBitrateBps.has_value());
  EXPECT_EQ(typed.scaleResolutionDownBy, 1.0);
  EXPECT_EQ(typed.bitratePriority, 4.0);
  EXPECT_EQ(typed.networkPriority, RTCPriorityLow);
  EXPECT_EQ(typed.maxFramerate, 15);
}

// Numeric 0 turns "active" off, but true is never taken as a bitrate. 2.9 truncates to 2, 2^40
// saturates and infinity is ignored, leaving the default 1. An integer scale becomes 2.0, and a
// numeric scalability mode is dropped.
TEST(RtpConversionTest, EncodingNumbersAreFiniteAndNeverBooleans) {
  auto encoding =
      mapToEncoding(ValueMap{{"active", int32_t{0}},
                             {"maxBitrate", true},
                             {"minBitrate", 2.9},
                             {"maxFramerate", int64_t{1} << 40},
                             {"numTemporalLayers", std::numeric_limits<double>::infinity()},
                             {"scaleResolutionDownBy", int32_t{2}},
                             {"scalabilityMode", int32_t{3}}});
  EXPECT_FALSE(encoding.isActive);
  EXPECT_FALSE(encoding.maxBitrateBps.has_value());
  EXPECT_EQ(encoding.minBitrateBps, 2);
  EXPECT_EQ(encoding.maxFramerate, std::numeric_limits<int>::max());
  EXPECT_EQ(encoding.numTemporalLayers, 1);
  EXPECT_EQ(encoding.scaleResolutionDownBy, 2.0);
  EXPECT_FALSE(encoding.scalabilityMode.has_value());
  EXPECT_EQ(mapToEncoding(ValueMap{{"scaleResolutionDownBy", true}}).scaleResolutionDownBy, 1.0);

  // A numeric direction keeps the default, non-string stream ids are dropped, and the non-map
  // encoding "x" adds nothing, leaving one encoding with rid "r".
  auto init =
      mapToTransceiverInit(ValueMap{{"direction", int32_t{1}},
                                    {"streamIds", ValueList{"a", int32_t{1}, "b"}},
                                    {"sendEncodings", ValueList{"x", ValueMap{{"rid", "r"}}}}});
  EXPECT_EQ(init.direction, RTCRtpTransceiverInit().direction);
  EXPECT_EQ(init.streamIds, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(init.sendEncodings.size(), 1u);
  EXPECT_EQ(init.sendEncodings[0].rid, "r");
}

// The first update matches "high" by rid and turns it off. The empty rid falls back to index 1 and
// sets its bitrate. The third update is at index 2, past the two encodings, and changes nothing.
// encodings[0] stays active throughout.
TEST(RtpConversionTest, UpdatesMatchByRidThenByIndex) {
  RTCRtpParameters parameters;
  parameters.encodings.resize(2);
  parameters.encodings[0].rid = "low";
  parameters.encodings[1].rid = "high";
  updateRtpParameters(
      parameters,
      ValueMap{{"degradationPreference", "nonsense"},
               {"encodings", ValueList{ValueMap{{"rid", "high"}, {"active", false}},
                                       ValueMap{{"rid", ""}, {"maxBitrate", int32_t{9}}},
                                       ValueMap{{"maxBitrate", int32_t{1}}}}}});
  EXPECT_FALSE(parameters.degradationPreference.has_value());
  EXPECT_FALSE(parameters.encodings[1].isActive);
  EXPECT_TRUE(parameters.encodings[0].isActive);
  EXPECT_EQ(parameters.encodings[1].maxBitrateBps, 9);
  EXPECT_EQ(parameters.encodings[1].rid, "high");
  // An update without "encodings" still sets a known preference name.
  updateRtpParameters(parameters, ValueMap{{"degradationPreference", "maintain-resolution"}});
  EXPECT_EQ(parameters.degradationPreference, RTCDegradationPreferenceMaintainResolution);
}

// Pairs are written as key=value joined by ';', and an empty map gives an empty line. On parsing,
// a piece without '=' is stored under the empty key, "x=y=z" is dropped, and a repeated key keeps
// its last value.
TEST(FmtpLineTest, ReadsAndWritesPairs) {
  EXPECT_EQ(fmtpLineFromParameters({{"a", "1"}, {"b", "2"}}), "a=1;b=2");
  EXPECT_EQ(fmtpLineFromParameters({}), "");
  EXPECT_EQ(parametersFromFmtpLine("a=1;lonely;x=y=z;a=3"),
            (std::map<std::string, std::string>{{"", "lonely"}, {"a", "3"}}));
}

// Only the first H.264 entry changes: its level byte goes from 1f to 33, and its profile bytes and
// packetization mode stay. The other H.264 entries (a different profile with a higher level byte,
// non-hex text, no parameters) and the VP8 entry come back equal to the input.
TEST(H264LevelFilterTest, RaisesLowLevelsAndKeepsTheRest) {
  const std::vector<RTCVideoCodecInfo> codecs{
      RTCVideoCodecInfo("VP8"),
      RTCVideoCodecInfo("H264", {{"profile-level-id", "42e01f"}, {"packetization-mode", "1"}}),
      RTCVideoCodecInfo("H264", {{"profile-level-id", "640c34"}}),
      RTCVideoCodecInfo("H264", {{"profile-level-id", "zzzzzz"}}), RTCVideoCodecInfo("H264")};
  auto filtered = filterH264Levels(codecs);
  ASSERT_EQ(filtered.size(), codecs.size());
  EXPECT_EQ(filtered[0], codecs[0]);
  EXPECT_EQ(filtered[1].parameters,
            (std::map<std::string, std::string>{{"profile-level-id", "42e033"},
                                                {"packetization-mode", "1"}}));
  EXPECT_EQ(filtered[2], codecs[2]);
  EXPECT_EQ(filtered[3], codecs[3]);
  EXPECT_EQ(filtered[4], codecs[4]);
}

}  // namespace
}  // namespace webrtc_host
