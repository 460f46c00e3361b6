/*
 * Holds one peer connection's state for the Dart side. attach sets the connection and its event
 * channel once; sendEvent posts or queues events through a QueuedEventSink charged to a budget of
 * this connection, and the listen callbacks switch its sink on and off. Three maps keyed by id,
 * for remote streams, remote tracks and data channels, are touched only under mutex_; getters
 * return copies of the shared pointers, usable after the lock is gone. A data channel added here
 * stays in its map until its close callback removes it on the main queue, or takeDataChannels
 * empties the map.
 */
#include "plugins/webrtc_host/flutter_peer_connection.h"

#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_uuid.h"

namespace webrtc_host {

FlutterPeerConnection::FlutterPeerConnection(std::string flutterId,
                                             std::shared_ptr<FlutterBinaryMessenger> messenger,
                                             std::weak_ptr<const void> owner)
    : flutter_id_(std::move(flutterId)),
      messenger_(std::move(messenger)),
      owner_(std::move(owner)),
      events_("WebRTCHost/peerConnectionEvent" + flutter_id_,
              std::make_shared<EventByteBudget>(kPeerConnectionEventBytes)) {}

void FlutterPeerConnection::attach(std::shared_ptr<RTCPeerConnection> connection,
                                   std::shared_ptr<FlutterEventChannel> eventChannel) {
  // Not locked: written once before the object is handed out, when no other thread reads it yet.
  connection_ = std::move(connection);
  event_channel_ = std::move(eventChannel);
}

void FlutterPeerConnection::sendEvent(flutter::Value event, QueuedEventSink::Kind kind) {
  events_.send(std::move(event), kind);
}

void FlutterPeerConnection::setEventSink(FlutterEventSink sink) {
  if (sink) {
    events_.listen(std::move(sink));
  } else {
    events_.cancel();
  }
}

std::shared_ptr<RTCMediaStream> FlutterPeerConnection::remoteStream(
    const std::string& streamId) const {
  std::lock_guard lock(mutex_);
  auto found = remote_streams_.find(streamId);
  return found == remote_streams_.end() ? nullptr : found->second;
}

void FlutterPeerConnection::setRemoteStream(const std::string& streamId,
                                            std::shared_ptr<RTCMediaStream> stream) {
  std::lock_guard lock(mutex_);
  remote_streams_[streamId] = std::move(stream);
}

// Compares object addresses, so one stream stored under two ids counts 2, and a different object
// with the same id counts 0.
size_t FlutterPeerConnection::remoteStreamEntryCount(const RTCMediaStream& stream) const {
  std::lock_guard lock(mutex_);
  size_t count = 0;
  for (const auto& [id, entry] : remote_streams_) {
    if (entry.get() == &stream) ++count;
  }
  return count;
}

std::shared_ptr<RTCMediaStreamTrack> FlutterPeerConnection::remoteTrack(
    const std::string& trackId) const {
  std::lock_guard lock(mutex_);
  auto found = remote_tracks_.find(trackId);
  return found == remote_tracks_.end() ? nullptr : found->second;
}

void FlutterPeerConnection::setRemoteTrack(const std::string& trackId,
                                           std::shared_ptr<RTCMediaStreamTrack> track) {
  std::lock_guard lock(mutex_);
  // Assigning replaces any track already stored under that id.
  remote_tracks_[trackId] = std::move(track);
}

void FlutterPeerConnection::removeRemoteTrack(const std::string& trackId) {
  std::lock_guard lock(mutex_);
  remote_tracks_.erase(trackId);
}

// Data channels stay; only remote streams and tracks are cleared.
void FlutterPeerConnection::clearRemote() {
  std::lock_guard lock(mutex_);
  remote_streams_.clear();
  remote_tracks_.clear();
}

std::shared_ptr<FlutterDataChannel> FlutterPeerConnection::dataChannel(
    const std::string& flutterId) const {
  std::lock_guard lock(mutex_);
  auto found = data_channels_.find(flutterId);
  return found == data_channels_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<FlutterDataChannel>> FlutterPeerConnection::dataChannels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<FlutterDataChannel>> channels;
  // A snapshot: later adds and removes are not reflected, and the pointers keep the channels alive
  // while the caller uses them.
  for (const auto& [id, channel] : data_channels_) channels.push_back(channel);
  return channels;
}

std::shared_ptr<FlutterDataChannel> FlutterPeerConnection::addDataChannel(
    std::shared_ptr<RTCDataChannel> channel) {
  // Each channel gets a fresh UUID as its Dart-side id, apart from the channel's own numeric id.
  const std::string flutter_id = NSUUID().UUIDString();
  // A closed channel is let go of once the Dart side has heard so, on the main thread, where its
  // event channel lives.
  auto did_close = [weak = weak_from_this(), flutter_id] {
    dispatch_async(dispatch_get_main_queue(), [weak, flutter_id] {
      auto self = weak.lock();
      if (!self) return;
      // If the id was already taken out, by takeDataChannels or an earlier close callback, nothing
      // is detached a second time.
      if (auto closed = self->removeDataChannel(flutter_id)) closed->detachEventChannel();
    });
  };
  // All of this connection's channels share one event budget and report while this connection's
  // owner lives.
  auto kept =
      std::make_shared<FlutterDataChannel>(channel, flutter_id_, flutter_id, owner_,
                                           data_channel_event_budget_, std::move(did_close));
  {
    std::lock_guard lock(mutex_);
    // Stored before the delegate is set, so a close reported at once finds the entry to remove.
    data_channels_[flutter_id] = kept;
  }
  // Set before anyone listens: what the channel reports at once is queued.
  channel->setDelegate(kept);
  kept->setEventChannel(
      FlutterEventChannel::eventChannelWithName(kept->eventChannelName(), messenger_));
  return kept;
}

std::shared_ptr<FlutterDataChannel> FlutterPeerConnection::removeDataChannel(
    const std::string& flutterId) {
  std::lock_guard lock(mutex_);
  auto found = data_channels_.find(flutterId);
  // An id not in the map, such as one removed already, gives null.
  if (found == data_channels_.end()) return nullptr;
  auto channel = std::move(found->second);
  data_channels_.erase(found);
  return channel;
}

std::vector<std::shared_ptr<FlutterDataChannel>> FlutterPeerConnection::takeDataChannels() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<FlutterDataChannel>> channels;
  // Moves every pointer out and clears the map, so this object keeps no channel; a later close
  // callback for one of them finds nothing to remove.
  for (auto& [id, channel] : data_channels_) channels.push_back(std::move(channel));
  data_channels_.clear();
  return channels;
}

std::optional<FlutterError> FlutterPeerConnection::onListenWithArguments(
    const flutter::Value& /*arguments*/, FlutterEventSink events) {
  setEventSink(std::move(events));
  return std::nullopt;
}

std::optional<FlutterError> FlutterPeerConnection::onCancelWithArguments(
    const flutter::Value& /*arguments*/) {
  setEventSink(nullptr);
  return std::nullopt;
}

}  // namespace webrtc_host
