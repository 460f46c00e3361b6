/*
 * Decodes an item's audio a short lead ahead of its ItemClock, scaling samples by the clock's
 * volume and recording how many frames were handed over and their peak. start lets the sink follow
 * the clock only once the shared StreamJoinGate admits an audio stream, and stop unfollows and
 * retires it. Each step opens the decoder on first use, seeks whenever the clock's move count
 * changes, decodes toward the lead, then sleeps until half the lead has played. Stream ends,
 * including a decoder that cannot open, are reported to the clock so it can learn the item's end.
 */
#include "platform/avfoundation/internal/media_audio_sink.h"

#include <algorithm>
#include <cmath>

#include "platform/avfoundation/internal/stream_join_gate.h"

namespace avfoundation::internal {
namespace {

// Decoded ahead of the item's time, at most.
constexpr double kLeadSeconds = 0.2;
// Frames one step decodes at most before it lets other work run.
constexpr int kFramesPerStep = 64;

}  // namespace

std::shared_ptr<MediaAudioSink> MediaAudioSink::start(
    std::shared_ptr<const foundation::RegularFile> file, std::shared_ptr<ItemClock> clock) {
  std::shared_ptr<MediaAudioSink> sink(new MediaAudioSink(std::move(file), std::move(clock)));
  // The callback holds the sink weakly, so a sink stopped or released before the gate admits it is
  // never followed.
  StreamJoinGate::shared().join(StreamKind::kAudio, [weak = std::weak_ptr<MediaAudioSink>(sink)] {
    auto self = weak.lock();
    if (!self || self->cancelled()) return;
    self->clock_->follow(self, StreamKind::kAudio);
    self->wake();
  });
  return sink;
}

void MediaAudioSink::stop(std::shared_ptr<MediaAudioSink> sink) {
  if (!sink) return;
  sink->clock_->unfollow(sink.get());
  retire(std::move(sink));
}

MediaAudioSink::MediaAudioSink(std::shared_ptr<const foundation::RegularFile> file,
                               std::shared_ptr<ItemClock> clock)
    : DecodeWorker("com.apple.avfoundation.audio-sink"),
      file_(std::move(file)),
      clock_(std::move(clock)) {}

void MediaAudioSink::step() {
  if (clock_->gone()) {
    cancel();
    return;
  }
  if (!decoder_) {
    decoder_ = StreamDecoder::open(file_, {StreamKind::kAudio, cancelFlag(), 0});
    if (!decoder_) {
      ended_ = true;
      // An end at zero is how the clock treats a decoder that could not open: it counts as ended
      // without moving a known item end.
      clock_->streamEnded(this, kCMTimeZero);
      return;
    }
  }
  // Any number of seeks since the last step collapse into one seek to where the time is now; a
  // failed seek still records the count, so it is not retried.
  if (uint64_t moves = clock_->moves(); moves != seen_moves_) {
    seen_moves_ = moves;
    double target = CMTimeGetSeconds(clock_->currentTime());
    if (decoder_->seek(target)) {
      converter_.reset();
      ended_ = false;
      decoded_until_ = trim_before_ = target;
    }
  }
  // False means the clock moved mid-batch or the 64-frame budget ran out, so the worker runs again
  // at once.
  if (!decodeAhead()) {
    wake();
    return;
  }
  if (ended_) return;
  // The next block falls due when half the lead has been played.
  auto due = clock_->hostTimeForItemTime(
      CMTimeMakeWithSeconds(decoded_until_ - kLeadSeconds / 2, 1000000));
  if (due) wakeAt(*due);
}

bool MediaAudioSink::decodeAhead() {
  for (int made = 0; made < kFramesPerStep; ++made) {
    if (ended_ || cancelled()) return true;
    if (clock_->moves() != seen_moves_) return false;
    double now = CMTimeGetSeconds(clock_->currentTime());
    if (decoded_until_ >= now + kLeadSeconds) return true;
    auto decoded = decoder_->next();
    if (!decoded) {
      ended_ = true;
      clock_->streamEnded(this, decoder_->position().value_or(clock_->currentTime()),
                          streamEndOf(*decoder_));
      return true;
    }
    handOver(*decoded);
    decoded_until_ = std::max(decoded_until_, CMTimeGetSeconds(decoded->end()));
  }
  return false;
}

void MediaAudioSink::handOver(const DecodedFrame& decoded) {
  samples_.clear();
  if (!converter_.convert(*decoded.frame, &samples_)) return;
  size_t frames = samples_.size() / AudioConverter::kChannels;
  // After a seek, what lies before its target is not played.
  double early = trim_before_ - CMTimeGetSeconds(decoded.time);
  size_t dropped = 0;
  if (early > 0) {
    double early_frames = early * AudioConverter::kRate;
    dropped = early_frames >= static_cast<double>(frames) ? frames
                                                          : static_cast<size_t>(early_frames);
  }
  float volume = clock_->volume();
  float peak = 0;
  for (size_t i = dropped * AudioConverter::kChannels; i < samples_.size(); ++i) {
    samples_[i] *= volume;
    peak = std::max(peak, std::fabs(samples_[i]));
  }
  frames_consumed_.fetch_add(static_cast<int64_t>(frames - dropped), std::memory_order_acq_rel);
  last_peak_.store(peak, std::memory_order_release);
}

}  // namespace avfoundation::internal
