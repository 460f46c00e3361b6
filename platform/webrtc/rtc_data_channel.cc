/*
 * Implements a data channel that is paired in-process with a remote channel. sendData posts each
 * buffer to the remote channel's queue, where receive counts it and tells the delegate, and the
 * sender's buffered amount drops once the remote has taken it. All mutable state sits behind
 * mutex_, and delegate notifications run outside it on queue_. Until the first delegate is set,
 * tell holds notifications in held_, and setDelegate schedules tellHeld to replay them. close (or
 * the remote closing) moves through closing to closed, then runs the on-closed callback once.
 */
#include "platform/webrtc/rtc_data_channel.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/webrtc/framework_log.h"

const char* RTCDataChannelStateName(int state) {
  // By value: connecting 0 to closed 3.
  static constexpr const char* kNames[] = {"connecting", "open", "closing", "closed"};
  // std::size(kNames) is 4, so negative values and values from 4 up get null; for example 2 gives
  // "closing".
  if (state < 0 || state >= static_cast<int>(std::size(kNames))) return nullptr;
  return kNames[state];
}

// channel_id_ is declared after configuration_, so it reads the member that has already been moved
// into, not the moved-from parameter.
RTCDataChannel::RTCDataChannel(std::string label, RTCDataChannelConfiguration configuration,
                               dispatch_queue_t queue)
    : label_(std::move(label)),
      configuration_(std::move(configuration)),
      queue_(std::move(queue)),
      channel_id_(configuration_.channelId) {}

int RTCDataChannel::channelId() const {
  std::lock_guard lock(mutex_);
  return channel_id_;
}

RTCDataChannelState RTCDataChannel::readyState() const {
  std::lock_guard lock(mutex_);
  return statistics_.state;
}

RTCDataChannel::Statistics RTCDataChannel::statistics() const {
  std::lock_guard lock(mutex_);
  return statistics_;
}

// The caller holds mutex_. wasOpened sticks once set, and leftOpen is set only on a move away from
// open. So connecting→open sets wasOpened, open→closing sets leftOpen, and connecting→closing sets
// neither.
void RTCDataChannel::enterState(RTCDataChannelState state) {
  if (state == RTCDataChannelStateOpen) statistics_.wasOpened = true;
  if (statistics_.state == RTCDataChannelStateOpen && state != RTCDataChannelStateOpen) {
    statistics_.leftOpen = true;
  }
  statistics_.state = state;
}

uint64_t RTCDataChannel::bufferedAmount() const {
  std::lock_guard lock(mutex_);
  return buffered_amount_;
}

std::shared_ptr<RTCDataChannelDelegate> RTCDataChannel::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void RTCDataChannel::setDelegate(std::weak_ptr<RTCDataChannelDelegate> delegate) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    // Only the first delegate that is still alive counts. An already expired weak_ptr leaves
    // holding in force, and later replacements never replay anything.
    first = !had_delegate_ && !delegate.expired();
    if (first) had_delegate_ = true;
    delegate_ = std::move(delegate);
  }
  // Replay is posted to queue_, so held notifications run on the channel's thread. It runs after
  // the lock is released, because tellHeld takes the lock itself.
  if (first) dispatch_async(queue_, [self = shared_from_this()] { self->tellHeld(); });
}

void RTCDataChannel::tell(const std::shared_ptr<RTCDataChannelDelegate>& bound,
                          Notification notification, size_t bytes) {
  std::shared_ptr<RTCDataChannelDelegate> target;
  {
    std::lock_guard lock(mutex_);
    // Notifications are also held while held_ is non-empty, so a new one waits behind the replay
    // and order is kept.
    if (!had_delegate_ || !held_.empty()) {
      // Only messages (bytes > 0) can be dropped; state and buffered-amount notices are always
      // held. The limit is 1 MiB (1048576). With 1048000 bytes held, a 1000-byte message is
      // dropped, and reaching exactly the limit is still allowed.
      if (bytes > 0 && held_message_bytes_ + bytes > kHeldMessageBytes) {
        ++dropped_messages_;
        return;
      }
      held_message_bytes_ += bytes;
      held_.push_back(Held{bound, std::move(notification), bytes});
      return;
    }
    // A delegate bound when the notification was made wins over the current one. If neither
    // exists, the notification is discarded.
    target = bound ? bound : delegate_.lock();
  }
  // It is called after the lock is released, so the delegate may call back into the channel.
  if (target) notification(*target, *this);
}

