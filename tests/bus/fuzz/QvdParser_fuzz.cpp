// Fuzz target: received bytes through the qvd driver's parser, for a slot and
// for the bus interface, with operations running so that every response path
// is open. Nothing may read or write outside the driver's buffers, and every
// event must fit its record as the network reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "corvida/bus/qvd/QvdDriver.h"

namespace {

void Check(const TQvdDriver& driver, char letter) {
  if (letter == 0) return;
  const TQvdEvent& event = driver.Event();
  if (letter != event.Letter || event.Length < 0) std::abort();
  // An incoming message's length counts 21 for its header; its record holds
  // 3 bytes of it and the message.
  const int carried = letter == 'u' ? event.Length - 21 + 3 : event.Length;
  if (carried > kQvdEventDataSize) std::abort();
}

}  // namespace

// The first byte picks the slot's model and the operation in progress; the
// rest is the byte stream both drivers receive.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::uint8_t kId[6] = {0x05, 0, 0, 0, 0, 0x11};
  const int selector = data[0];
  const std::uint8_t* bytes = data + 1;
  const std::size_t count = size - 1;

  TQvdDriver slot;
  slot.SetTransmit([](const std::uint8_t*, std::uint16_t length) {
    if (length > kQvdBufferSize) std::abort();
  });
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
      break;  // the welcome of MonitorFlag, then a node scan
  }
  // One clock tick (10 ms) every 16 bytes: time-outs and the found node's
  // poll come within a few hundred bytes.
  std::uint32_t clock = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char letter = slot.ParseByte(bytes[i]);
    Check(slot, letter);
    if (letter == '#') slot.FindNodes();
    if (i % 16 == 15) Check(slot, slot.Step(clock += 10));
  }

  TQvdDriver bus;
  bus.SetTransmit([](const std::uint8_t*, std::uint16_t) {});
  bus.InitBusInterface(1, 3);
  bus.ConfigBus(1, 2, nullptr, 0);
  for (std::size_t i = 0; i < count; ++i) Check(bus, bus.ParseByte(bytes[i]));
  return 0;
}
