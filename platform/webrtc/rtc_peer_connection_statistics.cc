// Statistics reports of a connection, a sender or a receiver.
#include <chrono>

#include "platform/webrtc/rtc_peer_connection.h"

namespace {

// Wall-clock time since the epoch in whole microseconds, as a double.
double nowMicroseconds() {
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  using std::chrono::system_clock;
  return static_cast<double>(
      duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

// Creates an entry with no values; callers fill them in.
RTCStatistics statistic(std::string id, std::string type, double timestamp) {
  RTCStatistics entry;
  entry.id = std::move(id);
  entry.type = std::move(type);
  entry.timestamp_us = timestamp;
  return entry;
}

// Entries are keyed "D" plus the channel's number. A null name from RTCDataChannelStateName is
// reported as "closed".
RTCStatistics dataChannelStatistic(double timestamp,
                                   const webrtc_model::DataChannelLedger::Figures& channel) {
  const auto& counts = channel.counts;
  auto entry = statistic("D" + std::to_string(channel.number), "data-channel", timestamp);
  entry.values["label"] = channel.label;
  entry.values["protocol"] = channel.protocol;
  // A channel has its stream id once it has been announced.
  if (channel.channelId >= 0) entry.values["dataChannelIdentifier"] = int64_t{channel.channelId};
  const char* state = RTCDataChannelStateName(counts.state);
  entry.values["state"] = std::string(state != nullptr ? state : "closed");
  entry.values["messagesSent"] = counts.messagesSent;
  entry.values["bytesSent"] = counts.bytesSent;
  entry.values["messagesReceived"] = counts.messagesReceived;
  entry.values["bytesReceived"] = counts.bytesReceived;
  return entry;
}

}  // namespace

// With neither filter the whole report is built; a filter limits the RTP entries to that sender or
// receiver, while transport entries appear in every report.
RTCStatisticsReport RTCPeerConnection::buildStatistics(
    const std::shared_ptr<RTCRtpSender>& onlySender,
    const std::shared_ptr<RTCRtpReceiver>& onlyReceiver) {
  RTCStatisticsReport report;
  // An override serves a single report and is then cleared, so later reports use the clock.
  report.timestamp_us = statistics_timestamp_override_.value_or(nowMicroseconds());
  statistics_timestamp_override_.reset();
  const double at = report.timestamp_us;
  // Each entry is stored under its own id.
  auto add = [&report](RTCStatistics entry) {
    std::string id = entry.id;
    report.statistics.emplace(std::move(id), std::move(entry));
  };

  // Connection and data channel entries appear only in the whole report.
  const bool whole = !onlySender && !onlyReceiver;
  if (whole) {
    // Counts over the connection's life: channels that ever opened, and those that left the
    // open state. Each channel not closed has its entry, and so have the newest closed ones.
    auto connection = statistic("P", "peer-connection", at);
    for (const auto& channel : data_channels_.figures()) add(dataChannelStatistic(at, channel));
    connection.values["dataChannelsOpened"] = data_channels_.everOpened();
    connection.values["dataChannelsClosed"] = data_channels_.everLeftOpen();
    add(std::move(connection));
  }
  auto transport = statistic("T01", "transport", at);
  // The transport state comes from connected_ alone, and the candidate pair entry exists only
  // while connected.
  transport.values["dtlsState"] = std::string(connected_ ? "connected" : "new");
  transport.values["selectedCandidatePairChanges"] = selected_pair_changes_;
  add(std::move(transport));
  if (connected_) {
    auto pair = statistic("CP01", "candidate-pair", at);
    pair.values["state"] = std::string("succeeded");
    pair.values["nominated"] = true;
    add(std::move(pair));
  }
  for (const auto& transceiver : transceivers_) {
    const std::string kind = transceiver->mediaType() == RTCRtpMediaTypeVideo ? "video" : "audio";
    const auto& sender = transceiver->sender();
    // Outbound entries need a sender with a track; the ssrc is included only when the first
    // encoding has one.
    if ((whole || sender == onlySender) && sender->track()) {
      auto outbound = statistic("OT" + sender->senderId(), "outbound-rtp", at);
      auto parameters = sender->parameters();
      if (!parameters.encodings.empty() && parameters.encodings[0].ssrc) {
        outbound.values["ssrc"] = uint64_t{*parameters.encodings[0].ssrc};
      }
      outbound.values["kind"] = kind;
      outbound.values["mid"] = transceiver->mid();
      outbound.values["trackIdentifier"] = sender->track()->trackId();
      outbound.values["packetsSent"] = uint64_t{0};
      outbound.values["bytesSent"] = uint64_t{0};
      add(std::move(outbound));
    }
    const auto& receiver = transceiver->receiver();
    // In the whole report every transceiver with a mid gets an inbound entry; when filtered, the
    // matching receiver gets one whether or not it has a mid.
    if (whole ? !transceiver->mid().empty() : receiver == onlyReceiver) {
      auto inbound = statistic("IT" + receiver->receiverId(), "inbound-rtp", at);
      inbound.values["kind"] = kind;
      inbound.values["mid"] = transceiver->mid();
      inbound.values["trackIdentifier"] = receiver->track()->trackId();
      inbound.values["packetsReceived"] = uint64_t{0};
      inbound.values["bytesReceived"] = uint64_t{0};
      add(std::move(inbound));
    }
  }
  return report;
}

// Each of the three entry points runs on the signaling thread, builds the report under mutex_ and
// calls the handler after releasing it.
void RTCPeerConnection::statisticsWithCompletionHandler(StatisticsHandler completionHandler) {
  onSignalingThread([handler = std::move(completionHandler)](RTCPeerConnection& self) {
    RTCStatisticsReport report;
    {
      std::lock_guard lock(self.mutex_);
      report = self.buildStatistics(nullptr, nullptr);
    }
    if (handler) handler(report);
  });
}

// Only this sender's outbound entry is included among the RTP entries.
void RTCPeerConnection::statisticsForSender(const std::shared_ptr<RTCRtpSender>& sender,
                                            StatisticsHandler completionHandler) {
  onSignalingThread([sender, handler = std::move(completionHandler)](RTCPeerConnection& self) {
    RTCStatisticsReport report;
    {
      std::lock_guard lock(self.mutex_);
      report = self.buildStatistics(sender, nullptr);
    }
    if (handler) handler(report);
  });
}

// Only this receiver's inbound entry is included among the RTP entries.
void RTCPeerConnection::statisticsForReceiver(const std::shared_ptr<RTCRtpReceiver>& receiver,
                                              StatisticsHandler completionHandler) {
  onSignalingThread([receiver, handler = std::move(completionHandler)](RTCPeerConnection& self) {
    RTCStatisticsReport report;
    {
      std::lock_guard lock(self.mutex_);
      report = self.buildStatistics(nullptr, receiver);
    }
    if (handler) handler(report);
  });
}
