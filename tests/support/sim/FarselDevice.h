// A simulated Farsel relay module: it keeps the 24 configuration bytes of
// the last configuration preset (0x8B: call address to input flags) and
// answers a configuration request (0x83) with them in its configuration
// status (0x8C).
#pragma once

#include <optional>

#include "SimulatedDevice.h"

namespace sim {

class FarselDevice : public SimulatedDevice {
 public:
  FarselDevice(const std::string& neuronIdHex, const std::string& programId);

  // Call address, three relay bytes, nine addresses, the input flags.
  Bytes Configuration = Bytes(24, 0);
  int ConfigurationPresets = 0;
  // The configuration status goes out with this source identifier in place
  // of the device's own (its other messages and answers keep its own).
  std::optional<Bytes> StatusSource;

 protected:
  std::string HoldsMore() const override;
};

}  // namespace sim
