// The two simulated gateway cores the gateway tests share: each on its own
// loopback address with a door panel behind its simulated bus interface, a
// file-transfer server and a bus port, both on one pair of port numbers that
// the program's gateway ports are pointed at; and a web proxy that an
// installer's environment may name, which answers every request "502". Header
// only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DoorPanelDevice.h"
#include "GatewaySimulator.h"
#include "LineQuiet.h"
#include "SimulatedAdapter.h"
#include "corvida/sync/gateway/GatewayCores.h"
#include "tests/support/OtherProgram.h"

namespace gateway_test {

inline const char kUser[] = "Norvik";
inline const char kPassword[] = "qarmuno417";

// A simulated core stands on a loopback address of its own, which counts as
// another computer's while it lives (SimulatedCoreAddresses).
struct Core {
  Core(const std::string& ip, const std::string& mac, const std::string& panelId, int discoveryPort)
      : gateway(ip, mac, discoveryPort), panel(panelId, "VELMAR01") {
    adapter.AddDevice(panel);
    SimulatedCoreAddresses().push_back(ip);
  }
  ~Core() {
    std::vector<std::string>& simulated = SimulatedCoreAddresses();
    simulated.erase(std::find(simulated.begin(), simulated.end(), gateway.Ip()));
  }
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;
  sim::GatewaySimulator gateway;
  sim::SimulatedAdapter adapter;
  sim::DoorPanelDevice panel;
};
using Cores = std::array<std::unique_ptr<Core>, 2>;

// A discovery port of this test process's own, chosen once: below the
// system's range of ephemeral ports (which any socket of another test may
// hold), starting from one given by the process number and the first there
// that no other process has bound.
inline int DiscoveryPort() {
  static const int port = [] {
    constexpr int kFirst = 20000, kCount = 12000;
    const int start = static_cast<int>(::getpid() % kCount);
    for (int i = 0; i < kCount; ++i) {
      const int candidate = kFirst + (start + i) % kCount;
      const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in any{};
      any.sin_family = AF_INET;
      any.sin_port = htons(static_cast<std::uint16_t>(candidate));
      any.sin_addr.s_addr = htonl(INADDR_ANY);
      const bool free = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
      if (probe >= 0) ::close(probe);
      if (free) return candidate;
    }
    return kFirst + start;
  }();
  return port;
}

// Makes the cores 127.0.0.2 and 127.0.0.3 with the MAC texts `macs` and the
// panels `panelIds`, starts their file transfer and bus ports and points the
// program's gateway ports at them; false when a port could not be taken.
inline bool StartCores(Cores& cores, const std::array<std::string, 2>& macs,
                       const std::array<std::string, 2>& panelIds) {
  // The file-transfer port is one the system found free on the first core's
  // address; the same number on the second, or the next one (the bus), may
  // be held by a socket of another test: then the cores start again on
  // another pair.
  for (int attempt = 0; attempt < 20; ++attempt) {
    for (auto& core : cores) core.reset();
    for (std::size_t i = 0; i < cores.size(); ++i) {
      cores[i] =
          std::make_unique<Core>("127.0.0." + std::to_string(i + 2), macs[i], panelIds[i], DiscoveryPort());
    }
    const std::uint16_t port = cores[0]->gateway.StartFileTransfer(kUser, kPassword, 0).Port();
    if (port == 0 || port == 65535 || cores[1]->gateway.StartFileTransfer(kUser, kPassword, port).Port() == 0)
      continue;
    const auto bus = static_cast<std::uint16_t>(port + 1);
    if (!std::all_of(cores.begin(), cores.end(),
                     [&](auto& core) { return core->gateway.StartBus(bus, core->adapter.PortPath()); }))
      continue;
    GatewayPorts().FileTransfer = port;
    GatewayPorts().Bus = bus;
    return true;
  }
  return false;
}

// Whether the cores made so far are quiet, each with the adapter behind it
// (VirtualGuiThread::SetQuietCheck): every discovery request and every bus
// byte that reached a core is answered or carried on, and its adapter has
// handled all it took. What a core sends the program waits in the program's
// socket, which the program reads on virtual time.
inline bool CoresQuiet(const Cores& cores) {
  for (const auto& core : cores) {
    // The core first: what it carries on reaches its adapter's line.
    if (core && (!core->gateway.Quiet() || !sim::SerialLineQuiet(core->adapter, nullptr))) return false;
  }
  return true;
}

// Another program on this computer that holds a core's bus connection while
// it lives: a child process connected to the core's bus port `port` before
// anything of this process connects there, so that the core, which takes
// connections in turn, carries the child's first (made when no connection
// of this process is open, so that the child holds none of them). Held()
// once the child is connected; it ends with the object.
class BusyProgram : public TChildProgram {
 public:
  BusyProgram(const sim::GatewaySimulator& core, std::uint16_t port)
      : TChildProgram([&core, port] {
          const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
          sockaddr_in address{};
          address.sin_family = AF_INET;
          address.sin_port = htons(port);
          inet_pton(AF_INET, core.Ip().c_str(), &address.sin_addr);
          return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        }) {}
};

// A web proxy on 127.0.0.1 that counts what it receives and answers each
// request it is sent with "502 Bad Gateway", as a proxy does that cannot
// reach the server asked for.
class FakeProxy {
 public:
  FakeProxy() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeProxy() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  FakeProxy(const FakeProxy&) = delete;
  FakeProxy& operator=(const FakeProxy&) = delete;

  std::uint16_t Port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::size_t BytesReceived() const { return received_; }
  int Connections() const { return connections_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      ++connections_;
      std::string request;
      // The request's head, then the answer; whatever else comes is counted.
      while (!stop_) {
        pollfd c{client, POLLIN, 0};
        if (::poll(&c, 1, 20) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received_ += static_cast<std::size_t>(n);
        const bool answered = request.find("\r\n\r\n") != std::string::npos;
        request.append(buffer, static_cast<std::size_t>(n));
        if (!answered && request.find("\r\n\r\n") != std::string::npos) {
          const std::string answer =
              "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          (void)!::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
          ::shutdown(client, SHUT_WR);
        }
      }
      ::close(client);
    }
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> received_{0};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// While one lives, the environment names `proxy` for every protocol and
// excepts no host, as an installer's may; the variables are as they were
// afterwards.
class ProxyEnvironment {
 public:
  explicit ProxyEnvironment(const std::string& proxy) {
    for (const char* name : {"ftp_proxy", "FTP_PROXY", "all_proxy", "ALL_PROXY", "http_proxy", "https_proxy",
                             "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      if (std::string(name).find("no_") == 0 || std::string(name).find("NO_") == 0) {
        ::unsetenv(name);
      } else {
        ::setenv(name, proxy.c_str(), 1);
      }
    }
  }
  ~ProxyEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  ProxyEnvironment(const ProxyEnvironment&) = delete;
  ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A TCP port on every address that nobody listens on while this lives: a
// connection to it is refused.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t size = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~ClosedPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  std::uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace gateway_test
