#include "platform/network/path_watcher.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/dispatch/thread_start.h"
#include "platform/foundation/ns_log.h"
#include "platform/network/nw_path_monitor_state.h"
#include "platform/network/path_snapshot.h"
#include "platform/system/wake_descriptor.h"

namespace network {

PathWatcher& PathWatcher::shared() {
  static auto* const watcher = new PathWatcher();
  return *watcher;
}

NWPath PathWatcher::currentPath() const {
  {
    std::lock_guard lock(mutex_);
    if (simulated_) return *simulated_;
  }
  return pathFromSnapshot(readNetworkSnapshot());
}

void PathWatcher::subscribe(std::shared_ptr<NWPathMonitor::State> monitor) {
  {
    std::lock_guard lock(mutex_);
    // A cancel that overtook this start has unsubscribed already: it would stay here for good.
    std::lock_guard state(monitor->mutex);
    if (monitor->cancelled) return;
    subscribers_.push_back(std::move(monitor));
  }
  // Every start tries again when the last could not watch.
  startWatching();
}

void PathWatcher::unsubscribe(const NWPathMonitor::State* monitor) {
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    auto before = subscribers_.size();
    std::erase_if(subscribers_, [monitor](const auto& held) { return held.get() == monitor; });
    last = before != subscribers_.size() && subscribers_.empty();
  }
  if (last) stopWatching();
}

size_t PathWatcher::subscriberCount() const {
  std::lock_guard lock(mutex_);
  return subscribers_.size();
}

bool PathWatcher::isWatching() {
  std::lock_guard lock(thread_mutex_);
  return thread_.joinable();
}

void PathWatcher::setSimulatedPath(std::optional<NWPath> path) {
  {
    std::lock_guard lock(mutex_);
    simulated_ = std::move(path);
  }
  notifySubscribers();
}

void PathWatcher::notifySubscribers() {
  std::vector<std::shared_ptr<NWPathMonitor::State>> subscribers;
  {
    std::lock_guard lock(mutex_);
    subscribers = subscribers_;
  }
  for (const auto& monitor : subscribers) monitor->scheduleUpdate();
}

void PathWatcher::startWatching() {
  std::lock_guard lock(thread_mutex_);
  // The monitor that asked may be gone again, and its stop found nothing to stop.
  if (subscriberCount() == 0 || thread_.joinable()) return;
  wake_fd_ = libsystem::makeWakeDescriptor();
  if (!wake_fd_) {
    NSLog("The network is not watched for changes: no wake descriptor (%s)", std::strerror(errno));
    return;
  }
  int error = 0;
  auto watching = dispatch::startThread([this, fd = wake_fd_.get()] { watch(fd); }, &error);
  if (!watching) {
    // Monitors still read the path when they start; they hear of no change until one can watch.
    NSLog("The network is not watched for changes: no thread (%s)", std::strerror(error));
    wake_fd_.reset();
    return;
  }
  thread_ = std::move(*watching);
}

void PathWatcher::stopWatching() {
  std::lock_guard lock(thread_mutex_);
  // A monitor may have started again meanwhile; it keeps the watcher.
  if (subscriberCount() != 0 || !thread_.joinable()) return;
  libsystem::signalWakeDescriptor(wake_fd_.get());
  thread_.join();
  wake_fd_.reset();
}

void PathWatcher::watch(int wakeFd) {
  libsystem::UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  sockaddr_nl groups{};
  groups.nl_family = AF_NETLINK;
  groups.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                     RTMGRP_IPV6_ROUTE;
  if (socket && ::bind(socket.get(), reinterpret_cast<sockaddr*>(&groups), sizeof groups) != 0) {
    socket.reset();
  }
  // Without notifications the watcher only waits to be stopped.
  std::array<pollfd, 2> waits{{{wakeFd, POLLIN, 0}, {socket.get(), POLLIN, 0}}};
  alignas(nlmsghdr) std::array<char, 16384> buffer;
  for (;;) {
    if (::poll(waits.data(), socket ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      // A wait that keeps failing would spin: the watcher ends, and its stop finds it ended.
      NSLog("The network is no longer watched for changes: %s", std::strerror(errno));
      return;
    }
    if (waits[0].revents != 0) break;
    if (socket && waits[1].revents != 0) {
      // Also after an overrun (ENOBUFS): notifications were lost, so everyone looks again.
      while (::recv(socket.get(), buffer.data(), buffer.size(), MSG_DONTWAIT) > 0) {
      }
      // A socket that hangs up would be ready for good.
      if (waits[1].revents & (POLLHUP | POLLNVAL)) socket.reset();
      notifySubscribers();
    }
  }
}

}  // namespace network
