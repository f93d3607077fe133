// Fuzz target: a multi-slot bus interface's bytes reaching the Pimlo network
// through its channel, with an operation running so that every event path
// of the qvd driver is open and the network's time steps between chunks.
// Every event must reach its closure with arguments the closure can use:
// whole hexadecimal texts of the lengths the event names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvida/bus/DataChannel.h"
#include "corvida/bus/networks/pimlo/PimloNetwork.h"
#include "platform/GuiThread.h"

namespace {

// A channel over nothing: what the network sends is dropped, what the input
// holds is delivered.
class QuietChannel : public TDataChannel {
 public:
  QuietChannel() { Initialised = true; }
  bool Connect() override {
    BeginOpening();
    return FinishOpening(true);
  }
  bool Send(const std::uint8_t*, int) override { return Connected; }
  void Deliver(const std::uint8_t* data, int count) { NotifyRx(data, count); }
};

void CheckHex(const std::string& hex, std::size_t bytes) {
  if (hex.size() != 2 * bytes) std::abort();
  for (char c : hex) {
    const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (!digit) std::abort();
  }
}

void Bind(TPimloNetwork& n) {
  n.OnWelcomeInfo = [](TNetwork*, const std::string& programId, bool, int, int, int length,
                       const std::string& domain) {
    if (programId.size() != 8 || length < 0 || length > 255) std::abort();
    CheckHex(domain, static_cast<std::size_t>(length < 6 ? length : 6));
  };
  n.OnNodeFound = [](TNetwork*, const std::string&, const std::string& programIdHex, const std::string& id,
                     int, int, int) {
    CheckHex(programIdHex, 8);
    CheckHex(id, 6);
  };
  n.OnExplicitMessage = [](TNetwork*, const std::string& id, int, int, int length, const std::string& data) {
    CheckHex(id, 6);
    if (length < 8) std::abort();
    CheckHex(data, static_cast<std::size_t>(length - 8));
  };
  n.OnServicePin = [](TNetwork*, const std::string&, const std::string& programIdHex, const std::string& id,
                      int, int, int, int length, const std::string& domain) {
    CheckHex(programIdHex, 8);
    CheckHex(id, 6);
    CheckHex(domain, static_cast<std::size_t>(length));
  };
  n.OnUpdate = [](TNetwork*, int, int, int, int length, const std::string& message) {
    if (length < 21) std::abort();
    CheckHex(message, static_cast<std::size_t>(length - 21));
  };
  n.OnStatus = [](TNetwork*, const std::string& id, int, int, int, int, int, int, int, int, int, int) {
    CheckHex(id, 6);
  };
  n.OnNoMoreNodes = [](TNetwork*, int count) {
    if (count < 0) std::abort();
  };
  n.OnProgress = [](TNetwork*, int position, int total) {
    if (position < 0 || total < 0) std::abort();
  };
  n.OnTransferEvent = [](TNetwork*, char event) {
    if (event != 'N' && event != 'O' && event != 'P' && event != 'T') std::abort();
  };
  n.OnSlotEvent = [](TNetwork*, char) {};
}

}  // namespace

// The first byte picks the endpoint, the slot's model and the operation;
// the second how many bytes arrive between two time steps of 100 ms.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  VirtualGuiThread gui;
  ScopedGuiThread scope(gui);
  QuietChannel channel;
  TPimloNetwork network;
  const int selector = data[0];
  network.SetDataChannel(&channel);
  network.SetBusInterfaceId(1);
  network.SetBusInterfaceModel(3);
  network.SetSlotId(2);
  network.SetSlotModel((selector & 1) != 0 ? 4 : 2);
  network.SetEndpointType((selector & 2) != 0 ? TEndpointType::BusInterface : TEndpointType::Slot);
  Bind(network);
  channel.Connect();
  network.SetIsEnabled(true);
  network.MonitorFlag(1);
  network.ServicePinTrap();
  switch ((selector >> 2) % 7) {
    case 0:
      network.ExplicitMessage("050000000011", 1, 0x10, "", 0);
      break;
    case 1:
      network.GetStatus("050000000011", 0);
      break;
    case 2:
      network.BindMulticast("050000000011", 1, 2, 3, 1, 1);
      break;
    case 3:
      network.InternalDomain(1, 1, 1, "17");
      break;
    case 4:
      network.WriteConnection(1, 1, 1, "0102", 2);
      break;
    case 5:
      network.ConfigBus(1, 2, "", 0);
      break;
    default:
      network.FindNodes();
      break;
  }
  const std::size_t chunk = 1 + data[1] % 64;
  for (std::size_t i = 2; i < size; i += chunk) {
    const std::size_t count = size - i < chunk ? size - i : chunk;
    channel.Deliver(data + i, static_cast<int>(count));
    gui.Advance(GuiThreadServices::Millis(100));
  }
  network.SetIsEnabled(false);
  return 0;
}
