/*
 * Gives test code reach into the internal members of the wrapper classes through control classes
 * that take each object's own mutex first. The public functions either set state directly, or
 * store a state and then post a delegate notification through the connection, so that getters
 * agree with what the delegate hears. connectPeerConnections drives offer and answer through
 * completion handlers and semaphores, exchanges local candidates, then pumps both signaling queues
 * until both connections report connected. settleNewDataChannels installs a hook that pumps the
 * signaling queues after each new data channel is made.
 */
#include "platform/webrtc/testing/peer_connection_controls.h"

#include "platform/dispatch/dispatch.h"
#include "platform/foundation/ns_uuid.h"
#include "platform/webrtc/data_channel_ledger.h"
#include "platform/webrtc/testing/bounded_wait.h"

class RTCRtpTransceiverControl {
 public:
  // Takes the transceiver's lock while addReceiving already holds the connection's, so the lock
  // order here is connection first, then transceiver.
  static void markRemoteReceiving(RTCRtpTransceiver& transceiver) {
    std::lock_guard lock(transceiver.mutex_);
    transceiver.negotiation_.created_by_remote = true;
    transceiver.negotiation_.receiving = true;
  }
};

class RTCPeerConnectionControl {
 public:
  using Operation = RTCPeerConnection::Operation;

  // Keeps one error per operation; a second call for the same operation replaces the first.
  static void fail(RTCPeerConnection& connection, Operation operation, NSError error) {
    std::lock_guard lock(connection.mutex_);
    connection.injected_failures_[operation] = std::move(error);
  }
  static void setTimestamp(RTCPeerConnection& connection, double timestamp) {
    std::lock_guard lock(connection.mutex_);
    connection.statistics_timestamp_override_ = timestamp;
  }
  // Takes no lock here; queuing is left to the connection's own post.
  static void post(RTCPeerConnection& connection, RTCPeerConnection::Notification notification) {
    connection.post(std::move(notification));
  }
  // Writes only the states that are given, all under one lock; a nullopt leaves that state as it
  // was.
  static void setStates(RTCPeerConnection& connection, std::optional<RTCSignalingState> signaling,
                        std::optional<RTCIceConnectionState> ice,
                        std::optional<RTCIceGatheringState> gathering,
                        std::optional<RTCPeerConnectionState> state) {
    std::lock_guard lock(connection.mutex_);
    if (signaling) connection.signaling_state_ = *signaling;
    if (ice) connection.ice_connection_state_ = *ice;
    if (gathering) connection.ice_gathering_state_ = *gathering;
    if (state) connection.connection_state_ = *state;
  }
  // Returns a copy, so the caller can read it after the lock is released.
  static std::vector<RTCIceCandidate> remoteCandidates(const RTCPeerConnection& connection) {
    std::lock_guard lock(connection.mutex_);
    return connection.remote_candidates_;
  }
  // Builds a recv-only transceiver with no sending track. It is marked as remote before it is
  // appended, and all of this happens under the connection's mutex, so other threads never see it
  // unmarked.
  static std::shared_ptr<RTCRtpTransceiver> addReceiving(RTCPeerConnection& connection,
                                                         RTCRtpMediaType mediaType,
                                                         const std::string& trackId) {
    std::lock_guard lock(connection.mutex_);
    RTCRtpTransceiverInit init;
    init.direction = RTCRtpTransceiverDirectionRecvOnly;
    auto transceiver = connection.makeTransceiver(mediaType, nullptr, init, trackId);
    RTCRtpTransceiverControl::markRemoteReceiving(*transceiver);
    connection.transceivers_.push_back(transceiver);
    return transceiver;
  }
  static std::shared_ptr<RTCMediaStream> remoteStream(RTCPeerConnection& connection,
                                                      const std::string& streamId) {
    std::lock_guard lock(connection.mutex_);
    return connection.remoteStream(streamId);
  }
  // The channel is built before the lock is taken and adopted under it; it shares the connection's
  // signaling queue.
  static std::shared_ptr<RTCDataChannel> addDataChannel(RTCPeerConnection& connection,
                                                        const std::string& label, int channelId) {
    RTCDataChannelConfiguration configuration;
    configuration.channelId = channelId;
    auto channel = std::make_shared<RTCDataChannel>(label, configuration, connection.queue_);
    std::lock_guard lock(connection.mutex_);
    connection.adoptDataChannel(channel);
    return channel;
  }
  // Reads the queue without taking the mutex.
  static dispatch_queue_t queue(RTCPeerConnection& connection) { return connection.queue_; }
  // Yields null once the transport peer has been destroyed.
  static std::shared_ptr<RTCPeerConnection> transportPeer(RTCPeerConnection& connection) {
    std::lock_guard lock(connection.mutex_);
    return connection.transport_peer_.lock();
  }
  // Replaces any previous hook; a null function removes it.
  static void onDataChannelMade(
      RTCPeerConnection& connection,
      std::function<void(const std::shared_ptr<RTCDataChannel>&)> made) {
    std::lock_guard lock(connection.mutex_);
    connection.data_channel_made_ = std::move(made);
  }
  static std::vector<RTCIceCandidate> localCandidatesOf(const RTCPeerConnection& connection) {
    std::lock_guard lock(connection.mutex_);
    return connection.local_candidates_;
  }
};

