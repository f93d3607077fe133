// The simulated gateway core over POSIX sockets and a pseudo-terminal.
#include "GatewaySimulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>

namespace sim {

namespace {

bool LooksLikeMac(const std::string& text) {
  if (text.size() != 17) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i % 3 == 2 ? text[i] != ':' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// Copies what `from` has to `to`; false when `from` closed.
bool Carry(int from, int to) {
  char buffer[2048];
  const ssize_t n = ::read(from, buffer, sizeof buffer);
  if (n <= 0) return false;
  ssize_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
    if (w <= 0) return false;
    done += w;
  }
  return true;
}

}  // namespace

GatewaySimulator::GatewaySimulator(std::string ip, std::string mac, int discoveryPort)
    : ip_(std::move(ip)), mac_(std::move(mac)), discoveryPort_(discoveryPort) {
  udp_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  int on = 1;
  ::setsockopt(udp_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ::setsockopt(udp_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<std::uint16_t>(discoveryPort));
  inet_pton(AF_INET, "127.255.255.255", &local.sin_addr);
  if (::bind(udp_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(udp_);
    udp_ = -1;
    return;
  }
  // Answers leave from the core's own address, as a core's do.
  answer_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in own{};
  own.sin_family = AF_INET;
  inet_pton(AF_INET, ip_.c_str(), &own.sin_addr);
  if (answer_ >= 0 && ::bind(answer_, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
    ::close(answer_);
    answer_ = -1;
  }
  discovery_ = std::thread([this] { DiscoveryLoop(); });
}

GatewaySimulator::~GatewaySimulator() {
  stop_ = true;
  if (discovery_.joinable()) discovery_.join();
  if (bus_.joinable()) bus_.join();
  if (udp_ >= 0) ::close(udp_);
  if (answer_ >= 0) ::close(answer_);
  if (busListener_ >= 0) ::close(busListener_);
}

std::vector<std::string> GatewaySimulator::Announcements() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return announcements_;
}

void GatewaySimulator::DiscoveryLoop() {
  while (!stop_) {
    answering_ = false;
    pollfd p{udp_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    answering_ = true;
    char buffer[1500];
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t n = ::recvfrom(udp_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (n < 0) continue;
    const std::string text(buffer, static_cast<std::size_t>(n));
    if (LooksLikeMac(text)) {
      std::lock_guard<std::mutex> lock(mutex_);
      announcements_.push_back(text);
      continue;
    }
    // Answers of other cores come from the discovery port; requests do not.
    if (ntohs(from.sin_port) == discoveryPort_) continue;
    ++requests_;
    if (!AnswersDiscovery) continue;
    const std::string answer = AnswerOverride.empty() ? ip_ + " " + mac_ : AnswerOverride;
    sockaddr_in to = from;
    to.sin_port = htons(static_cast<std::uint16_t>(discoveryPort_));
    ::sendto(answer_ >= 0 ? answer_ : udp_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&to),
             sizeof to);
  }
}

bool GatewaySimulator::StartBus(std::uint16_t port, const std::string& adapterPort) {
  busListener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  ::setsockopt(busListener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  inet_pton(AF_INET, ip_.c_str(), &local.sin_addr);
  if (::bind(busListener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::listen(busListener_, 2) != 0) {
    ::close(busListener_);
    busListener_ = -1;
    return false;
  }
  bus_ = std::thread([this, adapterPort] { BusLoop(adapterPort); });
  return true;
}

void GatewaySimulator::BusLoop(std::string adapterPort) {
  while (!stop_) {
    carrying_ = false;
    pollfd p{busListener_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    carrying_ = true;  // until the connection is watched
    const int client = ::accept(busListener_, nullptr, nullptr);
    if (client < 0) continue;
    // What the core carries goes out at once, and what it takes is
    // acknowledged at once: no byte waits in either end's send queue for an
    // acknowledgement a delay holds back, unseen by the quiet check.
    int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const int line = ::open(adapterPort.c_str(), O_RDWR | O_NOCTTY);
    if (line >= 0) {
      termios raw{};
      ::tcgetattr(line, &raw);
      ::cfmakeraw(&raw);
      ::tcsetattr(line, TCSANOW, &raw);
      {
        std::lock_guard<std::mutex> lock(fdMutex_);
        busClient_ = client;
        busLine_ = line;
      }
      while (!stop_) {
        carrying_ = false;
        ::setsockopt(client, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        pollfd both[2] = {{client, POLLIN, 0}, {line, POLLIN, 0}};
        if (::poll(both, 2, 20) <= 0) continue;
        carrying_ = true;
        if ((both[0].revents & (POLLIN | POLLHUP | POLLERR)) && !Carry(client, line)) break;
        if ((both[1].revents & POLLIN) && !Carry(line, client)) break;
      }
      std::lock_guard<std::mutex> lock(fdMutex_);
      busClient_ = busLine_ = -1;
      ::close(line);
    }
    ::close(client);
  }
}

bool GatewaySimulator::Quiet() const {
  // What waits in a queue first, the threads' hands after: what a thread
  // took off a queue since, it still holds or has answered.
  auto waiting = [](int fd) {
    if (fd < 0) return false;
    // A poll, unlike the input count alone, first completes a pseudo-
    // terminal's pending transfer.
    pollfd in{fd, POLLIN, 0};
    int count = 0;
    return ::poll(&in, 1, 0) > 0 && (in.revents & POLLIN) != 0 && ::ioctl(fd, FIONREAD, &count) == 0 &&
           count > 0;
  };
  if (waiting(udp_) || answering_.load()) return false;
  {
    std::lock_guard<std::mutex> lock(fdMutex_);
    // A connection not yet taken (its poll is readable) is owed its turn,
    // unless it waits behind the one carried now.
    pollfd listener{busListener_, POLLIN, 0};
    if (busListener_ >= 0 && busClient_ < 0 && ::poll(&listener, 1, 0) > 0) return false;
    if (waiting(busClient_) || waiting(busLine_)) return false;
  }
  return !carrying_.load();
}

FtpServer& GatewaySimulator::StartFileTransfer(const std::string& user, const std::string& password,
                                               std::uint16_t port) {
  ftp_ = std::make_unique<FtpServer>(user, password, ip_, port);
  return *ftp_;
}

}  // namespace sim
