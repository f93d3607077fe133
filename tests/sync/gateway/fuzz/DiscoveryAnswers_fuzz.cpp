// Fuzz target: UDP discovery answers as any peer on the network may send
// them. The first four bytes are the sender's address, the rest the answer's
// bytes, cut in datagrams at each 0xFF byte; 0xFE and the byte after it make
// that byte the sender's last number for the datagrams that follow. Every
// core kept must name its own sender, be an address a core can have and
// none of this computer's, carry the MAC address of one card, be the only
// core of its sender, and the list must stay within its bound; the same
// answers from senders that are all this computer's give no core. The same
// datagrams then go through the discovery's receive loop on loopback, sent
// from sockets bound to 127.x.y.z of the same last three numbers, and must
// give what their bytes give from the address each really arrives from: the
// kernel chooses it (a socket bound to 127.255.255.255 sends from
// 127.0.0.1), so the target asks the kernel rather than assume the bound
// one. Those loopback senders stand for hosts of the network there, through
// the tests' own seam (SimulatedCoreAddresses), not through the product's
// rule.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "corvida/sync/gateway/GatewayCores.h"

namespace {

std::string Dotted(const std::uint8_t (&octets)[4]) {
  return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." + std::to_string(octets[2]) + "." +
         std::to_string(octets[3]);
}

void CheckCores(const TCoreList& cores) {
  if (cores.size() > kMaxDiscoveredCores) std::abort();
  for (std::size_t i = 0; i < cores.size(); ++i) {
    if (!IsCoreAddress(cores[i].Ip) || !IsUnicastMac(cores[i].Mac)) std::abort();
    if (TOwnAddresses().Contains(cores[i].Ip)) std::abort();
    // One sender, one core.
    for (std::size_t j = 0; j < i; ++j) {
      if (cores[j].Ip == cores[i].Ip) std::abort();
    }
  }
  if (!HostListText(cores).empty() == cores.empty()) std::abort();
}

// A bound UDP socket on loopback; -1 when it cannot be made.
int BoundSocket(const std::string& address, bool nonBlocking) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The address a datagram sent from `sender` arrives from, as the kernel
// chose it, learnt by sending one to `probe`; empty when none arrived.
// Loopback delivers before sendto returns, so the probe never waits.
std::string ArrivesFrom(int sender, int probe) {
  sockaddr_in to{};
  socklen_t size = sizeof to;
  if (::getsockname(probe, reinterpret_cast<sockaddr*>(&to), &size) != 0 ||
      ::sendto(sender, "?", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != 1) {
    return {};
  }
  char byte = 0;
  sockaddr_in from{};
  socklen_t fromSize = sizeof from;
  if (::recvfrom(probe, &byte, 1, 0, reinterpret_cast<sockaddr*>(&from), &fromSize) != 1) return {};
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &from.sin_addr, text, sizeof text) ? text : std::string();
}

// A sending socket bound to one address, and the address its datagrams
// arrive from.
struct TSender {
  int Fd = -1;
  std::string ArrivesFrom;
};

// The datagrams sent from their senders to a receiving socket and read by
// the discovery's loop, drained often enough that none is lost; the model
// holds what was sent, from where it arrived.
void ThroughTheReceiveLoop(const std::vector<TDiscoveryAnswer>& datagrams) {
  const int receiver = BoundSocket("127.0.0.1", true);
  const int probe = BoundSocket("127.0.0.1", true);
  if (receiver < 0 || probe < 0) {
    if (receiver >= 0) ::close(receiver);
    if (probe >= 0) ::close(probe);
    return;
  }
  sockaddr_in to{};
  socklen_t size = sizeof to;
  ::getsockname(receiver, reinterpret_cast<sockaddr*>(&to), &size);
  std::map<std::string, TSender> senders;
  std::vector<TDiscoveryAnswer> sent;
  std::vector<std::string>& hosts = SimulatedCoreAddresses();
  TDiscoveryCollector collector;
  std::size_t read = 0;
  for (const TDiscoveryAnswer& datagram : datagrams) {
    auto found = senders.find(datagram.Sender);
    if (found == senders.end()) {
      TSender sender{BoundSocket(datagram.Sender, false), {}};
      if (sender.Fd >= 0) sender.ArrivesFrom = ArrivesFrom(sender.Fd, probe);
      if (!sender.ArrivesFrom.empty()) hosts.push_back(sender.ArrivesFrom);
      found = senders.emplace(datagram.Sender, sender).first;
    }
    const TSender& sender = found->second;
    if (sender.ArrivesFrom.empty() ||
        ::sendto(sender.Fd, datagram.Text.data(), datagram.Text.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to) != static_cast<ssize_t>(datagram.Text.size())) {
      continue;
    }
    sent.push_back({datagram.Text, sender.ArrivesFrom});
    if (sent.size() % 32 == 0) read += DrainDiscoveryAnswers(receiver, collector, kDiscoveryQueueDatagrams);
  }
  read += DrainDiscoveryAnswers(receiver, collector, kDiscoveryQueueDatagrams);
  for (const auto& [address, sender] : senders) {
    if (sender.Fd >= 0) ::close(sender.Fd);
  }
  ::close(probe);
  ::close(receiver);
  if (read != sent.size() || collector.Datagrams() != sent.size()) std::abort();
  CheckCores(collector.Cores());
  if (collector.Cores() != ParseDiscoveryAnswers(sent)) std::abort();
  hosts.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint8_t sender[4] = {data[0], data[1], data[2], data[3]};
  std::uint8_t loopback[4] = {127, data[1], data[2], data[3]};
  std::vector<TDiscoveryAnswer> answers(1, TDiscoveryAnswer{{}, Dotted(sender)});
  std::vector<TDiscoveryAnswer> onLoopback(1, TDiscoveryAnswer{{}, Dotted(loopback)});
  for (std::size_t i = 4; i < size; ++i) {
    if (data[i] == 0xFF) {
      answers.push_back({{}, Dotted(sender)});
      onLoopback.push_back({{}, Dotted(loopback)});
    } else if (data[i] == 0xFE && i + 1 < size) {
      sender[3] = loopback[3] = data[++i];
      answers.back().Sender = Dotted(sender);
      onLoopback.back().Sender = Dotted(loopback);
    } else {
      answers.back().Text += static_cast<char>(data[i]);
      onLoopback.back().Text += static_cast<char>(data[i]);
    }
  }
  const TCoreList cores = ParseDiscoveryAnswers(answers);
  CheckCores(cores);
  std::vector<std::string> senders;
  for (const TDiscoveryAnswer& answer : answers) senders.push_back(answer.Sender);
  if (!ParseDiscoveryAnswers(answers, TOwnAddresses(senders)).empty()) std::abort();
  for (const TCoreEntry& core : cores) {
    bool fromItsSender = false;
    for (const TDiscoveryAnswer& answer : answers) fromItsSender = fromItsSender || answer.Sender == core.Ip;
    if (!fromItsSender) std::abort();
  }
  ThroughTheReceiveLoop(onLoopback);
  return 0;
}
