// Fuzz target: the qvd driver's two files, a device-update text and a slot
// image, as they come from disk. The first byte picks which file the rest is.
// The driver must refuse what it cannot carry before sending anything, and
// carry the rest to its end with a simulated interface answering every
// frame, never sending a frame beyond its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "corvida/bus/qvd/QvdDriver.h"
#include "tests/support/FuzzScratch.h"
#include "tests/support/sim/QvdSimulatedInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const TFuzzScratch file("corvida-qvd-fuzz-");
  const std::string path = file.Path().string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
  }
  static const std::uint8_t kNode[6] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  sim::QvdSimulatedInterface sim(1, 2, 3, 2);
  sim.nodes.push_back({});
  std::copy(kNode, kNode + 6, sim.nodes.back().id.begin());
  std::vector<sim::QvdBytes> sent;
  TQvdDriver driver;
  driver.SetTransmit([&sent](const std::uint8_t* frame, std::uint16_t count) {
    if (count > kQvdBufferSize) std::abort();
    sent.emplace_back(frame, frame + count);
  });
  driver.SetPause([](int) {});
  driver.InitSlot(1, 2, 3, 2);
  const bool device = (data[0] & 1) == 0;
  const bool accepted = device ? driver.UpdateDevice(kNode, 1, path) : driver.UpdateSlot(path);
  if (!accepted) {
    if (!sent.empty() || driver.LastError().empty()) std::abort();
    return 0;
  }
  // Every frame answered, the answers' frames too, until the transfer ends.
  char last = 0;
  for (std::size_t i = 0; i < sent.size() && i < 4096; ++i) {
    for (const sim::QvdBytes& answer : sim.Answer(sent[i])) {
      for (std::uint8_t byte : answer) {
        if (const char letter = driver.ParseByte(byte)) last = letter;
      }
    }
  }
  if (driver.State() != kQvdIdle) std::abort();
  if (last != (device ? 'P' : 'T')) std::abort();
  return 0;
}