void RTCDataChannel::tellHeld() {
  size_t dropped = 0;
  for (;;) {
    Held next;
    std::shared_ptr<RTCDataChannelDelegate> target;
    {
      std::lock_guard lock(mutex_);
      if (held_.empty()) {
        // The dropped count is read and reset under the same lock as the empty check. Drops that
        // happen after this point are not lost.
        dropped = std::exchange(dropped_messages_, 0);
        break;
      }
      // Items are taken one at a time, and the lock is released for each call. Notifications that
      // tell appends meanwhile are drained in this same loop, in order.
      next = std::move(held_.front());
      held_.pop_front();
      held_message_bytes_ -= next.bytes;
      target = next.bound ? next.bound : delegate_.lock();
    }
    if (target) next.notification(*target, *this);
  }
  if (dropped > 0) {
    webrtc_model::frameworkLog(RTCLoggingSeverityWarning,
                               "A data channel dropped " + std::to_string(dropped) +
                                   " messages received before it had a delegate");
  }
}

bool RTCDataChannel::sendData(const RTCDataBuffer& buffer) {
  std::shared_ptr<RTCDataChannel> remote;
  const uint64_t size = buffer.data().size();
  uint64_t previous;
  {
    std::lock_guard lock(mutex_);
    // A send is refused unless the channel is open and the remote channel is still alive.
    if (statistics_.state != RTCDataChannelStateOpen) return false;
    remote = remote_.lock();
    if (!remote) return false;
    previous = buffered_amount_;
    // Example: with 0 buffered, a 500-byte send notifies with previous 0 and leaves 500. After the
    // remote receives it, the drain notifies with previous 500 and leaves 0. An empty message is
    // counted as sent but leaves the amount unchanged.
    buffered_amount_ += size;
    ++statistics_.messagesSent;
    statistics_.bytesSent += size;
  }
  if (size > 0) notifyBufferedAmount(previous);
  // The bytes stay buffered until the remote side has taken them.
  dispatch_async(remote->queue_, [self = shared_from_this(), remote, buffer, size] {
    remote->receive(buffer);
    // This runs even when the remote drops the message because it is not open, so the bytes still
    // leave the buffered amount.
    if (size > 0) self->drainBufferedAmount(size);
  });
  return true;
}

void RTCDataChannel::close() {
  std::shared_ptr<RTCDataChannel> remote;
  {
    std::lock_guard lock(mutex_);
    // Repeated closes do nothing; only the first one moves the state and posts notices.
    if (statistics_.state == RTCDataChannelStateClosing ||
        statistics_.state == RTCDataChannelStateClosed) {
      return;
    }
    enterState(RTCDataChannelStateClosing);
    remote = remote_.lock();
  }
  // "closing" is reported and "closed" reached on the channel's thread, so each notification
  // reads the state it reports; both go to the delegate of the moment, even if it is let go of
  // right after this call.
  dispatch_async(queue_, [self = shared_from_this(), bound = delegate()] {
    self->notifyState(bound);
    {
      std::lock_guard lock(self->mutex_);
      self->enterState(RTCDataChannelStateClosed);
    }
    self->notifyState(bound);
    self->reportClosed();
  });
  // On the remote's queue, remoteClosed returns early if that side is already closing itself.
  if (remote) dispatch_async(remote->queue_, [remote] { remote->remoteClosed(); });
}

void RTCDataChannel::setChannelId(int channelId) {
  std::lock_guard lock(mutex_);
  channel_id_ = channelId;
}

void RTCDataChannel::connect(const std::shared_ptr<RTCDataChannel>& remote) {
  {
    std::lock_guard lock(mutex_);
    // Only a connecting channel can be connected, so a second connect, or a connect after close,
    // is ignored.
    if (statistics_.state != RTCDataChannelStateConnecting) return;
    remote_ = remote;
  }
  // Called outside the lock because changeState takes mutex_ itself.
  changeState(RTCDataChannelStateOpen);
}

