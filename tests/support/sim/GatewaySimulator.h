// A simulated gateway core on loopback for tests: it answers the discovery
// broadcast with its address and MAC text, records the announcements it
// hears, carries the adapter frames of its TCP bus port to a simulated
// adapter (and so to the simulated devices behind it), and holds a file-
// transfer server. Its sockets are served by threads of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FtpServer.h"

namespace sim {

class GatewaySimulator {
 public:
  // The core at loopback address `ip` (such as "127.0.0.2") with MAC text
  // `mac`, answering discovery requests broadcast to 127.255.255.255 on
  // `discoveryPort`.
  GatewaySimulator(std::string ip, std::string mac, int discoveryPort);
  ~GatewaySimulator();
  GatewaySimulator(const GatewaySimulator&) = delete;
  GatewaySimulator& operator=(const GatewaySimulator&) = delete;

  const std::string& Ip() const { return ip_; }
  const std::string& Mac() const { return mac_; }

  // False: discovery requests go unanswered.
  std::atomic<bool> AnswersDiscovery{true};
  // The answer sent instead of "ip mac" when not empty (set before the
  // discovery runs). Answers come from the core's own address.
  std::string AnswerOverride;
  // The announcements heard (MAC texts or "ff:ff:ff:ff:ff:ff").
  std::vector<std::string> Announcements() const;
  int DiscoveryRequests() const { return requests_; }

  // Listens for the program's bus connection on `port` of the core's
  // address and carries its bytes to and from the serial line at
  // `adapterPort` (a simulated adapter's pseudo-terminal). False when the
  // port cannot be taken.
  bool StartBus(std::uint16_t port, const std::string& adapterPort);

  // Whether the core has nothing in hand: every discovery datagram and every
  // byte of the bus connection that reached it is read and answered or
  // carried on, and no bus connection waits to be taken while none is
  // carried (one that waits behind another is owed nothing yet). Any thread (a
  // test's virtual clock waits for it). The file transfer is not counted:
  // its client waits on the real clock.
  bool Quiet() const;

  // Starts the file-transfer server on `port` of the core's address.
  FtpServer& StartFileTransfer(const std::string& user, const std::string& password, std::uint16_t port);
  FtpServer* FileTransfer() { return ftp_.get(); }

 private:
  void DiscoveryLoop();
  void BusLoop(std::string adapterPort);

  std::string ip_;
  std::string mac_;
  int discoveryPort_;
  int udp_ = -1;
  int answer_ = -1;  // bound to the core's own address
  int busListener_ = -1;
  std::atomic<bool> stop_{false};
  // A thread has bytes in hand (read, not yet answered or carried on).
  std::atomic<bool> answering_{false};
  std::atomic<bool> carrying_{false};
  // The bus connection and the adapter's line it is carried to; changed
  // only under fdMutex_.
  int busClient_ = -1;
  int busLine_ = -1;
  mutable std::mutex fdMutex_;
  std::atomic<int> requests_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> announcements_;
  std::unique_ptr<FtpServer> ftp_;
  std::thread discovery_;
  std::thread bus_;
};

}  // namespace sim
