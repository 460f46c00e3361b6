// What is told when tracks go away: whatever shows or captures them lets go of them.
#pragma once

#include <string>
#include <vector>

namespace webrtc_host {

class TrackDisposalListener {
 public:
  // `trackIds` were disposed; the tracks of closed connections are gone too, unnamed.
  virtual void tracksDisposed(const std::vector<std::string>& trackIds) = 0;

 protected:
  ~TrackDisposalListener() = default;
};

}  // namespace webrtc_host
