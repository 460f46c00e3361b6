/*
 * Reads the machine's network into a snapshot and decides from it whether there is a usable path.
 * readNetworkSnapshot lists each interface once from getifaddrs, with its up and loopback flags
 * and a kind classified from sysfs. It then dumps the routes over rtnetlink and keeps the output
 * interfaces of the main table's default routes. pathFromSnapshot keeps only interfaces that are
 * up, not loopback and carry a default route, and the path is satisfied when at least one remains.
 */
#include "platform/network/path_snapshot.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/system/unique_fd.h"

namespace network {
namespace {

namespace fs = std::filesystem;

// A missing or empty file gives an empty string, so comparing the result against a value simply
// fails.
std::string firstLine(const fs::path& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// Looks for an exact DEVTYPE=<devtype> line in the entry's uevent file; a missing file gives
// false.
bool hasUeventDevtype(const fs::path& entry, const std::string& devtype) {
  std::ifstream file(entry / "uevent");
  std::string line;
  while (std::getline(file, line)) {
    if (line == "DEVTYPE=" + devtype) return true;
  }
  return false;
}

void addRouteInterfaces(const nlmsghdr* header, std::set<unsigned>& interfaces) {
  const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
  // Only default routes count: a destination prefix length of zero and a unicast type.
  if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) return;
  int length = static_cast<int>(RTM_PAYLOAD(header));
  // The header's table field is only 8 bits wide. An RTA_TABLE attribute, when present, overrides
  // it with the full 32-bit table id.
  unsigned table = route->rtm_table;
  // Interfaces are gathered apart and merged only at the end, because the table attribute may come
  // after the interfaces it applies to.
  std::set<unsigned> found;
  for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length);
       attribute = RTA_NEXT(attribute, length)) {
    if (attribute->rta_type == RTA_TABLE && RTA_PAYLOAD(attribute) >= sizeof(uint32_t)) {
      table = *static_cast<const uint32_t*>(RTA_DATA(attribute));
    } else if (attribute->rta_type == RTA_OIF && RTA_PAYLOAD(attribute) >= sizeof(int)) {
      found.insert(static_cast<unsigned>(*static_cast<const int*>(RTA_DATA(attribute))));
    } else if (attribute->rta_type == RTA_MULTIPATH) {
      // A multipath route lists one next hop per interface. remaining shrinks by each aligned hop
      // length, so RTNH_OK stops at the end of the attribute.
      auto remaining = static_cast<int>(RTA_PAYLOAD(attribute));
      const auto* hop = static_cast<const rtnexthop*>(RTA_DATA(attribute));
      while (RTNH_OK(hop, remaining)) {
        found.insert(static_cast<unsigned>(hop->rtnh_ifindex));
        remaining -= static_cast<int>(RTNH_ALIGN(hop->rtnh_len));
        hop = RTNH_NEXT(hop);
      }
    }
  }
  // Routes from any table other than main add nothing.
  if (table == RT_TABLE_MAIN) interfaces.insert(found.begin(), found.end());
}

// Interface indexes of the main table's default routes; empty when the dump cannot be made.
std::set<unsigned> readDefaultRouteInterfaces() {
  std::set<unsigned> interfaces;
  libsystem::UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!socket) return interfaces;
  struct {
    nlmsghdr header;
    rtmsg route;
  } request{};
  // The request is one netlink header followed by an rtmsg. NLM_F_DUMP with AF_UNSPEC asks for the
  // routes of every address family.
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.route.rtm_family = AF_UNSPEC;
  // A zeroed sockaddr_nl has port id 0, which addresses the kernel.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(socket.get(), &request, request.header.nlmsg_len, 0,
               reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    return interfaces;
  }
  alignas(nlmsghdr) std::array<char, 32768> buffer;
  // A dump can span several reads, so the loop keeps reading until a done or error message
  // arrives.
  for (;;) {
    ssize_t received = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
    // A failed or empty read ends the dump and returns whatever interfaces were found so far.
    if (received <= 0) return interfaces;
    auto length = static_cast<unsigned>(received);
    for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
      if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) return interfaces;
      if (header->nlmsg_type == RTM_NEWROUTE) addRouteInterfaces(header, interfaces);
    }
  }
}

}  // namespace

