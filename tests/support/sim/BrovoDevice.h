// A simulated call module of group C: it takes the call module's
// configuration preset (0x8E), keeps its system address and answers the
// configuration status (0x8F).
#pragma once

#include "SimulatedDevice.h"

namespace sim {

class BrovoDevice : public SimulatedDevice {
 public:
  BrovoDevice(const std::string& neuronIdHex, const std::string& programId);

  // The system address of the last preset, as the device decoded it.
  int SystemAddress = 0;
  int ConfigurationPresets = 0;

  // One record: the system address.
  std::vector<Bytes> ZqRecords() const override;
};

}  // namespace sim
