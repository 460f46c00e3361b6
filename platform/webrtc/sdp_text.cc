/*
 * Writes and parses the session description text and candidate lines that peer connections
 * exchange. writeSdp prints session lines, a BUNDLE group of the non-rejected mids, the ICE
 * credentials and then each media section. parseSdp reads line by line: an "m=" line starts a
 * section and later "a=" lines apply to it, then a final pass checks mids, rtpmaps and the ufrag.
 * Size and section limits bound the work on any input. The direction helpers turn one side's
 * direction into the other side's and combine two of them.
 */
#include "platform/webrtc/sdp_text.h"

#include <charconv>
#include <sstream>

namespace webrtc_model {
namespace {

// Hostile text is refused before it costs anything.
constexpr size_t kMaxSdpSize = 1 << 20;
// Checked as each "m=" line arrives, so at most this many sections are held.
constexpr size_t kMaxMediaSections = 256;

// A stopped section, like any unknown one, says it carries nothing.
const char* directionAttribute(RTCRtpTransceiverDirection direction) {
  const char* name = RTCRtpTransceiverDirectionName(direction);
  // Any value outside the named ones is written as inactive too.
  if (name == nullptr || direction == RTCRtpTransceiverDirectionStopped) return "inactive";
  return name;
}

// Splits on '\n' and trims one trailing '\r', so CRLF and LF both work; empty lines are dropped.
// Example: "v=0\r\n\r\ns=-" gives "v=0" and "s=-".
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Runs of whitespace count as one separator.
std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

template <typename Integer>
std::optional<Integer> parseInteger(const std::string& text) {
  Integer value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// std::map iterates in key order, so the output is sorted whatever the input order. Example: {b:2,
// a:1} gives "a=1;b=2".
std::string fmtpLine(const std::map<std::string, std::string>& parameters) {
  std::string line;
  for (const auto& [key, value] : parameters) {
    if (!line.empty()) line += ';';
    line += key + "=" + value;
  }
  return line;
}

std::map<std::string, std::string> parseFmtp(const std::string& text) {
  std::map<std::string, std::string> parameters;
  size_t start = 0;
  // The <= bound makes the loop read the piece after the last ';'.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string pair = text.substr(start, end - start);
    size_t equals = pair.find('=');
    // Pairs without '=' are dropped, only the first '=' splits, and a repeated key keeps its last
    // value. Example: "a=1;b;c=x=y" gives a:1 and c:"x=y".
    if (equals != std::string::npos) parameters[pair.substr(0, equals)] = pair.substr(equals + 1);
    start = end + 1;
  }
  return parameters;
}

// Returns the first codec with that payload type, as a pointer into section.codecs.
SdpCodec* codecFor(SdpMediaSection& section, int payload_type) {
  for (auto& codec : section.codecs) {
    if (codec.payload_type == payload_type) return &codec;
  }
  return nullptr;
}

// Reads one "a=" attribute of a media section. Answers false for a malformed known attribute.
bool readMediaAttribute(const std::string& name, const std::string& value,
                        SdpMediaSection& section) {
  if (name == "mid") {
    section.mid = value;
  } else if (name == "sendrecv") {
    section.direction = RTCRtpTransceiverDirectionSendRecv;
  } else if (name == "sendonly") {
    section.direction = RTCRtpTransceiverDirectionSendOnly;
  } else if (name == "recvonly") {
    section.direction = RTCRtpTransceiverDirectionRecvOnly;
  } else if (name == "inactive") {
    section.direction = RTCRtpTransceiverDirectionInactive;
  } else if (name == "msid") {
    auto words = splitWords(value);
    if (words.empty()) return false;
    // "-" adds no stream; each msid line may add one stream id, and the second word becomes the
    // track id.
    if (words[0] != "-") section.stream_ids.push_back(words[0]);
    if (words.size() > 1) section.track_id = words[1];
  } else if (name == "rtpmap") {
    auto words = splitWords(value);
    if (words.size() != 2) return false;
    auto payload_type = parseInteger<int>(words[0]);
    if (!payload_type) return false;
    // An rtpmap must name a payload type listed on the "m=" line.
    SdpCodec* codec = codecFor(section, *payload_type);
    if (codec == nullptr) return false;
    std::istringstream parts(words[1]);
    std::string clock;
    std::string channels;
    std::getline(parts, codec->name, '/');
    std::getline(parts, clock, '/');
    // Example: "opus/48000/2" gives name opus, clock 48000 and channels 2. Malformed channels
    // become nullopt rather than a failure.
    std::getline(parts, channels, '/');
    auto clock_rate = parseInteger<int>(clock);
    if (codec->name.empty() || !clock_rate) return false;
    codec->clock_rate = *clock_rate;
    if (!channels.empty()) codec->channels = parseInteger<int>(channels);
  } else if (name == "fmtp") {
    size_t space = value.find(' ');
    if (space == std::string::npos) return false;
    auto payload_type = parseInteger<int>(value.substr(0, space));
    if (!payload_type) return false;
    // Unlike rtpmap, an fmtp for an unlisted payload type is silently skipped.
    if (SdpCodec* codec = codecFor(section, *payload_type)) {
      codec->parameters = parseFmtp(value.substr(space + 1));
    }
  }
  // Unknown attributes are accepted and ignored.
  return true;
}

}  // namespace

const SdpMediaSection* SdpSession::section(const std::string& mid) const {
  for (const auto& entry : media) {
    if (entry.mid == mid) return &entry;
  }
  return nullptr;
}

const SdpMediaSection* SdpSession::dataSection() const {
  for (const auto& entry : media) {
    if (entry.kind == kApplicationKind && !entry.rejected) return &entry;
  }
  return nullptr;
}

std::string writeSdp(const SdpSession& session) {
  std::ostringstream out;
  out << "v=0\r\n"
      << "o=- " << session.session_id << " " << session.version << " IN IP4 127.0.0.1\r\n"
      << "s=-\r\n"
      << "t=0 0\r\n";
  std::string bundle;
  for (const auto& section : session.media) {
    // Rejected sections are left out of the group; with none left, the group line is not written.
    if (!section.rejected) bundle += " " + section.mid;
  }
  if (!bundle.empty()) out << "a=group:BUNDLE" << bundle << "\r\n";
  out << "a=ice-ufrag:" << session.ice_ufrag << "\r\n"
      << "a=ice-pwd:" << session.ice_pwd << "\r\n"
      << "a=msid-semantic: WMS\r\n";
  for (const auto& section : session.media) {
    // Rejected sections get port 0, which parseSdp reads back as rejected.
    const int port = section.rejected ? 0 : 9;
    if (section.kind == kApplicationKind) {
      // Application sections carry only a mid and the SCTP port: no direction, msid or codecs.
      out << "m=application " << port << " UDP/DTLS/SCTP webrtc-datachannel\r\n"
          << "c=IN IP4 0.0.0.0\r\n"
          << "a=mid:" << section.mid << "\r\n"
          << "a=sctp-port:5000\r\n";
      continue;
    }
    out << "m=" << section.kind << " " << port << " UDP/TLS/RTP/SAVPF";
    for (const auto& codec : section.codecs) out << " " << codec.payload_type;
    out << "\r\n"
        << "c=IN IP4 0.0.0.0\r\n"
        << "a=mid:" << section.mid << "\r\n"
        << "a=" << directionAttribute(section.direction) << "\r\n"
        << "a=rtcp-mux\r\n";
    if (!section.track_id.empty()) {
      // Without stream ids the msid line uses "-", which the parser reads back as no stream.
      if (section.stream_ids.empty()) {
        out << "a=msid:- " << section.track_id << "\r\n";
      }
      for (const auto& stream_id : section.stream_ids) {
        out << "a=msid:" << stream_id << " " << section.track_id << "\r\n";
      }
    }
    for (const auto& codec : section.codecs) {
      out << "a=rtpmap:" << codec.payload_type << " " << codec.name << "/" << codec.clock_rate;
      // Channel counts are written only above 1, so a codec with one channel reads back with
      // channels absent.
      if (codec.channels && *codec.channels > 1) out << "/" << *codec.channels;
      out << "\r\n";
      if (!codec.parameters.empty()) {
        out << "a=fmtp:" << codec.payload_type << " " << fmtpLine(codec.parameters) << "\r\n";
      }
    }
  }
  return out.str();
}

std::optional<SdpSession> parseSdp(const std::string& text, std::string* error) {
  auto fail = [error](const std::string& reason) -> std::optional<SdpSession> {
    if (error != nullptr) *error = reason;
    return std::nullopt;
  };
  if (text.size() > kMaxSdpSize) return fail("the description is too large");
  auto lines = splitLines(text);
  // The first non-empty line must be exactly "v=0".
  if (lines.empty() || lines[0] != "v=0") return fail("the description does not start with v=0");
  SdpSession session;
  SdpMediaSection* current = nullptr;
  for (const auto& line : lines) {
    if (line.size() < 2 || line[1] != '=') return fail("malformed line: " + line);
    const char type = line[0];
    const std::string body = line.substr(2);
    if (type == 'o') {
      auto words = splitWords(body);
      if (words.size() < 3) return fail("malformed origin line");
      // Unparsable ids and versions become 0 instead of failing.
      session.session_id = parseInteger<uint64_t>(words[1]).value_or(0);
      session.version = parseInteger<uint64_t>(words[2]).value_or(0);
    } else if (type == 'm') {
      auto words = splitWords(body);
      if (words.size() < 3) return fail("malformed media line: " + line);
      if (session.media.size() >= kMaxMediaSections) return fail("too many media sections");
      auto port = parseInteger<uint32_t>(words[1]);
      if (!port) return fail("malformed port in media line: " + line);
      SdpMediaSection section;
      section.kind = words[0];
      if (section.kind != "audio" && section.kind != "video" && section.kind != kApplicationKind) {
        return fail("unsupported media kind: " + section.kind);
      }
      section.rejected = *port == 0;
      if (section.kind != kApplicationKind) {
        // Payload types start at the fourth word and must be 0 to 127; the rtpmap lines fill in
        // the names later.
        for (size_t i = 3; i < words.size(); ++i) {
          auto payload_type = parseInteger<int>(words[i]);
          if (!payload_type || *payload_type < 0 || *payload_type > 127) {
            return fail("malformed payload type: " + words[i]);
          }
          section.codecs.push_back(SdpCodec{*payload_type, "", 0, std::nullopt, {}});
        }
      }
      session.media.push_back(std::move(section));
      // The pointer is refreshed after each push_back, since growing the vector may move the
      // earlier sections.
      current = &session.media.back();
    } else if (type == 'a') {
      size_t colon = body.find(':');
      std::string name = body.substr(0, colon);
      // A bare attribute such as "a=sendrecv" gets an empty value. ICE credentials may stand
      // anywhere, and a later one wins.
      std::string value = colon == std::string::npos ? "" : body.substr(colon + 1);
      if (name == "ice-ufrag") {
        session.ice_ufrag = value;
      } else if (name == "ice-pwd") {
        session.ice_pwd = value;
      } else if (current != nullptr && !readMediaAttribute(name, value, *current)) {
        return fail("malformed attribute: " + line);
      }
    }
  }
  for (const auto& section : session.media) {
    if (section.mid.empty()) return fail("a media section has no mid");
    for (const auto& codec : section.codecs) {
      if (codec.name.empty()) return fail("a payload type has no rtpmap");
    }
  }
  // A description with no media sections may lack a ufrag.
  if (!session.media.empty() && session.ice_ufrag.empty()) return fail("no ICE user fragment");
  return session;
}

std::string writeCandidate(const SdpCandidate& candidate) {
  std::ostringstream out;
  out << "candidate:" << candidate.foundation << " " << candidate.component << " "
      << candidate.transport << " " << candidate.priority << " " << candidate.address << " "
      << candidate.port << " typ " << candidate.type << " generation 0";
  // The ufrag is written only when non-empty, and parseCandidate reads it back from the key-value
  // tail.
  if (!candidate.ufrag.empty()) out << " ufrag " << candidate.ufrag;
  out << " network-id 1";
  return out.str();
}

std::optional<SdpCandidate> parseCandidate(const std::string& line) {
  // Accepts the line with or without an "a=" prefix.
  std::string text = line.rfind("a=", 0) == 0 ? line.substr(2) : line;
  if (text.rfind("candidate:", 0) != 0 || text.size() > 4096) return std::nullopt;
  auto words = splitWords(text.substr(10));
  // Fields are read by position: foundation, component, transport, priority, address, port, "typ",
  // type. The address is taken as given.
  if (words.size() < 8 || words[6] != "typ") return std::nullopt;
  auto component = parseInteger<int>(words[1]);
  auto priority = parseInteger<uint64_t>(words[3]);
  auto port = parseInteger<uint32_t>(words[5]);
  if (!component || !priority || !port || *port > 65535) return std::nullopt;
  SdpCandidate candidate;
  candidate.foundation = words[0];
  candidate.component = *component;
  candidate.transport = words[2];
  candidate.priority = *priority;
  candidate.address = words[4];
  candidate.port = *port;
  candidate.type = words[7];
  // The words after the type are read as key-value pairs, and only ufrag is kept. Example:
  // "generation 0 ufrag u network-id 1" gives ufrag "u"; a lone trailing word is ignored.
  for (size_t i = 8; i + 1 < words.size(); i += 2) {
    if (words[i] == "ufrag") candidate.ufrag = words[i + 1];
  }
  return candidate;
}

// Turns one side's direction into the other side's view; sendrecv, inactive and stopped stay the
// same.
RTCRtpTransceiverDirection reverseDirection(RTCRtpTransceiverDirection direction) {
  switch (direction) {
    case RTCRtpTransceiverDirectionSendOnly:
      return RTCRtpTransceiverDirectionRecvOnly;
    case RTCRtpTransceiverDirectionRecvOnly:
      return RTCRtpTransceiverDirectionSendOnly;
    default:
      return direction;
  }
}

bool directionSends(RTCRtpTransceiverDirection direction) {
  return direction == RTCRtpTransceiverDirectionSendRecv ||
         direction == RTCRtpTransceiverDirectionSendOnly;
}

bool directionReceives(RTCRtpTransceiverDirection direction) {
  return direction == RTCRtpTransceiverDirectionSendRecv ||
         direction == RTCRtpTransceiverDirectionRecvOnly;
}

RTCRtpTransceiverDirection intersectDirections(RTCRtpTransceiverDirection a,
                                               RTCRtpTransceiverDirection b) {
  // Example: sendrecv with recvonly cannot send but can receive, giving recvonly. Stopped neither
  // sends nor receives, so any pair that includes it gives inactive.
  const bool sends = directionSends(a) && directionSends(b);
  const bool receives = directionReceives(a) && directionReceives(b);
  if (sends && receives) return RTCRtpTransceiverDirectionSendRecv;
  if (sends) return RTCRtpTransceiverDirectionSendOnly;
  if (receives) return RTCRtpTransceiverDirectionRecvOnly;
  return RTCRtpTransceiverDirectionInactive;
}

}  // namespace webrtc_model
