// What the socket transport's tests share: a temporary folder for the socket file, a client
// end connected to it and the Dart side's end on the test thread.
#pragma once

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/dispatch/testing/main_queue_pump.h"
#include "platform/flutter/flutter_standard_codec.h"
#include "platform/flutter/socket_frame.h"
#include "platform/system/unique_fd.h"

namespace socket_testing {

class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "socket-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TemporaryDirectory() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline libsystem::UniqueFd connectTo(const std::string& path) {
  libsystem::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return libsystem::UniqueFd();
  }
  return fd;
}

// Only against a hang: every wait ends on what it waits for, however busy the machine.
constexpr std::chrono::milliseconds kTimeout{60000};

// The Dart side's end, on the test thread, which pumps the main queue while it waits.
class SocketClient {
 public:
  explicit SocketClient(const std::string& path) : fd_(connectTo(path)) {}
  bool connected() const { return fd_.valid(); }

  // Sends `bytes` whole. The host's main thread reads the socket, so while the socket is full
  // the main queue is pumped, as if the Dart side were the other process it is.
  void sendRaw(const FlutterBytes& bytes) {
    size_t sent = 0;
    dispatch::testing::runUntil(
        [&] {
          ssize_t written = ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent,
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
          if (written > 0) sent += static_cast<size_t>(written);
          return sent == bytes.size() || (written < 0 && errno != EAGAIN);
        },
        kTimeout);
    ASSERT_EQ(sent, bytes.size());
  }
  void send(const flutter::SocketFrame& frame) { sendRaw(*flutter::encodeSocketFrame(frame)); }
  void call(uint32_t id, const std::string& channel, const std::string& method,
            flutter::Value arguments) {
    send({flutter::SocketFrameKind::messageFromDartSide, id, channel,
          FlutterStandardMethodCodec::sharedInstance()->encodeMethodCall({method, arguments})});
  }

  std::optional<flutter::SocketFrame> receive(std::chrono::milliseconds timeout = kTimeout) {
    std::optional<flutter::SocketFrame> frame;
    dispatch::testing::runUntil([&] { return (frame = decoder_.next()) || !readSome(); }, timeout);
    return frame;
  }
  // True once the host has closed the connection.
  bool waitForClose() {
    return dispatch::testing::runUntil([&] { return !readSome(); }, kTimeout);
  }
  void close() { fd_.reset(); }

 private:
  // Takes what has arrived; false at the end of the stream.
  bool readSome() {
    uint8_t chunk[4096];
    ssize_t received = ::recv(fd_.get(), chunk, sizeof(chunk), MSG_DONTWAIT);
    if (received == 0 || (received < 0 && errno != EAGAIN)) return false;
    if (received > 0) decoder_.append(std::span<const uint8_t>(chunk, static_cast<size_t>(received)));
    return true;
  }

  libsystem::UniqueFd fd_;
  flutter::SocketFrameDecoder decoder_;
};

}  // namespace socket_testing
