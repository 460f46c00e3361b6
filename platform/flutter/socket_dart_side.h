// The socket transport: an out-of-process Dart side reaches the engine over a Unix stream socket.
// It serves one Dart side at a time (the next connection waits until the current one ends) and
// relays frames between it and the engine's messenger: messages from the Dart side reach their
// handlers on the main thread, and the host's replies, events and calls go back as frames.
//
// The main thread's run loop reads the Dart side's small frames itself, so a call wakes the host
// once; long frames, writes the sender leaves, accepting and closing run on the transport's I/O
// thread. A connection that breaks the frame protocol is closed
// with one log line; the transport keeps accepting. When a connection ends, the host's messages
// it left unanswered get no reply (nullopt), so nothing waits for them forever.
//
// What the Dart side sends waits for the main thread within a bound (kMaxWaitingFrames frames and
// kMaxWaitingBytes bytes read but not yet handled there): past it the I/O thread reads no more
// from the socket, and it reads again once the main thread has handled half of what waited. A Dart
// side that sends faster than the host answers is so slowed to the host's pace, never served out
// of memory.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/flutter/engine_messenger.h"
#include "platform/flutter/flutter_dart_side.h"
#include "platform/flutter/socket_connection.h"
#include "platform/flutter/socket_listener.h"
#include "platform/flutter/wake_signal.h"

namespace flutter {

// The environment variable that names the socket's path.
inline constexpr const char* kDartSideSocketVariable = "DART_SIDE_SOCKET";
// Error code of the answer to a call the host could not run or finish because it is ending.
inline constexpr const char* kSocketHostEndingCode = "host_ending";
// How long an ending host waits for the answers it owes before it answers them with that error.
inline constexpr std::chrono::milliseconds kSocketEndAnswerTime{5000};

// A frame read from the Dart side: its message (with its values, when a long one was decoded off
// the main thread), or its reply with the host's call that waits for it.
struct SocketDartSideFrame {
  SocketFrame frame;
  FlutterBinaryReply hostReply;
  std::optional<PredecodedMessage> predecoded;
};

class SocketDartSide final : public FlutterDartSide {
 public:
  // Listens at `path` and relays to `messenger`; null, after one log line saying why, when the
  // path is refused. `sessionEnded` runs on the main thread after each connection ends, once
  // what the connection sent has been handled and before the next connection is read.
  static std::shared_ptr<SocketDartSide> serve(const std::string& path,
                                               std::weak_ptr<EngineMessenger> messenger,
                                               std::function<void()> sessionEnded);
  ~SocketDartSide() override;
  SocketDartSide(const SocketDartSide&) = delete;
  SocketDartSide& operator=(const SocketDartSide&) = delete;

  // What may wait for the main thread, read from the Dart side but not yet handled there: its
  // messages and its replies to the host's, each counted with its payload, its channel name, what
  // its decoded values hold and kWaitingFrameOverhead bytes for what holding it costs besides.
  static constexpr size_t kMaxWaitingFrames = 1024;
  static constexpr size_t kMaxWaitingBytes = 16 << 20;
  static constexpr size_t kWaitingFrameOverhead = 256;
  // The name the transport's I/O thread runs under, so that tools can tell its CPU from others'.
  static constexpr const char* kIoThreadName = "dart-side-io";
  // Counts what waits for the main thread (in the source file).
  class InputBudget;
  // The connection the host's messages go to (in the source file).
  class HostTarget;

  const std::string& path() const { return path_; }

  // On the main thread.
  void messageFromHost(const std::string& channel, FlutterBinaryMessage message,
                       FlutterBinaryReply reply) override;

  // The host is ending (main thread, also from inside a handler): it accepts no other Dart side,
  // and answers every message the connected one sends from now on with the error
  // kSocketHostEndingCode without running it. Once every message read has been answered (the
  // calls being run when it began too, within kSocketEndAnswerTime; past it they are answered
  // with that error) and every frame written, the connection closes, the socket file is removed
  // and the I/O thread ends. Any thread; idempotent.
  void beginEnding();
  // Whether the end begun by beginEnding is over.
  bool ended() const { return ended_.load(); }

  // Ends the connection and stops listening at once; the socket file is removed. Idempotent.
  void stop();

 private:
  SocketDartSide(SocketListener listener, std::weak_ptr<EngineMessenger> messenger,
                 std::function<void()> sessionEnded);

  // The I/O thread.
  void run();
  void serveOne(const std::shared_ptr<SocketConnection>& connection);
  // Hands the frames the I/O thread gathered to the main thread, in order, and empties `batch`.
  void dispatchBatch(const std::shared_ptr<SocketConnection>& connection,
                     std::vector<SocketDartSideFrame>& batch);
  // Lets the main thread's run loop read the connection's socket.
  void watchOnMainThread(const std::shared_ptr<SocketConnection>& connection);
  void closeConnection(const std::shared_ptr<SocketConnection>& connection,
                       const SocketConnection::CloseReason& reason);
  // I/O thread, while ending: what the connection's end waits for. Answers a reason to close once
  // nothing is owed any more; `deadline` is the time to answer what is still owed.
  std::optional<SocketConnection::CloseReason> endingTurn(SocketConnection& connection,
                                                          SocketConnection::Clock::time_point deadline,
                                                          bool& owedAnswered);

  std::string path_;
  std::optional<SocketListener> listener_;
  std::weak_ptr<EngineMessenger> messenger_;
  std::function<void()> session_ended_;
  std::shared_ptr<WakeSignal> wake_ = std::make_shared<WakeSignal>();
  std::shared_ptr<InputBudget> input_budget_;
  std::atomic<bool> stopping_{false};
  // Shared with the main thread's reading and batches, which answer messages while it is set.
  std::shared_ptr<std::atomic<bool>> ending_ = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> ended_{false};
  std::shared_ptr<HostTarget> host_target_;
  std::thread thread_;
};

}  // namespace flutter