class RTCDtmfSenderControl {
 public:
  static std::vector<std::string> tones(const RTCDtmfSender& sender) {
    std::lock_guard lock(sender.mutex_);
    return sender.inserted_tones_;
  }
};

class RTCDataChannelControl {
 public:
  // Goes through the channel's own setters rather than writing its fields.
  static void bufferedAmount(RTCDataChannel& channel, uint64_t amount) {
    channel.changeBufferedAmount(amount);
  }
  static void open(RTCDataChannel& channel) { channel.changeState(RTCDataChannelStateOpen); }
};

namespace webrtc::testing {
namespace {

using Delegate = RTCPeerConnectionDelegate;

// The trailing return covers values outside the enumerators, which a cast can produce; such values
// fall back to createOffer.
RTCPeerConnectionControl::Operation toOperation(PeerConnectionOperation operation) {
  switch (operation) {
    case PeerConnectionOperation::createOffer:
      return RTCPeerConnectionControl::Operation::createOffer;
    case PeerConnectionOperation::createAnswer:
      return RTCPeerConnectionControl::Operation::createAnswer;
    case PeerConnectionOperation::setLocalDescription:
      return RTCPeerConnectionControl::Operation::setLocalDescription;
    case PeerConnectionOperation::setRemoteDescription:
      return RTCPeerConnectionControl::Operation::setRemoteDescription;
    case PeerConnectionOperation::addIceCandidate:
      return RTCPeerConnectionControl::Operation::addIceCandidate;
  }
  return RTCPeerConnectionControl::Operation::createOffer;
}

}  // namespace

void failNext(RTCPeerConnection& connection, PeerConnectionOperation operation, NSError error) {
  RTCPeerConnectionControl::fail(connection, toOperation(operation), std::move(error));
}

void setNextStatisticsTimestamp(RTCPeerConnection& connection, double timestampUs) {
  RTCPeerConnectionControl::setTimestamp(connection, timestampUs);
}

// The int is cast without checks, so a value such as 99 is both stored and posted to the delegate
// as is. Storing before posting means a getter read inside the delegate already answers the new
// state; the other three state changes below follow the same order.
void changeSignalingState(RTCPeerConnection& connection, int state) {
  auto value = static_cast<RTCSignalingState>(state);
  RTCPeerConnectionControl::setStates(connection, value, {}, {}, {});
  RTCPeerConnectionControl::post(connection,
                                 [value](Delegate& delegate, RTCPeerConnection& target) {
                                   delegate.peerConnectionDidChangeSignalingState(target, value);
                                 });
}

void changeIceConnectionState(RTCPeerConnection& connection, int state) {
  auto value = static_cast<RTCIceConnectionState>(state);
  RTCPeerConnectionControl::setStates(connection, {}, value, {}, {});
  RTCPeerConnectionControl::post(
      connection, [value](Delegate& delegate, RTCPeerConnection& target) {
        delegate.peerConnectionDidChangeIceConnectionState(target, value);
      });
}

void changeIceGatheringState(RTCPeerConnection& connection, int state) {
  auto value = static_cast<RTCIceGatheringState>(state);
  RTCPeerConnectionControl::setStates(connection, {}, {}, value, {});
  RTCPeerConnectionControl::post(connection,
                                 [value](Delegate& delegate, RTCPeerConnection& target) {
                                   delegate.peerConnectionDidChangeIceGatheringState(target, value);
                                 });
}

void changeConnectionState(RTCPeerConnection& connection, int state) {
  auto value = static_cast<RTCPeerConnectionState>(state);
  RTCPeerConnectionControl::setStates(connection, {}, {}, {}, value);
  RTCPeerConnectionControl::post(connection,
                                 [value](Delegate& delegate, RTCPeerConnection& target) {
                                   delegate.peerConnectionDidChangeConnectionState(target, value);
                                 });
}

// Only posts a notification carrying a copy of the candidate; nothing is stored in the connection.
void generateIceCandidate(RTCPeerConnection& connection, const RTCIceCandidate& candidate) {
  RTCPeerConnectionControl::post(
      connection, [candidate](Delegate& delegate, RTCPeerConnection& target) {
        delegate.peerConnectionDidGenerateIceCandidate(target, candidate);
      });
}

void requestNegotiation(RTCPeerConnection& connection) {
  RTCPeerConnectionControl::post(connection, [](Delegate& delegate, RTCPeerConnection& target) {
    delegate.peerConnectionShouldNegotiate(target);
  });
}

// Capturing the shared pointer keeps the stream alive until the notification is delivered.
void addRemoteStream(RTCPeerConnection& connection, const std::shared_ptr<RTCMediaStream>& stream) {
  RTCPeerConnectionControl::post(connection,
                                 [stream](Delegate& delegate, RTCPeerConnection& target) {
                                   delegate.peerConnectionDidAddStream(target, stream);
                                 });
}

void removeRemoteStream(RTCPeerConnection& connection,
                        const std::shared_ptr<RTCMediaStream>& stream) {
  RTCPeerConnectionControl::post(connection,
                                 [stream](Delegate& delegate, RTCPeerConnection& target) {
                                   delegate.peerConnectionDidRemoveStream(target, stream);
                                 });
}

void addTrackToRemoteStream(RTCPeerConnection& connection,
                            const std::shared_ptr<RTCMediaStream>& stream,
                            const std::shared_ptr<RTCMediaStreamTrack>& track) {
  RTCPeerConnectionControl::post(
      connection, [stream, track](Delegate& delegate, RTCPeerConnection& target) {
        delegate.peerConnectionMediaStreamDidAddTrack(target, stream, track);
      });
}

void removeTrackFromRemoteStream(RTCPeerConnection& connection,
                                 const std::shared_ptr<RTCMediaStream>& stream,
                                 const std::shared_ptr<RTCMediaStreamTrack>& track) {
  RTCPeerConnectionControl::post(
      connection, [stream, track](Delegate& delegate, RTCPeerConnection& target) {
        delegate.peerConnectionMediaStreamDidRemoveTrack(target, stream, track);
      });
}

std::shared_ptr<RTCRtpReceiver> addRemoteReceiver(RTCPeerConnection& connection,
                                                  const std::string& kind,
                                                  const std::string& trackId,
                                                  const std::vector<std::string>& streamIds) {
  // Any kind other than the video kind is treated as audio; for example, "data" gives an audio
  // transceiver.
  const auto media_type =
      kind == kRTCMediaStreamTrackKindVideo ? RTCRtpMediaTypeVideo : RTCRtpMediaTypeAudio;
  auto transceiver = RTCPeerConnectionControl::addReceiving(connection, media_type, trackId);
  auto receiver = transceiver->receiver();
  std::vector<std::shared_ptr<RTCMediaStream>> streams;
  // Each id, including a repeated one, adds one entry to `streams`. The receiver's track goes into
  // each stream through whichever of the audio or video casts succeeds.
  for (const auto& stream_id : streamIds) {
    auto stream = RTCPeerConnectionControl::remoteStream(connection, stream_id);
    if (auto audio = std::dynamic_pointer_cast<RTCAudioTrack>(receiver->track())) {
      stream->addAudioTrack(audio);
    }
    if (auto video = std::dynamic_pointer_cast<RTCVideoTrack>(receiver->track())) {
      stream->addVideoTrack(video);
    }
    streams.push_back(stream);
  }
  // Posted only after the track is in its streams, so the delegate receives streams that already
  // hold it.
  RTCPeerConnectionControl::post(
      connection, [receiver, streams](Delegate& delegate, RTCPeerConnection& target) {
        delegate.peerConnectionDidAddReceiver(target, receiver, streams);
      });
  return receiver;
}

std::shared_ptr<RTCDataChannel> openRemoteDataChannel(RTCPeerConnection& connection,
                                                      const std::string& label, int channelId) {
  // The channel is adopted by the connection before the delegate is told, so it is already among
  // the connection's channels when the notification runs.
  auto channel = RTCPeerConnectionControl::addDataChannel(connection, label, channelId);
  RTCPeerConnectionControl::post(connection,
                                 [channel](Delegate& delegate, RTCPeerConnection& target) {
                                   delegate.peerConnectionDidOpenDataChannel(target, channel);
                                 });
  RTCDataChannelControl::open(*channel);
  return channel;
}

void changeSelectedCandidatePair(RTCPeerConnection& connection, const RTCIceCandidate& local,
                                 const RTCIceCandidate& remote, int lastDataReceivedMs,
                                 const std::string& reason) {
  RTCPeerConnectionControl::post(connection, [local, remote, lastDataReceivedMs, reason](
                                                 Delegate& delegate, RTCPeerConnection& target) {
    delegate.peerConnectionDidChangeLocalCandidate(target, local, remote, lastDataReceivedMs,
                                                   reason);
  });
}

std::vector<RTCIceCandidate> remoteCandidates(const RTCPeerConnection& connection) {
  return RTCPeerConnectionControl::remoteCandidates(connection);
}

std::vector<std::string> insertedDtmfTones(const RTCDtmfSender& sender) {
  return RTCDtmfSenderControl::tones(sender);
}

// Returns the ledger's fixed limit and does not inspect any connection.
size_t closedDataChannelsReported() {
  return webrtc_model::DataChannelLedger::kClosedChannelsKept;
}

void changeBufferedAmount(RTCDataChannel& channel, uint64_t amount) {
  RTCDataChannelControl::bufferedAmount(channel, amount);
}

void waitForSignalingThread(RTCPeerConnection& connection) {
  // A null block only waits for the queue to reach this point.
  runOnQueueAndWait(RTCPeerConnectionControl::queue(connection), nullptr, "the signaling thread");
}

void settleNewDataChannels(RTCPeerConnection& connection, bool settle) {
  // Clearing removes the hook, so channels made afterwards are not waited for.
  if (!settle) {
    RTCPeerConnectionControl::onDataChannelMade(connection, nullptr);
    return;
  }
  RTCPeerConnectionControl::onDataChannelMade(
      connection, [weak = connection.weak_from_this()](const std::shared_ptr<RTCDataChannel>& made) {
        auto self = weak.lock();
        if (!self) return;
        // Each round lets both signaling threads pass on what the previous one queued.
        for (int round = 0; round < 8 && made->readyState() == RTCDataChannelStateConnecting;
             ++round) {
          // Runs at most 8 rounds and stops early once the channel leaves connecting. A channel
          // still connecting after 8 rounds is returned unsettled. The transport peer is pumped as
          // well because its queue carries the other half of the exchange.
          waitForSignalingThread(*self);
          if (auto peer = RTCPeerConnectionControl::transportPeer(*self)) {
            waitForSignalingThread(*peer);
          }
        }
        // What the channel reported of it has run.
        waitForSignalingThread(*self);
      });
}

bool connectPeerConnections(const std::shared_ptr<RTCPeerConnection>& offerer,
                            const std::shared_ptr<RTCPeerConnection>& answerer,
                            std::chrono::milliseconds timeout) {
  // Each stage waits the full timeout on its own. With six description steps, the default of 10 s
  // can add up to about 60 s before the signaling pumping starts.
  auto wait = [timeout](const dispatch_semaphore_t& semaphore) {
    return dispatch_semaphore_wait(
               semaphore, dispatch_time(DISPATCH_TIME_NOW, timeout.count() * NSEC_PER_MSEC)) == 0;
  };
  // Completions may outlive a timed-out wait, so they share what they write.
  auto describe = [&wait](RTCPeerConnection& connection,
                          bool offer) -> std::optional<RTCSessionDescription> {
    struct Outcome {
      dispatch_semaphore_t done = dispatch_semaphore_create(0);
      std::optional<RTCSessionDescription> description;
    };
    auto outcome = std::make_shared<Outcome>();
    // The error argument is ignored; a failure shows up as an empty description, which makes the
    // caller return false.
    auto handler = [outcome](std::optional<RTCSessionDescription> description,
                             std::optional<NSError>) {
      outcome->description = std::move(description);
      dispatch_semaphore_signal(outcome->done);
    };
    if (offer) {
      connection.offerForConstraints(RTCMediaConstraints(), handler);
    } else {
      connection.answerForConstraints(RTCMediaConstraints(), handler);
    }
    // On timeout the outcome stays alive, owned by the handler, and the result is abandoned.
    if (!wait(outcome->done)) return std::nullopt;
    return outcome->description;
  };
  auto apply = [&wait](RTCPeerConnection& connection, const RTCSessionDescription& description,
                       bool local) {
    struct Outcome {
      dispatch_semaphore_t done = dispatch_semaphore_create(0);
      bool succeeded = false;
    };
    auto outcome = std::make_shared<Outcome>();
    auto handler = [outcome](std::optional<NSError> error) {
      outcome->succeeded = !error;
      dispatch_semaphore_signal(outcome->done);
    };
    if (local) {
      connection.setLocalDescription(description, handler);
    } else {
      connection.setRemoteDescription(description, handler);
    }
    // The wait is checked first, so `succeeded` is read only after the handler has signalled.
    return wait(outcome->done) && outcome->succeeded;
  };
  // Follows the standard order: the offerer creates the offer and sets it locally, the answerer
  // sets it remotely, then the same steps run with the answer in reverse.
  auto offer = describe(*offerer, true);
  if (!offer || !apply(*offerer, *offer, true) || !apply(*answerer, *offer, false)) return false;
  auto answer = describe(*answerer, false);
  if (!answer || !apply(*answerer, *answer, true) || !apply(*offerer, *answer, false)) return false;
  // Both queues are drained so that work queued by the descriptions has run before the local
  // candidates are read.
  waitForSignalingThread(*offerer);
  waitForSignalingThread(*answerer);
  for (const auto& [from, to] : {std::pair{offerer, answerer}, std::pair{answerer, offerer}}) {
    for (const auto& candidate : RTCPeerConnectionControl::localCandidatesOf(*from)) {
      // A null handler means the result of adding each candidate is not checked.
      to->addIceCandidate(candidate, nullptr);
    }
  }
  // Each round lets the two signaling threads pass on what the previous round queued.
  for (int round = 0; round < 16; ++round) {
    waitForSignalingThread(*offerer);
    waitForSignalingThread(*answerer);
    // Returns as soon as both are connected. After 16 rounds it answers false, even if one side is
    // connected.
    if (offerer->connectionState() == RTCPeerConnectionStateConnected &&
        answerer->connectionState() == RTCPeerConnectionStateConnected) {
      return true;
    }
  }
  return false;
}

}  // namespace webrtc::testing
