// Local media streams and tracks: creating, listing, editing and disposing of them.
#include "platform/dispatch/dispatch.h"
#include "platform/flutter/argument_reader.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_uuid.h"
#include "plugins/webrtc_host/local_audio_track.h"
#include "plugins/webrtc_host/local_media_methods.h"
#include "plugins/webrtc_host/local_video_track.h"
#include "plugins/webrtc_host/media_lookup.h"
#include "plugins/webrtc_host/peer_connection_methods.h"
#include "plugins/webrtc_host/webrtc_errors.h"

namespace webrtc_host {
namespace {

using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;

// Label repeats the id, and every map reports "live" and not remote, whatever the track's actual
// source.
Value localTrackMap(const RTCMediaStreamTrack& track) {
  return ValueMap{{"id", track.trackId()},      {"label", track.trackId()},
                  {"kind", track.kind()},       {"enabled", track.isEnabled()},
                  {"readyState", "live"},       {"remote", false}};
}

}  // namespace

void LocalMediaMethods::handleCreateLocalMediaStream(const FlutterMethodCall& call,
                                                     FlutterResult result) {
  // The factory slot is null until "initialize", so nothing can be created before that.
  if (!peer_connection_factory_) {
    result(failedError(call.method, "Error: call initialize before createLocalMediaStream"));
    return;
  }
  // A fresh UUID is the stream's id and its registry key; the answer reads the id back from the
  // made stream.
  const std::string stream_id = NSUUID().UUIDString();
  auto stream = peer_connection_factory_->mediaStreamWithStreamId(stream_id);
  local_media_.addStream(stream_id, stream);
  result(ValueMap{{"streamId", stream->streamId()}});
}

void LocalMediaMethods::handleMediaStreamGetTracks(const FlutterMethodCall& call,
                                                   FlutterResult result) {
  // An empty connection id lets any connection's remote stream match before the local ones. An
  // unknown stream answers null, not an error.
  auto stream =
      streamForId(flutter::ArgumentReader(call.arguments).string("streamId").value_or(""), "");
  if (!stream) {
    result(nullptr);
    return;
  }
  ValueList audio;
  for (const auto& track : stream->audioTracks()) {
    // Each listed track, remote ones included, is wrapped and registered as a local track under
    // its id, every time the stream is listed.
    local_media_.addTrack(track->trackId(), std::make_shared<LocalAudioTrack>(track));
    audio.push_back(localTrackMap(*track));
  }
  ValueList video;
  for (const auto& track : stream->videoTracks()) {
    local_media_.addTrack(track->trackId(), std::make_shared<LocalVideoTrack>(track));
    video.push_back(localTrackMap(*track));
  }
  result(ValueMap{{"audioTracks", std::move(audio)}, {"videoTracks", std::move(video)}});
}

void LocalMediaMethods::handleMediaStreamAddTrack(const FlutterMethodCall& call,
                                                  FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  // Only local streams can gain tracks, but the track itself may be local or remote.
  auto stream = local_media_.stream(arguments.string("streamId").value_or(""));
  if (!stream) {
    result(codeOnly("mediaStreamAddTrack: Stream is nil"));
    return;
  }
  auto track = arguments.string("trackId")
                   ? trackForId(arguments.string("trackId").value_or(""), std::nullopt)
                   : nullptr;
  if (!track) {
    result(codeOnly("mediaStreamAddTrack: Track is nil"));
    return;
  }
  // A track that is neither audio nor video is not added, yet the call still answers null.
  if (auto audio = std::dynamic_pointer_cast<RTCAudioTrack>(track)) {
    stream->addAudioTrack(audio);
  } else if (auto video = std::dynamic_pointer_cast<RTCVideoTrack>(track)) {
    stream->addVideoTrack(video);
  }
  result(nullptr);
}

void LocalMediaMethods::handleMediaStreamRemoveTrack(const FlutterMethodCall& call,
                                                     FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  auto stream = local_media_.stream(arguments.string("streamId").value_or(""));
  if (!stream) {
    result(codeOnly("mediaStreamRemoveTrack: Stream is nil"));
    return;
  }
  // Only registered local tracks can be removed, through their wrappers' inner tracks.
  auto wrapper = arguments.string("trackId")
                     ? local_media_.track(arguments.string("trackId").value_or(""))
                     : nullptr;
  if (!wrapper) {
    result(codeOnly("mediaStreamRemoveTrack: Track is nil"));
    return;
  }
  if (auto* audio = dynamic_cast<LocalAudioTrack*>(wrapper.get())) {
    stream->removeAudioTrack(audio->audioTrack());
  } else if (auto* video = dynamic_cast<LocalVideoTrack*>(wrapper.get())) {
    stream->removeVideoTrack(video->videoTrack());
  }
  result(nullptr);
}

bool LocalMediaMethods::stopCapturerOfTrack(const std::string& trackId, bool forgetCapturer,
                                            std::function<void()> completion) {
  // Taking the capture out of the registry means a second stop for the same track finds nothing
  // and returns false.
  auto capture = local_media_.takeCapture(trackId);
  if (!capture) return false;
  auto stopped = capture->camera;
  std::weak_ptr<LocalMediaMethods> weak = weak_self_.get();
  // The capturer is held weakly, so the stop callback keeps no capturer alive.
  capture->stop([weak, stopped, trackId, forgetCapturer, completion = std::move(completion)] {
    // Capturers report on their own threads; the set's state belongs to the main thread.
    dispatch_async(dispatch_get_main_queue(), [weak, stopped, trackId, forgetCapturer,
                                               completion] {
      NSLog("video capturer stopped, trackID = %s", trackId.c_str());
      // Disposing one track leaves the capturer named; disposing its stream forgets it.
      if (auto self = forgetCapturer ? weak.lock() : nullptr) {
        // Only the capturer that stopped is forgotten, never a newer one.
        auto capturer = stopped.lock();
        if (capturer && capturer == self->video_capturer_) self->video_capturer_.reset();
      }
      if (completion) completion();
    });
  });
  return true;
}

void LocalMediaMethods::handleStreamDispose(const FlutterMethodCall& call, FlutterResult result) {
  const std::string stream_id =
      flutter::ArgumentReader(call.arguments).string("streamId").value_or("");
  auto stream = local_media_.stream(stream_id);
  if (!stream) {
    result(nullptr);
    return;
  }
  // One answer, after the last capturer of the stream has stopped.
  auto pending = std::make_shared<size_t>(0);
  std::vector<std::string> stopping;
  std::vector<std::string> disposed;
  for (const auto& track : stream->videoTracks()) {
    local_media_.removeTrack(track->trackId());
    disposed.push_back(track->trackId());
    // Only video tracks with a running capture are stopped; audio tracks are just unregistered.
    if (local_media_.isCapturing(track->trackId())) stopping.push_back(track->trackId());
  }
  for (const auto& track : stream->audioTracks()) local_media_.removeTrack(track->trackId());
  local_media_.removeStream(stream_id);
  // The listener hears of the disposed video track ids at once, before the capturers have stopped;
  // audio ids are not reported.
  tracks_gone_.tracksDisposed(disposed);
  if (stopping.empty()) {
    result(nullptr);
    return;
  }
  *pending = stopping.size();
  for (const auto& track_id : stopping) {
    stopCapturerOfTrack(track_id, true, [pending, result] {
      if (--*pending == 0) result(nullptr);
    });
  }
}

void LocalMediaMethods::handleTrackDispose(const FlutterMethodCall& call, FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  const auto track_id = arguments.string("trackId");
  // A call without a track id answers null and changes nothing.
  if (!track_id) {
    result(nullptr);
    return;
  }
  // The track is taken out of every local stream that holds it, audio or video.
  for (const auto& [id, stream] : local_media_.streams()) {
    for (const auto& track : stream->audioTracks()) {
      if (track->trackId() == *track_id) stream->removeAudioTrack(track);
    }
    for (const auto& track : stream->videoTracks()) {
      if (track->trackId() == *track_id) stream->removeVideoTrack(track);
    }
  }
  // A camera track stops capturing even when no stream holds it any more.
  stopCapturerOfTrack(*track_id, false, nullptr);
  local_media_.removeTrack(*track_id);
  tracks_gone_.tracksDisposed({*track_id});
  // The call is answered without waiting for the capturer to stop.
  result(nullptr);
}

void LocalMediaMethods::handleMediaStreamTrackSetEnable(const FlutterMethodCall& call,
                                                        FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  if (auto track = trackForId(arguments.string("trackId").value_or(""),
                              arguments.string("peerConnectionId"))) {
    // A missing "enabled" reads as false and so disables the track. An unknown track changes
    // nothing but still answers null.
    track->setIsEnabled(arguments.boolValue("enabled").value_or(false));
  }
  result(nullptr);
}

void LocalMediaMethods::handleSetVolume(const FlutterMethodCall& call, FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  auto track =
      trackForId(arguments.string("trackId").value_or(""), arguments.string("peerConnectionId"));
  // Only an audio track that has a source takes the volume; a missing volume reads as 0.0.
  if (auto audio = std::dynamic_pointer_cast<RTCAudioTrack>(track); audio && audio->source()) {
    audio->source()->setVolume(arguments.doubleValue("volume").value_or(0.0));
  }
  result(nullptr);
}

void LocalMediaMethods::handleSetMicrophoneMute(const FlutterMethodCall& call,
                                                FlutterResult result) {
  const flutter::ArgumentReader arguments(call.arguments);
  if (auto* audio = dynamic_cast<LocalAudioTrack*>(
          local_media_.track(arguments.string("trackId").value_or("")).get())) {
    // Muting disables the track; a missing "mute" reads as false, which enables it. Only local
    // audio tracks are affected.
    audio->audioTrack()->setIsEnabled(!arguments.boolValue("mute").value_or(false));
  }
  result(nullptr);
}

std::shared_ptr<RTCMediaStream> LocalMediaMethods::streamForId(
    const std::string& streamId, const std::string& peerConnectionId) const {
  // Both lookups pass the connections' registry, so remote streams and tracks are found as well.
  return webrtc_host::streamForId(peer_connections_.connections(), local_media_, streamId,
                                  peerConnectionId);
}

std::shared_ptr<RTCMediaStreamTrack> LocalMediaMethods::trackForId(
    const std::string& trackId, const std::optional<std::string>& peerConnectionId) const {
  return webrtc_host::trackForId(peer_connections_.connections(), local_media_, trackId,
                                 peerConnectionId);
}

void LocalMediaMethods::stopAllCaptures() {
  local_media_.stopAllCaptures();
  // The local registry stops its captures without waiting, and the camera capturer is forgotten at
  // once.
  video_capturer_.reset();
}

}  // namespace webrtc_host
