// The data channels of one peer connection: those it made or accepted that have not closed, held
// for their use, and what its statistics go on reporting of the closed ones once they are let go
// of: counts over the connection's life, and the final figures of the newest few. Each channel is
// numbered in the order it came, the number its statistics entry goes by. Not thread-safe: the
// connection guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/webrtc/rtc_data_channel.h"

namespace webrtc_model {

class DataChannelLedger {
 public:
  // The closed channels whose final figures are kept, the most recently closed.
  static constexpr size_t kClosedChannelsKept = 32;

  // One channel's figures for a report.
  struct Figures {
    uint64_t number;
    std::string label;
    std::string protocol;
    int channelId;
    RTCDataChannel::Statistics counts;
  };

  void add(std::shared_ptr<RTCDataChannel> channel);
  // The channel closed: it is let go of, its final figures kept. Answers the reference held, for
  // the caller to drop once it no longer holds its lock; null when the channel is not held.
  std::shared_ptr<RTCDataChannel> release(const RTCDataChannel* channel);

  // The channels not closed yet, in the order they came.
  const std::vector<std::shared_ptr<RTCDataChannel>>& held() const { return held_; }
  // Whether the connection ever had a channel (it then negotiates a data section).
  bool everHadChannels() const { return next_number_ > 0; }

  // The held channels' figures as they are now, then the kept closed ones', by number.
  std::vector<Figures> figures() const;
  // Channels that ever opened, and those that have left the open state since.
  int64_t everOpened() const;
  int64_t everLeftOpen() const;

 private:
  std::vector<std::shared_ptr<RTCDataChannel>> held_;
  std::vector<uint64_t> held_numbers_;  // held_numbers_[i] is held_[i]'s
  std::deque<Figures> closed_;
  int64_t released_opened_ = 0;
  int64_t released_left_open_ = 0;
  uint64_t next_number_ = 0;
};

}  // namespace webrtc_model
