// The two simulated gateway cores the gateway tests share: each on its own
// loopback address with a door panel behind its simulated bus interface, a
// file-transfer server and a bus port, both on one pair of port numbers that
// the program's gateway ports are pointed at. Header only.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "DoorPanelDevice.h"
#include "GatewaySimulator.h"
#include "SimulatedAdapter.h"
#include "corvida/sync/gateway/GatewayCores.h"

namespace gateway_test {

inline const char kUser[] = "Norvik";
inline const char kPassword[] = "qarmuno417";

struct Core {
  Core(const std::string& ip, const std::string& mac, const std::string& panelId, int discoveryPort)
      : gateway(ip, mac, discoveryPort), panel(panelId, "VELMAR01") {
    adapter.AddDevice(panel);
  }
  sim::GatewaySimulator gateway;
  sim::SimulatedAdapter adapter;
  sim::DoorPanelDevice panel;
};
using Cores = std::array<std::unique_ptr<Core>, 2>;

// A discovery port of this test process's own.
inline int DiscoveryPort() { return 20000 + static_cast<int>(::getpid() % 20000); }

// Makes the cores 127.0.0.2 and 127.0.0.3 with the MAC texts `macs` and the
// panels `panelIds`, starts their file transfer and bus ports and points the
// program's gateway ports at them; false when a port could not be taken.
inline bool StartCores(Cores& cores, const std::array<std::string, 2>& macs,
                       const std::array<std::string, 2>& panelIds) {
  for (std::size_t i = 0; i < cores.size(); ++i) {
    cores[i] =
        std::make_unique<Core>("127.0.0." + std::to_string(i + 2), macs[i], panelIds[i], DiscoveryPort());
  }
  const std::uint16_t port = cores[0]->gateway.StartFileTransfer(kUser, kPassword, 0).Port();
  if (port == 0 || cores[1]->gateway.StartFileTransfer(kUser, kPassword, port).Port() == 0) return false;
  GatewayPorts().FileTransfer = port;
  GatewayPorts().Bus = static_cast<std::uint16_t>(port + 1);
  for (auto& core : cores) {
    if (!core->gateway.StartBus(GatewayPorts().Bus, core->adapter.PortPath())) return false;
  }
  return true;
}

}  // namespace gateway_test