// Types keep the order of snapshot.interfaces and may repeat. For example, two up Wi-Fi interfaces
// that both carry default routes give wifi twice.
NWPath pathFromSnapshot(const NetworkSnapshot& snapshot) {
  std::vector<NWInterfaceType> types;
  for (const auto& interface : snapshot.interfaces) {
    if (!interface.up || interface.loopback) continue;
    if (!snapshot.defaultRouteInterfaces.contains(interface.index)) continue;
    types.push_back(interface.type);
  }
  if (types.empty()) return NWPath(NWPath::Status::unsatisfied, {});
  return NWPath(NWPath::Status::satisfied, std::move(types));
}

// The checks run from the most specific to the least: wireless markers, then wwan, then the ARP
// type. A type file matching ARPHRD_ETHER with a device directory is wired Ethernet; without the
// directory it falls to other.
NWInterfaceType interfaceTypeFromSysfs(const std::string& sysfsNetRoot, const std::string& name) {
  fs::path entry = fs::path(sysfsNetRoot) / name;
  // The error_code overload makes exists return false instead of throwing, and the same code
  // object is reused by every check.
  std::error_code error;
  if (fs::exists(entry / "wireless", error) || fs::exists(entry / "phy80211", error) ||
      hasUeventDevtype(entry, "wlan")) {
    return NWInterfaceType::wifi;
  }
  if (hasUeventDevtype(entry, "wwan")) return NWInterfaceType::cellular;
  // The type file holds the ARP hardware type in decimal, so it is compared as text against
  // to_string of the constant.
  if (firstLine(entry / "type") == std::to_string(ARPHRD_LOOPBACK)) {
    return NWInterfaceType::loopback;
  }
  // Bridges, tunnels and virtual pairs have no device behind them.
  if (firstLine(entry / "type") == std::to_string(ARPHRD_ETHER) &&
      fs::exists(entry / "device", error)) {
    return NWInterfaceType::wiredEthernet;
  }
  return NWInterfaceType::other;
}

NetworkSnapshot readNetworkSnapshot() {
  NetworkSnapshot snapshot;
  ifaddrs* addresses = nullptr;
  if (::getifaddrs(&addresses) == 0) {
    std::map<std::string, InterfaceSnapshot> byName;
    for (const ifaddrs* address = addresses; address != nullptr; address = address->ifa_next) {
      // getifaddrs gives one entry per address, so an interface with several addresses appears
      // several times; only its first entry is used.
      if (address->ifa_name == nullptr || byName.contains(address->ifa_name)) continue;
      InterfaceSnapshot interface;
      interface.name = address->ifa_name;
      interface.index = ::if_nametoindex(address->ifa_name);
      // Up needs both IFF_UP and IFF_RUNNING, so an interface switched up but without a link
      // counts as down.
      interface.up = (address->ifa_flags & IFF_UP) != 0 && (address->ifa_flags & IFF_RUNNING) != 0;
      interface.loopback = (address->ifa_flags & IFF_LOOPBACK) != 0;
      interface.type = interface.loopback ? NWInterfaceType::loopback
                                          : interfaceTypeFromSysfs("/sys/class/net", interface.name);
      byName.emplace(interface.name, interface);
    }
    ::freeifaddrs(addresses);
    // The map orders entries by name, so the interfaces come out sorted by name.
    for (auto& [name, interface] : byName) snapshot.interfaces.push_back(std::move(interface));
  }
  // Routes are read even when getifaddrs fails; with no interfaces listed, the path is then
  // unsatisfied.
  snapshot.defaultRouteInterfaces = readDefaultRouteInterfaces();
  return snapshot;
}

}  // namespace network
