// Fuzz target: a gateway core's byte stream on the TCP/IP channel's
// connection, read by a LON network. The first byte cuts the stream into
// writes of 1 to 64 bytes, each followed by the channel's poll; every byte
// written must reach the receivers, in order, once, whatever the network
// makes of it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvida/bus/TcpIpDataChannel.h"
#include "corvida/bus/networks/lon/LonNetwork.h"
#include "platform/GuiThread.h"

namespace {

// A listener on 127.0.0.1 for the whole run.
struct Listener {
  int fd = -1;
  int port = 0;
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      std::abort();
    }
    port = ntohs(address.sin_port);
  }
};

// The descriptor of this process's socket at the other end of `peer` (the
// channel's own), found by its address; -1 when there is none.
int OtherEnd(int peer) {
  sockaddr_in wanted{};
  socklen_t size = sizeof wanted;
  if (::getpeername(peer, reinterpret_cast<sockaddr*>(&wanted), &size) != 0) return -1;
  for (int fd = 0; fd < 1024; ++fd) {
    sockaddr_in local{};
    size = sizeof local;
    if (fd != peer && ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0 &&
        local.sin_family == AF_INET && local.sin_port == wanted.sin_port &&
        local.sin_addr.s_addr == wanted.sin_addr.s_addr) {
      return fd;
    }
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const Listener listener;
  VirtualGuiThread gui;
  ScopedGuiThread scope(gui);
  TTCPIPDataChannel channel;
  TLonNetwork network;
  network.SetDataChannel(&channel);
  std::string received;
  channel.AddRxHandler([&received](const std::uint8_t* bytes, int count) {
    if (bytes != nullptr && count > 0) received.append(reinterpret_cast<const char*>(bytes), count);
    return true;
  });
  if (!channel.SetConfiguration("<REMOTE ip=\"127.0.0.1\" port=\"" + std::to_string(listener.port) +
                                "\" />") ||
      !channel.Connect()) {
    std::abort();
  }
  const int peer = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0) std::abort();
  // Every write leaves at once (no waiting to gather small ones), so that the
  // channel's poll finds it whole and each input runs the same way each time.
  const int noDelay = 1;
  ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  const int channelEnd = OtherEnd(peer);
  if (channelEnd < 0) std::abort();
  const std::size_t chunk = 1 + data[0] % 64;
  const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    const std::string piece = stream.substr(at, chunk);
    if (::send(peer, piece.data(), piece.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(piece.size()))
      std::abort();
    // Each poll of the channel comes once the piece has reached its socket
    // (up to ten seconds of a busy machine), so that the channel takes it
    // the same way on every run.
    const std::size_t wanted = at + piece.size();
    for (int tries = 0; received.size() < wanted && tries < 10000; ++tries) {
      int queued = 0;
      if (::ioctl(channelEnd, FIONREAD, &queued) != 0 || received.size() + queued < wanted) {
        ::poll(nullptr, 0, 1);
        continue;
      }
      channel.Poll();
    }
    if (received.size() != wanted) std::abort();
  }
  if (received != stream) std::abort();
  ::close(peer);
  return 0;
}
