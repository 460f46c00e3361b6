/*
 * Channels still held sit in held_, with their arrival numbers in the parallel held_numbers_, so
 * both vectors change together at the same index. release moves a closed channel's last figures
 * into the bounded closed_ queue and adds its open counts to running totals; figures and the
 * ever-counters join those saved values with the live statistics of the channels still held.
 */
#include "platform/webrtc/data_channel_ledger.h"

#include <algorithm>

namespace webrtc_model {
namespace {

// Reads the statistics as they are at the call; release calls it before erasing, so they are the
// channel's final figures.
DataChannelLedger::Figures figuresOf(uint64_t number, const RTCDataChannel& channel) {
  return DataChannelLedger::Figures{number, channel.label(), channel.protocol(),
                                    channel.channelId(), channel.statistics()};
}

}  // namespace

void DataChannelLedger::add(std::shared_ptr<RTCDataChannel> channel) {
  held_.push_back(std::move(channel));
  // Numbers start at 0 and only grow, so no number is given twice and everHadChannels stays true
  // after every release.
  held_numbers_.push_back(next_number_++);
}

std::shared_ptr<RTCDataChannel> DataChannelLedger::release(const RTCDataChannel* channel) {
  auto found = std::find_if(held_.begin(), held_.end(),
                            [channel](const auto& each) { return each.get() == channel; });
  if (found == held_.end()) return nullptr;
  const auto index = static_cast<size_t>(found - held_.begin());
  std::shared_ptr<RTCDataChannel> released = std::move(*found);
  Figures last = figuresOf(held_numbers_[index], *released);
  held_.erase(found);
  held_numbers_.erase(held_numbers_.begin() + static_cast<std::ptrdiff_t>(index));
  if (last.counts.wasOpened) ++released_opened_;
  if (last.counts.leftOpen) ++released_left_open_;
  closed_.push_back(std::move(last));
  // Only the newest 32 closed channels keep their figures; the 33rd release drops the oldest,
  // whose counts stay in the totals.
  if (closed_.size() > kClosedChannelsKept) closed_.pop_front();
  return released;
}

std::vector<DataChannelLedger::Figures> DataChannelLedger::figures() const {
  std::vector<Figures> all;
  all.reserve(held_.size() + closed_.size());
  for (size_t i = 0; i < held_.size(); ++i) all.push_back(figuresOf(held_numbers_[i], *held_[i]));
  all.insert(all.end(), closed_.begin(), closed_.end());
  // Held channels come in number order but closed ones in the order they closed, so the list is
  // sorted, e.g. held 0 and 3 with closed 2 then 1 give 0, 1, 2, 3.
  std::sort(all.begin(), all.end(),
            [](const Figures& a, const Figures& b) { return a.number < b.number; });
  return all;
}

int64_t DataChannelLedger::everOpened() const {
  return released_opened_ + std::count_if(held_.begin(), held_.end(), [](const auto& each) {
           return each->statistics().wasOpened;
         });
}

int64_t DataChannelLedger::everLeftOpen() const {
  return released_left_open_ + std::count_if(held_.begin(), held_.end(), [](const auto& each) {
           return each->statistics().leftOpen;
         });
}

}  // namespace webrtc_model
