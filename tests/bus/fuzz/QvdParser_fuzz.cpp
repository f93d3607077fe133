// Fuzz target: received bytes through the qvd driver's parser, for a slot and
// for the bus interface, with operations running so that every response path
// is open. Nothing may read or write outside the driver's buffers, and every
// event must fit its record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "corvida/bus/qvd/QvdDriver.h"

namespace {

void Check(const TQvdDriver& driver, char letter) {
  if (letter != 0 && letter != driver.Event().Letter) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kId[6] = {0x05, 0, 0, 0, 0, 0x11};
  std::size_t sent = 0;
  TQvdDriver slot;
  slot.SetTransmit([&sent](const std::uint8_t*, std::uint16_t count) {
    if (count > kQvdBufferSize) std::abort();
    sent += count;
  });
  // The first byte picks the slot's model and the operation in progress.
  const int selector = size > 0 ? data[0] : 0;
  slot.InitSlot(1, 2, 3, (selector & 1) != 0 ? 4 : 2);
  slot.MonitorFlag(1);
  slot.ArmServicePin();
  switch ((selector >> 1) % 6) {
    case 0:
      slot.Explicit(kId, 1, 0x10, nullptr, 0);
      break;
    case 1:
      slot.Status(kId, 0);
      break;
    case 2:
      slot.Bind(kId, 1, 2, 3, 1, 1);
      break;
    case 3: {
      const std::uint8_t d[1] = {1};
      slot.Domain(1, 1, 1, d);
      break;
    }
    case 4:
      slot.Connection(1, 1, 1, nullptr, 0);
      break;
    default:
      break;
  }
  std::uint32_t clock = 0;
  for (std::size_t i = 1; i < size; ++i) {
    Check(slot, slot.ParseByte(data[i]));
    if (i % 64 == 0) Check(slot, slot.Step(clock += 10));
  }

  TQvdDriver bus;
  bus.SetTransmit([](const std::uint8_t*, std::uint16_t) {});
  bus.InitBusInterface(1, 3);
  bus.ConfigBus(1, 2, nullptr, 0);
  for (std::size_t i = 0; i < size; ++i) Check(bus, bus.ParseByte(data[i]));
  return sent == static_cast<std::size_t>(-1) ? 1 : 0;
}
