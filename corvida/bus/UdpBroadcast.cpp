// UDP broadcast and the interface description over POSIX sockets, getifaddrs
// and the kernel's IPv4 routing table.
#include "corvida/bus/UdpBroadcast.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "corvida/bus/BusGate.h"

namespace {

// Describes the machine's IPv4 interfaces as one text and sends it, or a text of the caller's, as
// a single UDP broadcast. ReadNetAdapters joins the system's interface list with the default
// gateways from the routing table, and FormatInterfaceDescription flattens the result into three
// lists. Both send functions end in SendDatagram, which first asks whether the bus exchange is
// permitted. The target address is one string shared by the whole process, so a change applies to
// the sends that follow.
constexpr std::size_t kMaxDescription = 255;

// Handed out by reference, so the setter writes through it and readers see the present value.
std::string& BroadcastTarget() {
  static std::string address = "255.255.255.255";
  return address;
}

std::string Dotted(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &address, text, sizeof text) ? text : std::string();
}

// Drops empty texts and the all-zero address, which stands for no address.
bool Usable(const std::string& address) { return address.size() >= 2 && address != "0.0.0.0"; }

void AppendItem(std::string& list, const std::string& item) {
  if (!list.empty()) list += ',';
  list += item;
}

// Interface name -> default gateways, from /proc/net/route (little-endian hex).
std::map<std::string, std::vector<std::string>> DefaultGateways() {
  std::map<std::string, std::vector<std::string>> gateways;
  // If the table cannot be opened, the reads below fail at once and the map stays empty.
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // the heading
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway;
    // An all-zero destination marks a default route; other routes and lines with too few fields
    // are passed over.
    if (!(fields >> name >> destination >> gateway) || destination != "00000000") continue;
    in_addr address{};
    // The kernel prints the address word as a number, so it goes into s_addr without a byte swap.
    // On a little-endian machine "01020304" is stored as 04 03 02 01 and reads as 4.3.2.1. stoul
    // throws on text that is not hex.
    address.s_addr = static_cast<in_addr_t>(std::stoul(gateway, nullptr, 16));
    gateways[name].push_back(Dotted(address));
  }
  return gateways;
}

// One UDP datagram to the broadcast address: bytes sent, or -errno.
int SendDatagram(int port, const std::string& text) {
  // The gateways are asked only by the command that owns the program.
  if (!BusExchangePermitted("a gateway discovery")) return -EPERM;
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -errno;
  // Linux refuses a send to a broadcast address with EACCES unless SO_BROADCAST is set.
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<std::uint16_t>(port));
  int result = 0;
  // inet_pton takes dotted IPv4 only, so a host name ends as -EINVAL.
  if (inet_pton(AF_INET, BroadcastAddress().c_str(), &target.sin_addr) != 1) {
    result = -EINVAL;
  } else {
    // MSG_DONTROUTE keeps the datagram to directly attached networks; it is not passed to a
    // gateway.
    const ssize_t sent = ::sendto(fd, text.data(), text.size(), MSG_DONTROUTE,
                                  reinterpret_cast<const sockaddr*>(&target), sizeof target);
    // errno is taken before the close, which could overwrite it.
    result = sent < 0 ? -errno : static_cast<int>(sent);
  }
  ::close(fd);
  return result;
}

}  // namespace

// Addresses a and b with masks m and n and gateway g give "a,b m,n g". The two blanks stay when a
// list is empty, so the fields keep their places; with nothing usable the text is empty.
std::string FormatInterfaceDescription(const std::vector<TNetAdapterInfo>& adapters) {
  std::string addresses, masks, gateways;
  for (const TNetAdapterInfo& adapter : adapters) {
    for (std::size_t i = 0; i < adapter.Addresses.size(); ++i) {
      if (!Usable(adapter.Addresses[i])) continue;
      AppendItem(addresses, adapter.Addresses[i]);
      AppendItem(masks, i < adapter.Masks.size() ? adapter.Masks[i] : std::string());
    }
    for (const std::string& gateway : adapter.Gateways) {
      if (Usable(gateway)) AppendItem(gateways, gateway);
    }
  }
  if (addresses.empty() && masks.empty() && gateways.empty()) return {};
  return addresses + " " + masks + " " + gateways;
}

std::vector<TNetAdapterInfo> ReadNetAdapters() {
  std::vector<TNetAdapterInfo> adapters;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return adapters;
  const auto gateways = DefaultGateways();
  std::vector<std::string> names;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An entry may have no address at all, so the pointer is tested before its family is read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0 || (entry->ifa_flags & IFF_UP) == 0) continue;
    // getifaddrs gives one entry per address, so an interface with two addresses appears twice.
    // `names` runs parallel to `adapters`, and the name's index finds the adapter already begun.
    std::size_t index = 0;
    while (index < names.size() && names[index] != entry->ifa_name) ++index;
    if (index == names.size()) {
      names.emplace_back(entry->ifa_name);
      adapters.emplace_back();
      const auto found = gateways.find(entry->ifa_name);
      if (found != gateways.end()) adapters.back().Gateways = found->second;
    }
    TNetAdapterInfo& adapter = adapters[index];
    adapter.Addresses.push_back(Dotted(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr));
    adapter.Masks.push_back(entry->ifa_netmask == nullptr
                                ? std::string()
                                : Dotted(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr));
  }
  ::freeifaddrs(list);
  return adapters;
}

// Unlike ReadNetAdapters, this keeps loopback interfaces and those that are down.
std::vector<std::string> ReadInterfaceAddresses() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return addresses;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    addresses.push_back(Dotted(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr));
  }
  ::freeifaddrs(list);
  return addresses;
}

std::string GetNetInterfaceInfo() {
  // Reading the adapters can throw, for instance from stoul; the caller then gets an empty
  // description.
  try {
    return FormatInterfaceDescription(ReadNetAdapters());
  } catch (...) {
    return {};
  }
}

int SendBroadcastMessage(int port) {
  // Cut at 255 bytes, wherever that falls, even inside an address.
  return SendDatagram(port, GetNetInterfaceInfo().substr(0, kMaxDescription));
}

int SendBroadcast(int port, const std::string& text) {
  const int result = SendDatagram(port, text);
  return result < 0 ? -result : result;
}

std::string GetLocalIP() {
  char name[129] = {};
  // One byte less than the buffer is offered, so the zeroed last byte ends even a name that fills
  // it.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return {};
  // Only the first result is used. The AF_INET hint makes the cast to sockaddr_in valid.
  const std::string address = Dotted(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr);
  ::freeaddrinfo(found);
  return address;
}

const std::string& BroadcastAddress() { return BroadcastTarget(); }

// The text is not checked here; one that is no IPv4 address shows up at the next send.
void SetBroadcastAddress(const std::string& address) { BroadcastTarget() = address; }