void RTCDataChannel::changeState(RTCDataChannelState state) {
  {
    std::lock_guard lock(mutex_);
    // Moving to the current state does nothing and posts nothing.
    if (statistics_.state == state) return;
    enterState(state);
  }
  // The delegate of the moment hears of the change even if it is replaced or released before
  // the notification runs, as a channel closed and forgotten at once still reports "closed".
  dispatch_async(queue_, [self = shared_from_this(), bound = delegate()] {
    self->tell(bound, [](RTCDataChannelDelegate& target, RTCDataChannel& channel) {
      target.dataChannelDidChangeState(channel);
    });
  });
}

void RTCDataChannel::receive(const RTCDataBuffer& buffer) {
  {
    std::lock_guard lock(mutex_);
    // A message that arrives while the channel is not open is neither counted nor reported.
    if (statistics_.state != RTCDataChannelStateOpen) return;
    ++statistics_.messagesReceived;
    statistics_.bytesReceived += buffer.data().size();
  }
  tell(
      nullptr,
      [buffer](RTCDataChannelDelegate& target, RTCDataChannel& channel) {
        target.dataChannelDidReceiveMessageWithBuffer(channel, buffer);
      },
      std::max<size_t>(buffer.data().size(), 1));
}

// Sets the amount outright and notifies even when it did not change.
void RTCDataChannel::changeBufferedAmount(uint64_t amount) {
  uint64_t previous;
  {
    std::lock_guard lock(mutex_);
    previous = buffered_amount_;
    buffered_amount_ = amount;
  }
  notifyBufferedAmount(previous);
}

void RTCDataChannel::drainBufferedAmount(uint64_t sent) {
  uint64_t previous;
  {
    std::lock_guard lock(mutex_);
    previous = buffered_amount_;
    // The drain is clamped so it cannot go below zero if the amount was lowered meanwhile. For
    // example, 300 buffered with 500 drained gives 0.
    buffered_amount_ -= std::min(sent, buffered_amount_);
  }
  notifyBufferedAmount(previous);
}

void RTCDataChannel::notifyBufferedAmount(uint64_t previous) {
  // The delegate is captured when the change happens, not when the notification runs.
  dispatch_async(queue_, [self = shared_from_this(), bound = delegate(), previous] {
    self->tell(bound, [previous](RTCDataChannelDelegate& target, RTCDataChannel& channel) {
      target.dataChannelDidChangeBufferedAmount(channel, previous);
    });
  });
}

void RTCDataChannel::remoteClosed() {
  // Taken before locking, because delegate() locks mutex_. This already runs on the channel's
  // thread, so the notices go through tell directly instead of being posted.
  const auto bound = delegate();
  {
    std::lock_guard lock(mutex_);
    // A close of this side is under way, or done: it reports for itself.
    if (statistics_.state == RTCDataChannelStateClosing ||
        statistics_.state == RTCDataChannelStateClosed) {
      return;
    }
    enterState(RTCDataChannelStateClosing);
  }
  notifyState(bound);
  {
    std::lock_guard lock(mutex_);
    enterState(RTCDataChannelStateClosed);
  }
  notifyState(bound);
  reportClosed();
}

void RTCDataChannel::setOnClosed(std::function<void()> onClosed) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier callback.
  on_closed_ = std::move(onClosed);
}

void RTCDataChannel::reportClosed() {
  std::function<void()> onClosed;
  {
    std::lock_guard lock(mutex_);
    // The callback is moved out and nulled explicitly, because a moved-from std::function is left
    // unspecified. It runs outside the lock and at most once.
    onClosed = std::move(on_closed_);
    on_closed_ = nullptr;
  }
  if (onClosed) onClosed();
}

// The delegate reads readyState when the notification runs; close and remoteClosed set each state
// just before calling this.
void RTCDataChannel::notifyState(const std::shared_ptr<RTCDataChannelDelegate>& bound) {
  tell(bound, [](RTCDataChannelDelegate& target, RTCDataChannel& channel) {
    target.dataChannelDidChangeState(channel);
  });
}
